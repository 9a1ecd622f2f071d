// The identity of one binding after scope resolution: an identifier's name plus its syntax
// context. Two identifiers denote the same binding exactly when both parts are equal.
#pragma once

#include <cstdint>
#include <functional>

#include "varlo/js/ast.h"
#include "varlo/js/atom.h"

namespace varlo::js {

struct BindingKey {
  Atom name;
  std::uint32_t ctxt = 0;

  static BindingKey of(const Ident& ident) { return BindingKey{ident.name, ident.ctxt}; }
  friend bool operator==(const BindingKey&, const BindingKey&) = default;
};

}  // namespace varlo::js

template <>
struct std::hash<varlo::js::BindingKey> {
  std::size_t operator()(const varlo::js::BindingKey& k) const noexcept {
    std::size_t h = std::hash<varlo::js::Atom>()(k.name);
    return h ^ (std::size_t{k.ctxt} * 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
  }
};
