// On-demand stack growth for deep recursion over syntax.
//
// A recursive visit calls `with_stack_room(fn)`: when less than `MIN_STACK_ROOM` bytes of stack
// remain, `fn` runs on a freshly allocated stack segment, otherwise directly. The segments form
// a chain, so recursion depth is bounded by memory rather than by the thread's stack size.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace varlo::js {

inline constexpr std::size_t MIN_STACK_ROOM = 64 * 1024;
inline constexpr std::size_t STACK_SEGMENT_SIZE = 1024 * 1024;

// Whether fewer than `room` bytes remain on the current stack (segment).
bool stack_is_low(std::size_t room = MIN_STACK_ROOM);

// Runs `fn(arg)` on a new stack segment of `size` bytes and returns when it has finished.
// Returns false (without running fn) when no segment could be allocated.
bool run_on_new_stack(void (*fn)(void*), void* arg, std::size_t size = STACK_SEGMENT_SIZE);

// Calls `fn()` with enough stack room. If no segment can be allocated `fn` runs in place.
template <class F>
decltype(auto) with_stack_room(F&& fn) {
  if (!stack_is_low()) return fn();
  using R = decltype(fn());
  if constexpr (std::is_void_v<R>) {
    auto call = [](void* p) { (*static_cast<F*>(p))(); };
    if (!run_on_new_stack(call, &fn)) fn();
  } else {
    struct Frame {
      F* fn;
      R result;
    } frame{&fn, R{}};
    auto call = [](void* p) {
      Frame* f = static_cast<Frame*>(p);
      f->result = (*f->fn)();
    };
    if (!run_on_new_stack(call, &frame)) return fn();
    return frame.result;
  }
}

}  // namespace varlo::js
