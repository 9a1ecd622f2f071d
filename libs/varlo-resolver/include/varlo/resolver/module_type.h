// The module type of a resolved file (Node.js mode).
#pragma once

#include <cstdint>

namespace varlo::resolver {

enum class ModuleType : uint8_t { Module, Json, CommonJs };

}  // namespace varlo::resolver
