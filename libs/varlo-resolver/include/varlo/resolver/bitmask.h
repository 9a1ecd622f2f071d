// Bitwise operators for the flag-set enumerations of the resolver (Flags, Fields, EntryKind,
// ExportsCondition), enabled per type so that plain enums keep their usual rules.
#pragma once

#include <type_traits>

namespace varlo::resolver {

template <class E>
struct EnableBitmask : std::false_type {};

template <class E>
concept Bitmask = std::is_enum_v<E> && EnableBitmask<E>::value;

template <Bitmask E>
constexpr E operator|(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(static_cast<U>(a) | static_cast<U>(b)));
}
template <Bitmask E>
constexpr E operator&(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(static_cast<U>(a) & static_cast<U>(b)));
}
template <Bitmask E>
constexpr E operator~(E a) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(~static_cast<U>(a)));
}
template <Bitmask E>
constexpr E& operator|=(E& a, E b) {
  return a = a | b;
}
template <Bitmask E>
constexpr E& operator&=(E& a, E b) {
  return a = a & b;
}

// True when every bit of `bits` is set in `set`.
template <Bitmask E>
constexpr bool has_all(E set, E bits) {
  return (set & bits) == bits;
}
// True when at least one bit of `bits` is set in `set`.
template <Bitmask E>
constexpr bool has_any(E set, E bits) {
  using U = std::underlying_type_t<E>;
  return static_cast<U>(set & bits) != 0;
}
template <Bitmask E>
constexpr bool is_empty(E set) {
  using U = std::underlying_type_t<E>;
  return static_cast<U>(set) == 0;
}
template <Bitmask E>
constexpr std::underlying_type_t<E> to_bits(E set) {
  return static_cast<std::underlying_type_t<E>>(set);
}

}  // namespace varlo::resolver
