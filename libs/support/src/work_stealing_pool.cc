#include "varlo/support/work_stealing_pool.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <new>
#include <system_error>
#include <utility>

namespace varlo::support {

namespace {

struct alignas(64) TaskQueue {
  std::mutex mutex;
  std::deque<Task> tasks;
};

}  // namespace

struct WorkStealingPool::State {
  explicit State(std::size_t n) : locals(n), busy(n) {
    for (auto& b : busy) b.store(true, std::memory_order_relaxed);
  }

  std::vector<TaskQueue> locals;
  TaskQueue injector;  // its mutex also guards `accepting`
  bool accepting = true;

  // Tasks sitting in any queue; a sleeping worker wakes when it becomes non-zero.
  std::atomic<std::size_t> queued{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> abandoned{false};
  std::mutex sleep_mutex;
  std::condition_variable wake;

  // True while a worker is not asleep (looking for or running a task).
  std::vector<std::atomic<bool>> busy;

  std::mutex dropped_mutex;
  std::vector<Task> dropped;

  void notify_one() {
    { std::lock_guard<std::mutex> lock(sleep_mutex); }
    wake.notify_one();
  }

  void push(TaskQueue& q, Task task) {
    q.tasks.push_back(std::move(task));
    queued.fetch_add(1, std::memory_order_seq_cst);
  }

  bool pop_back(TaskQueue& q, Task& out) {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.tasks.empty()) return false;
    out = std::move(q.tasks.back());
    q.tasks.pop_back();
    queued.fetch_sub(1, std::memory_order_seq_cst);
    return true;
  }

  bool pop_front(TaskQueue& q, Task& out) {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.tasks.empty()) return false;
    out = std::move(q.tasks.front());
    q.tasks.pop_front();
    queued.fetch_sub(1, std::memory_order_seq_cst);
    return true;
  }

  bool find_task(std::size_t self, std::uint64_t& rng, Task& out) {
    if (pop_back(locals[self], out)) return true;
    if (pop_front(injector, out)) return true;
    const std::size_t n = locals.size();
    if (n <= 1) return false;
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    const std::size_t start = static_cast<std::size_t>(rng % n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t victim = (start + k) % n;
      if (victim != self && pop_front(locals[victim], out)) return true;
    }
    return false;
  }

  void drop_all_queued() {
    std::vector<Task> taken;
    auto take = [&](TaskQueue& q) {
      std::lock_guard<std::mutex> lock(q.mutex);
      for (auto& t : q.tasks) taken.push_back(std::move(t));
      queued.fetch_sub(q.tasks.size(), std::memory_order_seq_cst);
      q.tasks.clear();
    };
    take(injector);
    for (auto& q : locals) take(q);
    std::lock_guard<std::mutex> lock(dropped_mutex);
    for (auto& t : taken) dropped.push_back(std::move(t));
  }
};

namespace {

thread_local const WorkStealingPool::State* tls_state = nullptr;
thread_local std::size_t tls_index = 0;

void run_worker(std::shared_ptr<WorkStealingPool::State> state, std::size_t self) {
  tls_state = state.get();
  tls_index = self;
  std::uint64_t rng = 0x9E3779B97F4A7C15ull * (self + 1);
  for (;;) {
    if (state->abandoned.load(std::memory_order_acquire)) break;
    Task task;
    if (state->find_task(self, rng, task)) {
      // A detached task has nobody to report to; an escaping exception must not end the process.
      try {
        task();
      } catch (...) {
      }
      continue;
    }
    std::unique_lock<std::mutex> lock(state->sleep_mutex);
    if (state->stopping.load(std::memory_order_acquire)) {
      if (state->abandoned.load(std::memory_order_acquire)) break;
      if (state->queued.load(std::memory_order_seq_cst) == 0) break;
      continue;
    }
    if (state->queued.load(std::memory_order_seq_cst) > 0) continue;
    state->busy[self].store(false, std::memory_order_release);
    state->wake.wait(lock, [&] {
      return state->queued.load(std::memory_order_seq_cst) > 0 ||
             state->stopping.load(std::memory_order_acquire);
    });
    state->busy[self].store(true, std::memory_order_release);
  }
  tls_state = nullptr;
}

// Storage for an object that is constructed once and never destroyed.
template <class T>
class NoDestructor {
 public:
  template <class... Args>
  explicit NoDestructor(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace

WorkStealingPool::WorkStealingPool(Options options) : on_destroy_(options.on_destroy) {
  std::size_t n = options.worker_count ? options.worker_count : available_processors();
  state_ = std::make_shared<State>(n);
  threads_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    try {
      threads_.emplace_back(run_worker, state_, i);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker_count_ = threads_.size();
  if (worker_count_ < n) {
    // Queues of workers that never started would strand tasks pushed to them; only the
    // injector and the queues of running workers are used, and those are all scanned.
    std::lock_guard<std::mutex> lock(state_->injector.mutex);
    if (worker_count_ == 0) state_->accepting = false;
  }
}

WorkStealingPool::~WorkStealingPool() {
  shutdown(on_destroy_);
}

bool WorkStealingPool::on_worker_thread() const {
  return tls_state == state_.get();
}

bool WorkStealingPool::spawn(Task task) {
  State& s = *state_;
  if (!task) return true;
  if (on_worker_thread()) {
    if (s.abandoned.load(std::memory_order_acquire)) return false;
    TaskQueue& q = s.locals[tls_index];
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      s.push(q, std::move(task));
    }
  } else {
    std::lock_guard<std::mutex> lock(s.injector.mutex);
    if (!s.accepting) return false;
    s.push(s.injector, std::move(task));
  }
  s.notify_one();
  return true;
}

void WorkStealingPool::shutdown(ShutdownMode mode) {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.injector.mutex);
    s.accepting = false;
  }
  // Which workers are asleep is read under the sleep lock: a sleeping worker cannot wake and
  // take a task before it sees the stop, so joining it cannot block.
  std::vector<char> asleep(s.busy.size());
  {
    std::lock_guard<std::mutex> lock(s.sleep_mutex);
    if (mode == ShutdownMode::Abandon) s.abandoned.store(true, std::memory_order_release);
    s.stopping.store(true, std::memory_order_release);
    for (std::size_t i = 0; i < asleep.size(); ++i)
      asleep[i] = !s.busy[i].load(std::memory_order_acquire);
  }
  if (mode == ShutdownMode::Abandon) s.drop_all_queued();
  s.wake.notify_all();

  std::lock_guard<std::mutex> lock(threads_mutex_);
  const bool abandon = s.abandoned.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < threads_.size(); ++i) {
    std::thread& t = threads_[i];
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id() || (abandon && !asleep[i])) {
      t.detach();
    } else {
      t.join();
    }
  }
}

std::size_t WorkStealingPool::available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  unsigned hc = std::thread::hardware_concurrency();
  return hc ? hc : 1;
}

WorkStealingPool& WorkStealingPool::global() {
  static NoDestructor<WorkStealingPool> pool(Options{0, ShutdownMode::Abandon});
  static const bool registered = [] {
    std::atexit([] { pool.get().shutdown(ShutdownMode::Abandon); });
    return true;
  }();
  (void)registered;
  return pool.get();
}

}  // namespace varlo::support
