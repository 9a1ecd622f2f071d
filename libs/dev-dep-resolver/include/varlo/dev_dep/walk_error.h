// The failures that end a dev-dependency walk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "varlo/resolver/resolver_error.h"

namespace varlo::dev_dep {

struct WalkError {
  enum class Kind : uint8_t {
    Resolver,       // a module-type lookup, or the resolution of a glob's package, failed
    Read,           // a walked file could not be read
    Lex,            // the import lexer rejected a walked file
    GlobSpecifier,  // a dynamic import's pattern is not a valid specifier
    InvalidGlob,    // the pattern cannot be compiled
    Enumerate,      // listing the pattern's matches on the disk failed
  };

  Kind kind = Kind::Read;
  std::string file;                                       // the file being handled
  std::string message;                                    // what went wrong, in words
  std::optional<resolver::ResolverError> resolver_error;  // Kind::Resolver

  // "<file>: <message>"
  std::string to_string() const { return file + ": " + message; }
};

}  // namespace varlo::dev_dep
