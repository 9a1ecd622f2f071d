// The absolute glob of a computed import, in its recorded form and in the form handed to the
// disk enumeration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "varlo/support/glob_enumerate.h"
#include "varlo/support/result.h"

namespace varlo::dev_dep {

struct GlobPaths {
  // The condition reported to the caller: the directory as it is, the pattern with its
  // literal text escaped, non-UTF-8 bytes replaced.
  std::string recorded;
  // The same paths for the enumerator, which has no escapes: literal text is unescaped, and a
  // literal `*`, `?` or `[` becomes a one-character class so it matches only itself.
  std::string enumerated;
};

// The directory holding `file`: "" when it has no slash, "/" for a file at the root.
std::string_view parent_directory(std::string_view file);

// `pattern_path` applied to the literal directory `dir` component by component: "." is
// skipped, ".." drops the last component, anything else is appended. A `pattern_path`
// starting with "/" ignores `dir`. A trailing slash is kept.
GlobPaths glob_below(std::string_view dir, std::string_view pattern_path);

// The files matching the glob, in byte order. A matching directory stands for every regular
// file below it (a computed import that ends in a wildcard names files inside it, and a
// directory itself cannot be read as a module).
Result<std::vector<std::string>, support::GlobEnumerateError> enumerate_glob(const GlobPaths& glob);

}  // namespace varlo::dev_dep
