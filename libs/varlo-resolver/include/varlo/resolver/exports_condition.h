// Condition names of package.json exports and imports maps, as a set of bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "varlo/resolver/bitmask.h"

namespace varlo::resolver {

enum class ExportsCondition : uint32_t {
  NONE = 0,
  IMPORT = 0x1,
  REQUIRE = 0x2,
  MODULE = 0x4,
  NODE = 0x8,
  BROWSER = 0x10,
  WORKER = 0x20,
  WORKLET = 0x40,
  ELECTRON = 0x80,
  DEVELOPMENT = 0x100,
  PRODUCTION = 0x200,
  TYPES = 0x400,
  DEFAULT = 0x800,
  STYLE = 0x1000,
  SASS = 0x2000,
  LESS = 0x4000,
  STYLUS = 0x8000,
  REACT_SERVER = 0x10000,
  SOURCE = 0x20000,
  ALL = 0x3ffff,  // every known bit; no other bit is ever set
};

template <>
struct EnableBitmask<ExportsCondition> : std::true_type {};

// The bit of a known condition name (exact, case-sensitive), or nothing.
std::optional<ExportsCondition> parse_condition(std::string_view name);

// The name of a single known condition bit ("import", "react-server", ...); empty otherwise.
std::string_view condition_name(ExportsCondition bit);

}  // namespace varlo::resolver
