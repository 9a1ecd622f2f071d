// Deep recursion over syntax and values continues on fresh stack segments.
#pragma once

#include <optional>
#include <utility>

#include "varlo/js/stack_guard.h"

namespace varlo::macros {

// Calls `fn()` with enough stack room and returns its result (which need not be
// default-constructible).
template <class F>
auto with_stack_room(F&& fn) -> decltype(fn()) {
  std::optional<decltype(fn())> out;
  js::with_stack_room([&] { out.emplace(fn()); });
  return std::move(*out);
}

}  // namespace varlo::macros
