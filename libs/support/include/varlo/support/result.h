// A value-or-error result: the only way fallible operations in varlo's libraries report failure.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace varlo {

// Wraps an error so that it converts to any Result with that error type.
template <class E>
struct Unexpected {
  E error;
};

// Decaying strips references and const, so the wrapper owns its error: an lvalue argument is
// copied in, an rvalue is moved.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
  return Unexpected<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // Implicit, so a function can return a plain value. Construction by index rather than by type
  // keeps value and error apart even when T and E are the same type.
  template <class U = T, std::enable_if_t<std::is_constructible_v<T, U&&>, int> = 0>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class G>
  Result(Unexpected<G> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Requires has_value(). On an error get_if yields null and dereferencing it is undefined
  // behaviour; nothing is thrown.
  T& value() & { return *std::get_if<0>(&v_); }
  const T& value() const& { return *std::get_if<0>(&v_); }
  // Returns a reference into this Result, not a new object, so move from it before a temporary
  // Result is destroyed.
  T&& value() && { return std::move(*std::get_if<0>(&v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*std::get_if<0>(&v_)); }
  T* operator->() { return std::get_if<0>(&v_); }
  const T* operator->() const { return std::get_if<0>(&v_); }

  E& error() & { return *std::get_if<1>(&v_); }
  const E& error() const& { return *std::get_if<1>(&v_); }
  E&& error() && { return std::move(*std::get_if<1>(&v_)); }

  // Copies the held value, so T must be copyable. The fallback argument is evaluated by the caller
  // even when it goes unused.
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  // Index 0 is the value, index 1 the error. Moving out leaves the index unchanged, so a
  // moved-from Result still reports the same state.
  std::variant<T, E> v_;
};

// std::variant cannot hold void, so success is a flag beside the error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // Default construction means success, so `return {};` reports it.
  Result() = default;
  template <class G>
  Result(Unexpected<G> e) : error_(std::move(e.error)), ok_(false) {}

  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }
  void value() const {}

  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  // Exists on success too, so E must be default-constructible here, unlike in the primary
  // template.
  E error_{};
  bool ok_ = true;
};

}  // namespace varlo

// Propagates the error of a Result-returning expression; otherwise yields nothing.
#define VARLO_TRY_VOID(expr)                                                        \
  do {                                                                              \
    auto&& varlo_try_r_ = (expr);                                                   \
    if (!varlo_try_r_) return ::varlo::unexpected(std::move(varlo_try_r_).error()); \
  } while (0)

// Declares `var` holding the value of a Result-returning expression, or propagates its error.
#define VARLO_TRY(var, expr)                                                      \
  auto var##_try_r_ = (expr);                                                     \
  if (!var##_try_r_) return ::varlo::unexpected(std::move(var##_try_r_).error()); \
  auto var = std::move(var##_try_r_).value()
