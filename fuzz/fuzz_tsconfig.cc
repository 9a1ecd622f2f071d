// fuzz-libs: varlo_resolver varlo_support
// The tsconfig.json reader on arbitrary text: comment and trailing-comma blanking, then strict
// decoding. Blanking must keep the length and every line feed in place and must never touch
// anything but comments and commas.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "varlo/resolver/serialized_tsconfig.h"
#include "varlo/resolver/tsconfig_strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  std::string text = original;
  varlo::resolver::strip_json_comments(text);
  if (text.size() != original.size()) std::abort();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == original[i]) continue;
    // Only blanking happens, and a line feed is never blanked.
    if (text[i] != ' ' || original[i] == '\n') std::abort();
  }
  auto decoded = varlo::resolver::decode_tsconfig(text);
  if (!decoded) {
    const auto& e = decoded.error();
    if (e.message.empty()) std::abort();
    (void)e.to_string();
  } else {
    // Blanking what is left changes nothing: the result has no comment left to remove.
    std::string again = text;
    varlo::resolver::strip_json_comments(again);
    auto redecoded = varlo::resolver::decode_tsconfig(again);
    if (!redecoded) std::abort();
  }
  return 0;
}
