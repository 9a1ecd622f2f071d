// Glob matching over path texts with captures.
//
// Syntax: `*` matches any run of characters within one path segment; `**` forming a whole
// segment matches across segments (`**/` also matches zero segments, a final `**` matches the
// rest of the text); `?` matches one character other than `/`; `[...]` matches one character
// of a set of characters and ranges (negated by a leading `!` or `^`; never `/`); `{a,b}`
// matches one of its comma-separated alternatives (which may nest); `\` makes the next
// character literal; a pattern starting with `!` matches exactly the texts the rest does not.
// The whole text must match. Unclosed `[` and `{` are literal characters.
//
// Captures: each `*`, `**`, `?`, class and top-level brace group is one capture, numbered in
// pattern order; a brace group captures the text its chosen alternative matched, and the
// wildcards inside a brace group are not captured separately. `**/` captures the segments it
// matched without the final slash. A negated pattern has no captures.
//
// Matching is lazy (the first capture is as short as possible) and runs in time proportional
// to pattern length times text length for any pattern: failures are remembered, so patterns
// such as `*a*a*a*a*b` never backtrack exponentially. Ordinary patterns allocate nothing.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace varlo::support {

struct GlobCapture {
  size_t begin = 0;  // byte offsets into the matched text
  size_t end = 0;

  friend bool operator==(const GlobCapture&, const GlobCapture&) = default;
};

// Patterns with more wildcards and brace groups than this never match (they are far beyond
// any real pattern, and the limit bounds the matcher's stack use).
inline constexpr size_t kGlobMaxWildcards = 512;

bool glob_match(std::string_view pattern, std::string_view text);

// On a match, `captures` holds one range per capture of the pattern; otherwise it is left
// empty.
bool glob_match_with_captures(std::string_view pattern, std::string_view text,
                              std::vector<GlobCapture>& captures);

}  // namespace varlo::support
