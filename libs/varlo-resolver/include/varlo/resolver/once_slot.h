// A once-only cell: the first reader computes the value, concurrent readers wait, and every
// reader gets the same value, which never changes afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "varlo/resolver/thread_token.h"

namespace varlo::resolver {

// The threads currently waiting for a slot of one cache, kept so that a wait that would close a
// cycle (thread A waits for a slot B is filling while B waits for one A is filling) is refused
// instead of hanging both threads.
class WaitRegistry {
 public:
  // Waits until `state` no longer holds `running`. Returns false, without waiting, when the
  // thread `owner` fills the slot (transitively) waits for a slot that `me` is filling.
  bool wait(uint32_t me, const std::atomic<uint32_t>& owner, const std::atomic<uint32_t>& state,
            uint32_t running);

 private:
  struct Waiter {
    uint32_t token;
    const std::atomic<uint32_t>* awaited_owner;
  };
  std::mutex mutex_;
  std::vector<Waiter> waiters_;
};

// Eight bytes besides the value: the state and the filling thread's token, both 32 bits.
template <class T>
class OnceSlot {
 public:
  OnceSlot() = default;
  OnceSlot(const OnceSlot&) = delete;
  OnceSlot& operator=(const OnceSlot&) = delete;
  ~OnceSlot() { reset(); }

  // The value, or nullptr while the slot is empty or being filled.
  const T* get() const { return state_.load(std::memory_order_acquire) == READY ? ptr() : nullptr; }

  // The token of the thread filling the slot, or 0.
  uint64_t owner() const { return owner_.load(std::memory_order_acquire); }

  // Fills the slot with init() unless it is filled already. Returns nullptr instead of waiting
  // when the calling thread is itself filling this slot (a re-entrant use) or when waiting would
  // close a cycle of threads that wait for each other's slots.
  template <class F>
  const T* get_or_init(WaitRegistry& waits, F&& init) {
    return fill(&waits, std::forward<F>(init));
  }

  // For slots whose initialiser never waits for another slot: concurrent readers simply wait.
  // Still nullptr on a re-entrant use by the filling thread.
  template <class F>
  const T* get_or_init(F&& init) {
    return fill(nullptr, std::forward<F>(init));
  }

  // For a filler that cannot compute the value in one call (it first fills other slots, on an
  // explicit stack): claim() gives the value when it is ready, or makes the calling thread the
  // filler, which must then publish() or abandon(). Waits, as get_or_init does, while another
  // thread fills the slot; nullptr with `claimed` false means waiting was refused (a re-entrant
  // use or a cycle of waits).
  const T* claim(WaitRegistry& waits, bool& claimed) {
    claimed = false;
    uint32_t s = state_.load(std::memory_order_acquire);
    const uint32_t me = this_thread_token();
    for (;;) {
      if (s == READY) return ptr();
      if (s == EMPTY) {
        if (state_.compare_exchange_strong(s, RUNNING, std::memory_order_acquire)) {
          owner_.store(me, std::memory_order_release);
          claimed = true;
          return nullptr;
        }
        continue;
      }
      if (owner_.load(std::memory_order_acquire) == me) return nullptr;
      if (!waits.wait(me, owner_, state_, RUNNING)) return nullptr;
      s = state_.load(std::memory_order_acquire);
    }
  }
  // Stores the value of a slot this thread claimed and wakes its waiters.
  const T* publish(T value) {
    ::new (static_cast<void*>(storage_)) T(std::move(value));
    owner_.store(0, std::memory_order_release);
    state_.store(READY, std::memory_order_release);
    state_.notify_all();
    return ptr();
  }
  // Gives up a claim without a value, so that waiters retry.
  void abandon() {
    owner_.store(0, std::memory_order_release);
    state_.store(EMPTY, std::memory_order_release);
    state_.notify_all();
  }

  // Empties a filled slot. Only for the owner of the whole structure, when no other thread can
  // use the slot any more (the cache's destructor breaks reference cycles with it).
  void reset() {
    if (state_.load(std::memory_order_relaxed) == READY) {
      ptr()->~T();
      state_.store(EMPTY, std::memory_order_relaxed);
    }
  }

 private:
  static constexpr uint32_t EMPTY = 0;
  static constexpr uint32_t RUNNING = 1;
  static constexpr uint32_t READY = 2;

  const T* ptr() const { return std::launder(reinterpret_cast<const T*>(storage_)); }
  T* ptr() { return std::launder(reinterpret_cast<T*>(storage_)); }

  template <class F>
  const T* fill(WaitRegistry* waits, F&& init) {
    uint32_t s = state_.load(std::memory_order_acquire);
    if (s == READY) return ptr();
    const uint32_t me = this_thread_token();
    for (;;) {
      if (s == EMPTY) {
        if (state_.compare_exchange_strong(s, RUNNING, std::memory_order_acquire)) {
          owner_.store(me, std::memory_order_release);
          // If the initialiser unwinds (only allocation failure can), the slot is emptied again
          // so that waiters retry instead of waiting forever.
          struct Abandon {
            OnceSlot* slot;
            ~Abandon() {
              if (!slot) return;
              slot->owner_.store(0, std::memory_order_release);
              slot->state_.store(EMPTY, std::memory_order_release);
              slot->state_.notify_all();
            }
          } abandon{this};
          T value = std::forward<F>(init)();
          ::new (static_cast<void*>(storage_)) T(std::move(value));
          abandon.slot = nullptr;
          owner_.store(0, std::memory_order_release);
          state_.store(READY, std::memory_order_release);
          state_.notify_all();
          return ptr();
        }
        continue;  // s now holds the state another thread set
      }
      if (s == READY) return ptr();
      if (owner_.load(std::memory_order_acquire) == me) return nullptr;
      if (waits) {
        if (!waits->wait(me, owner_, state_, RUNNING)) return nullptr;
      } else {
        state_.wait(RUNNING, std::memory_order_acquire);
      }
      s = state_.load(std::memory_order_acquire);
    }
  }

  std::atomic<uint32_t> state_{EMPTY};
  std::atomic<uint32_t> owner_{0};
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace varlo::resolver
