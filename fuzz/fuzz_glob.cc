// fuzz-libs: varlo_support
// Splits the input at the first NUL into a pattern and a text, matches them, and checks that
// the two entry points agree and that every capture lies inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "varlo/support/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string_view pattern = input.substr(0, split);
  std::string_view text = split == std::string_view::npos ? pattern : input.substr(split + 1);
  std::vector<varlo::support::GlobCapture> caps;
  bool with = varlo::support::glob_match_with_captures(pattern, text, caps);
  bool plain = varlo::support::glob_match(pattern, text);
  if (with != plain) std::abort();
  if (!with && !caps.empty()) std::abort();
  for (const auto& c : caps) {
    if (c.begin > c.end || c.end > text.size()) std::abort();
  }
  return 0;
}
