// A work-stealing thread pool for detached tasks.
//
// Every worker owns a double-ended queue: tasks a worker spawns go to the back of its own queue
// and it takes them back from there (newest first, which keeps caches warm); tasks spawned from
// any other thread go to a shared injector queue; an idle worker takes from the injector and
// then steals the oldest task of another worker. Workers sleep when there is nothing to do.
//
// A task that waits on something outside the pool (a thread that may itself be waiting for the
// pool, as JavaScript answering a macro is) marks the wait with a `BlockingRegion`. While workers
// wait so, the pool starts extra threads for the queued work, so that waiting never takes away
// its capacity; extras retire once they are idle and no longer needed. At the thread cap, with
// every thread waiting, work that cannot get a thread is refused with a reason naming the cap
// rather than left queued with nobody to run it.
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
  struct State;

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
    // Most threads alive at once, extras included; 0 means `default_thread_cap(worker_count)`.
    std::size_t max_threads = 0;
  };

  // Marks the calling thread, when it is one of a pool's workers, as waiting on something
  // outside the pool for the object's lifetime; elsewhere it does nothing.
  class BlockingRegion {
   public:
    BlockingRegion();
    ~BlockingRegion();
    BlockingRegion(const BlockingRegion&) = delete;
    BlockingRegion& operator=(const BlockingRegion&) = delete;

   private:
    State* state_ = nullptr;
  };

  WorkStealingPool() : WorkStealingPool(Options{}) {}
  explicit WorkStealingPool(Options options);
  ~WorkStealingPool();

  WorkStealingPool(const WorkStealingPool&) = delete;
  WorkStealingPool& operator=(const WorkStealingPool&) = delete;

  // Queues a detached task. Returns false, and refuses the task (`Task::refuse`), when the pool
  // has shut down, has no worker (thread creation failed) or has every thread waiting in a
  // blocking region at its cap.
  bool spawn(Task task);

  // Idempotent; a second call only waits for the first one's joins. Called from one of the
  // pool's own workers, that worker is detached instead of joined.
  void shutdown(ShutdownMode mode);

  std::size_t worker_count() const { return worker_count_; }

  // The cap on threads alive at once.
  std::size_t max_threads() const;

  // Threads alive now: the workers plus the extras started for waiting ones.
  std::size_t thread_count() const;

  // A generous cap: extras are cheap while they wait, and a cap is only there so that a
  // runaway wait fails loudly instead of exhausting the process.
  static std::size_t default_thread_cap(std::size_t worker_count);

  // True when the calling thread is one of this pool's workers.
  bool on_worker_thread() const;

  // The number of processors this process may run on (its affinity mask), at least 1.
  static std::size_t available_processors();

  // The process-wide pool: one worker per available processor, created on first use. It is
  // never destroyed; at process exit it shuts down in Abandon mode, so exiting never waits for
  // a worker that is blocked (for example on a macro answer that will never come).
  static WorkStealingPool& global();

 private:
  std::shared_ptr<State> state_;
  std::size_t worker_count_ = 0;
  ShutdownMode on_destroy_;
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
};

}  // namespace varlo::support
