// The identity of a binding after scope resolution: its name plus its syntax context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "varlo/js/ast.h"
#include "varlo/js/atom.h"

namespace varlo::macros {

struct BindingKey {
  js::Atom name;
  std::uint32_t ctxt = 0;

  static BindingKey of(const js::Ident& ident) { return BindingKey{ident.name, ident.ctxt}; }
  friend bool operator==(const BindingKey&, const BindingKey&) = default;
};

struct BindingKeyHash {
  std::size_t operator()(const BindingKey& key) const noexcept {
    std::size_t h = std::hash<js::Atom>()(key.name);
    return h ^ (static_cast<std::size_t>(key.ctxt) * 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
  }
};

}  // namespace varlo::macros
