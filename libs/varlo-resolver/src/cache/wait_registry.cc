#include <algorithm>

#include "varlo/resolver/once_slot.h"

namespace varlo::resolver {

bool WaitRegistry::wait(uint32_t me, const std::atomic<uint32_t>& owner,
                        const std::atomic<uint32_t>& state, uint32_t running) {
  {
    std::lock_guard lock(mutex_);
    // Follow the chain "slot -> thread filling it -> slot that thread waits for -> ...". Every
    // waiter registers before it blocks, so the thread that would close a cycle sees all of it.
    uint32_t t = owner.load(std::memory_order_acquire);
    for (size_t steps = 0; t != 0 && steps <= waiters_.size(); ++steps) {
      if (t == me) return false;
      auto it = std::find_if(waiters_.begin(), waiters_.end(),
                             [&](const Waiter& w) { return w.token == t; });
      if (it == waiters_.end()) break;
      t = it->awaited_owner->load(std::memory_order_acquire);
    }
    waiters_.push_back({me, &owner});
  }
  state.wait(running, std::memory_order_acquire);
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(waiters_.begin(), waiters_.end(),
                           [&](const Waiter& w) { return w.token == me; });
    if (it != waiters_.end()) {
      *it = waiters_.back();
      waiters_.pop_back();
    }
  }
  return true;
}

}  // namespace varlo::resolver
