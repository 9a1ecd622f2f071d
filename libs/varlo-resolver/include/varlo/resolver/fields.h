// A set of package.json entry fields.
#pragma once

#include <cstdint>

#include "varlo/resolver/bitmask.h"

namespace varlo::resolver {

enum class Fields : uint8_t {
  NONE = 0,
  MAIN = 0x1,
  MODULE = 0x2,
  SOURCE = 0x4,
  BROWSER = 0x8,
  ALIAS = 0x10,
  TSCONFIG = 0x20,
  TYPES = 0x40,
  ALL = 0x7f,
};

template <>
struct EnableBitmask<Fields> : std::true_type {};

}  // namespace varlo::resolver
