#include "varlo/support/work_stealing_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace varlo::support {

namespace {

struct alignas(64) TaskQueue {
  std::mutex mutex;
  std::deque<Task> tasks;
};

constexpr std::size_t kNoQueue = static_cast<std::size_t>(-1);

}  // namespace

struct WorkStealingPool::State : std::enable_shared_from_this<State> {
  State(std::size_t n, std::size_t max_threads) : locals(n), busy(n), cap(max_threads) {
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

  // Guarded by sleep_mutex. `base` is the number of workers that started; the pool keeps that
  // many threads outside blocking regions whenever it has work and room for extras.
  std::size_t base = 0;
  const std::size_t cap;
  std::size_t alive = 0;     // threads running a worker loop, extras included
  std::size_t blocked = 0;   // of those, the ones inside a blocking region
  std::size_t sleepers = 0;  // of those, the ones asleep for want of work
  std::size_t extras = 0;
  std::condition_variable extras_gone;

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

  // `self` is the caller's own queue, or kNoQueue for an extra thread, which has none.
  bool find_task(std::size_t self, std::uint64_t& rng, Task& out) {
    if (self != kNoQueue && pop_back(locals[self], out)) return true;
    if (pop_front(injector, out)) return true;
    const std::size_t n = locals.size();
    if (n == 0 || (n == 1 && self != kNoQueue)) return false;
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

  std::vector<Task> take_all_queued() {
    std::vector<Task> taken;
    auto take = [&](TaskQueue& q) {
      std::lock_guard<std::mutex> lock(q.mutex);
      for (auto& t : q.tasks) taken.push_back(std::move(t));
      queued.fetch_sub(q.tasks.size(), std::memory_order_seq_cst);
      q.tasks.clear();
    };
    take(injector);
    for (auto& q : locals) take(q);
    return taken;
  }

  void drop_all_queued() {
    std::vector<Task> taken = take_all_queued();
    std::lock_guard<std::mutex> lock(dropped_mutex);
    for (auto& t : taken) dropped.push_back(std::move(t));
  }

  std::string cap_reason() const {
    return "all " + std::to_string(cap) +
           " threads of the pool (its cap) are blocked waiting; no thread is free to run it";
  }

  // What the pool must do now that work was queued or a thread began to wait.
  enum class Need { Nothing, Extra, Refuse };

  Need need_locked() {
    if (queued.load(std::memory_order_seq_cst) == 0 || sleepers > 0) return Need::Nothing;
    const std::size_t running = alive - blocked;
    if (running >= base || abandoned.load(std::memory_order_acquire)) return Need::Nothing;
    if (alive < cap) {
      ++alive;
      ++extras;
      return Need::Extra;
    }
    return running == 0 ? Need::Refuse : Need::Nothing;
  }

  void retire_extra_locked() {
    --alive;
    if (--extras == 0) extras_gone.notify_all();
  }

  // Outside every lock: refused tasks may do anything when told.
  void refuse_queued(const std::string& reason) {
    for (Task& t : take_all_queued()) t.refuse(reason);
  }

  void act(Need need);
};

namespace {

thread_local WorkStealingPool::State* tls_state = nullptr;
thread_local std::size_t tls_index = kNoQueue;

void run_task(Task& task) {
  // A detached task has nobody to report to; an escaping exception must not end the process.
  try {
    task();
  } catch (...) {
  }
}

void run_worker(std::shared_ptr<WorkStealingPool::State> state, std::size_t self) {
  tls_state = state.get();
  tls_index = self;
  std::uint64_t rng = 0x9E3779B97F4A7C15ull * (self + 1);
  for (;;) {
    if (state->abandoned.load(std::memory_order_acquire)) break;
    Task task;
    if (state->find_task(self, rng, task)) {
      run_task(task);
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
    ++state->sleepers;
    state->wake.wait(lock, [&] {
      return state->queued.load(std::memory_order_seq_cst) > 0 ||
             state->stopping.load(std::memory_order_acquire);
    });
    --state->sleepers;
    state->busy[self].store(true, std::memory_order_release);
  }
  tls_state = nullptr;
}

// An extra thread, started while workers wait: it runs queued work like a worker and retires
// when it finds none and enough other threads are out of their waits.
void run_extra(std::shared_ptr<WorkStealingPool::State> state) {
  tls_state = state.get();
  tls_index = kNoQueue;
  std::uint64_t rng = 0x9E3779B97F4A7C15ull ^ reinterpret_cast<std::uintptr_t>(&rng);
  auto surplus = [&] { return state->alive - state->blocked > state->base; };
  for (;;) {
    if (state->abandoned.load(std::memory_order_acquire)) break;
    Task task;
    if (state->find_task(kNoQueue, rng, task)) {
      run_task(task);
      continue;
    }
    std::unique_lock<std::mutex> lock(state->sleep_mutex);
    if (state->stopping.load(std::memory_order_acquire)) {
      if (state->abandoned.load(std::memory_order_acquire)) break;
      if (state->queued.load(std::memory_order_seq_cst) == 0) break;
      continue;
    }
    if (state->queued.load(std::memory_order_seq_cst) > 0) continue;
    if (surplus()) break;
    ++state->sleepers;
    state->wake.wait(lock, [&] {
      return state->queued.load(std::memory_order_seq_cst) > 0 ||
             state->stopping.load(std::memory_order_acquire) || surplus();
    });
    --state->sleepers;
  }
  tls_state = nullptr;
  std::lock_guard<std::mutex> lock(state->sleep_mutex);
  state->retire_extra_locked();
}

}  // namespace

void WorkStealingPool::State::act(Need need) {
  if (need == Need::Refuse) {
    refuse_queued(cap_reason());
    return;
  }
  if (need != Need::Extra) return;
  try {
    std::thread(run_extra, shared_from_this()).detach();
    return;
  } catch (const std::system_error&) {
  }
  std::unique_lock<std::mutex> lock(sleep_mutex);
  retire_extra_locked();
  if (alive != blocked || queued.load(std::memory_order_seq_cst) == 0) return;
  lock.unlock();
  refuse_queued("every thread of the pool is blocked waiting and no new thread could be started");
}

WorkStealingPool::BlockingRegion::BlockingRegion() : state_(tls_state) {
  if (state_ == nullptr) return;
  std::unique_lock<std::mutex> lock(state_->sleep_mutex);
  ++state_->blocked;
  const State::Need need = state_->need_locked();
  lock.unlock();
  state_->act(need);
}

WorkStealingPool::BlockingRegion::~BlockingRegion() {
  if (state_ == nullptr) return;
  bool surplus = false;
  {
    std::lock_guard<std::mutex> lock(state_->sleep_mutex);
    --state_->blocked;
    surplus = state_->extras > 0 && state_->alive - state_->blocked > state_->base;
  }
  // Wakes idle extras so that the ones no longer needed retire.
  if (surplus) state_->wake.notify_all();
}

namespace {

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
  state_ = std::make_shared<State>(
      n, std::max(n, options.max_threads ? options.max_threads : default_thread_cap(n)));
  threads_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    try {
      threads_.emplace_back(run_worker, state_, i);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker_count_ = threads_.size();
  {
    std::lock_guard<std::mutex> lock(state_->sleep_mutex);
    state_->base = worker_count_;
    state_->alive += worker_count_;
  }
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

std::size_t WorkStealingPool::max_threads() const {
  return state_->cap;
}

std::size_t WorkStealingPool::thread_count() const {
  std::lock_guard<std::mutex> lock(state_->sleep_mutex);
  return state_->alive;
}

std::size_t WorkStealingPool::default_thread_cap(std::size_t worker_count) {
  return std::max<std::size_t>(256, 16 * worker_count);
}

bool WorkStealingPool::spawn(Task task) {
  State& s = *state_;
  if (!task) return true;
  const bool from_worker = on_worker_thread();
  {
    std::unique_lock<std::mutex> lock(s.sleep_mutex);
    if (s.alive > 0 && s.alive == s.blocked && s.alive >= s.cap) {
      lock.unlock();
      task.refuse(s.cap_reason());
      return false;
    }
  }
  if (from_worker && s.abandoned.load(std::memory_order_acquire)) {
    task.refuse("the pool has shut down");
    return false;
  }
  if (from_worker && tls_index != kNoQueue) {
    TaskQueue& q = s.locals[tls_index];
    std::lock_guard<std::mutex> lock(q.mutex);
    s.push(q, std::move(task));
  } else {
    std::unique_lock<std::mutex> lock(s.injector.mutex);
    // A pool thread's own spawns are still taken while the pool drains.
    if (!s.accepting && !from_worker) {
      lock.unlock();
      task.refuse("the pool has shut down");
      return false;
    }
    s.push(s.injector, std::move(task));
  }
  State::Need need = State::Need::Nothing;
  {
    std::lock_guard<std::mutex> lock(s.sleep_mutex);
    need = s.need_locked();
  }
  s.wake.notify_one();
  s.act(need);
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
  // Extras are detached and keep the shared state alive themselves; draining still waits for
  // the work they run, unless a pool thread is the one shutting down.
  if (!abandon && !on_worker_thread()) {
    std::unique_lock<std::mutex> sleep(s.sleep_mutex);
    s.extras_gone.wait(sleep, [&] { return s.extras == 0; });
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
