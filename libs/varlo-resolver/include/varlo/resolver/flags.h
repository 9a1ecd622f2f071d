// Behaviour switches of a resolver.
#pragma once

#include <cstdint>

#include "varlo/resolver/bitmask.h"

namespace varlo::resolver {

enum class Flags : uint16_t {
  NONE = 0,
  ABSOLUTE_FROM_ROOT = 0x001,           // "/x" is resolved against the project root
  TILDE = 0x002,                        // "~/x" is resolved from the nearest package root
  NPM_SCHEME = 0x004,                   // "npm:x" names a package
  ALIASES = 0x008,                      // package.json alias and browser maps apply
  TSCONFIG = 0x010,                     // tsconfig.json paths, baseUrl and moduleSuffixes apply
  EXPORTS = 0x020,                      // package.json exports and imports apply
  DIR_INDEX = 0x040,                    // directories resolve through package.json and index
  OPTIONAL_EXTENSIONS = 0x080,          // extensions are tried for a path not found as written
  TYPESCRIPT_EXTENSIONS = 0x100,        // .js names .ts files for TypeScript importers
  PARENT_EXTENSION = 0x200,             // the importer's own extension is tried first
  EXPORTS_OPTIONAL_EXTENSIONS = 0x400,  // exports targets are loaded with extension search
  ALL = 0x7ff,
};

template <>
struct EnableBitmask<Flags> : std::true_type {};

}  // namespace varlo::resolver
