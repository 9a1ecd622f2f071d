// Listing the paths on the real disk that match a glob pattern, one path component per
// directory level.
//
// Syntax (per component): `*` any run of characters, `?` one character, `[...]` one character
// of a set or range, `[!...]` one character outside it; a backslash is an ordinary character.
// A component that is exactly `**` stands for a directory and every directory below it (runs
// of `**` components act as one; a final `**` yields those directories and no files). A
// component without metacharacters names one entry, taken when it exists (a symbolic link
// counts even when dangling). A pattern ending with `/` matches directories only. Matching is
// case-sensitive, dot names are matched like others, and names that are not valid UTF-8 never
// match a wildcard component.
//
// Invalid patterns: `**` that is not a whole component, more than two `*` in a row, a `[`
// without its `]`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "varlo/support/result.h"

namespace varlo::support {

struct GlobEnumerateError {
  enum class Kind { InvalidPattern, Io };
  Kind kind = Kind::InvalidPattern;
  std::string message;  // what is wrong with the pattern, or the system's error text
  std::string path;     // the directory that could not be read (Io)
  int os_errno = 0;     // Io

  // "invalid glob pattern: <message>" or "<path>: <message>".
  std::string to_string() const;
};

// One compiled component matcher, usable on its own (for example by tests).
class GlobComponent {
 public:
  // `text` holds no slash.
  explicit GlobComponent(std::string_view text) : text_(text) {}
  bool has_wildcards() const;
  bool matches(std::string_view name) const;

 private:
  std::string_view text_;
};

// Checks the pattern's syntax without touching the disk.
Result<void, GlobEnumerateError> validate_enumeration_pattern(std::string_view pattern);

// The matching paths, in byte order, without duplicates. A pattern that starts with "/" lists
// absolute paths; any other pattern is taken relative to the working directory. Directories
// that do not exist simply match nothing; a directory that exists but cannot be read is an
// error.
Result<std::vector<std::string>, GlobEnumerateError> glob_enumerate(std::string_view pattern);

}  // namespace varlo::support
