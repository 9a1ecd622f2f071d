// A work-stealing thread pool for detached tasks.
//
// Every worker owns a double-ended queue: tasks a worker spawns go to the back of its own queue
// and it takes them back from there (newest first, which keeps caches warm); tasks spawned from
// any other thread go to a shared injector queue; an idle worker takes from the injector and
// then steals the oldest task of another worker. Workers sleep when there is nothing to do.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "varlo/support/task.h"

namespace varlo::support {

class WorkStealingPool {
 public:
  // What happens to work that is still queued when the pool shuts down.
  enum class ShutdownMode {
    // Stop accepting tasks from other threads, run every queued task (and whatever those tasks
    // spawn), then join all workers.
    Drain,
    // Drop the queued tasks without running them, join the workers that are idle and detach the
    // ones still running a task, so that shutting down never waits for a task that may block
    // forever. Dropped tasks are kept (neither run nor destroyed) until the pool's shared state
    // goes away, because at process exit destroying them could touch resources already gone.
    Abandon,
  };

  struct Options {
    // 0 means one worker per available processor.
    std::size_t worker_count = 0;
    ShutdownMode on_destroy = ShutdownMode::Drain;
  };

  WorkStealingPool() : WorkStealingPool(Options{}) {}
  explicit WorkStealingPool(Options options);
  ~WorkStealingPool();

  WorkStealingPool(const WorkStealingPool&) = delete;
  WorkStealingPool& operator=(const WorkStealingPool&) = delete;

  // Queues a detached task. Returns false, and destroys the task without running it, when the
  // pool has shut down or has no worker (thread creation failed).
  bool spawn(Task task);

  // Idempotent; a second call only waits for the first one's joins. Called from one of the
  // pool's own workers, that worker is detached instead of joined.
  void shutdown(ShutdownMode mode);

  std::size_t worker_count() const { return worker_count_; }

  // True when the calling thread is one of this pool's workers.
  bool on_worker_thread() const;

  // The number of processors this process may run on (its affinity mask), at least 1.
  static std::size_t available_processors();

  // The process-wide pool: one worker per available processor, created on first use. It is
  // never destroyed; at process exit it shuts down in Abandon mode, so exiting never waits for
  // a worker that is blocked (for example on a macro answer that will never come).
  static WorkStealingPool& global();

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::size_t worker_count_ = 0;
  ShutdownMode on_destroy_;
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace varlo::support
