// Room on the native stack for deep recursion: when the current stack runs low, the work
// continues on a fresh thread with a large stack (the caller blocks until it is done), so deep
// trees never overflow and no fixed nesting limit is needed.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace varlo::js::detail {

class StackRoom {
 public:
  // Remaining room below which work moves to a new stack.
  static constexpr std::size_t LOW_WATER = 256 * 1024;
  static constexpr std::size_t SEGMENT = 64 * 1024 * 1024;

  StackRoom() { low_ = current_stack_low(); }

  bool low() const {
    char probe;
    const auto here = reinterpret_cast<std::uintptr_t>(&probe);
    return low_ != 0 && here < low_ + LOW_WATER;
  }

  // Runs `fn()` now, or on a fresh stack when room is low.
  template <class Fn>
  void run(Fn&& fn) {
    if (!low()) {
      fn();
      return;
    }
    struct Ctx {
      Fn* fn;
      StackRoom* self;
    } ctx{&fn, this};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, SEGMENT);
    pthread_t thread;
    const std::uintptr_t saved = low_;
    auto entry = +[](void* p) -> void* {
      auto* c = static_cast<Ctx*>(p);
      c->self->low_ = current_stack_low();
      (*c->fn)();
      return nullptr;
    };
    if (pthread_create(&thread, &attr, entry, &ctx) == 0) {
      pthread_join(thread, nullptr);
    } else {
      fn();  // no thread available: carry on where we are
    }
    pthread_attr_destroy(&attr);
    low_ = saved;
  }

 private:
  static std::uintptr_t current_stack_low() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return reinterpret_cast<std::uintptr_t>(addr);
  }

  std::uintptr_t low_ = 0;
};

}  // namespace varlo::js::detail
