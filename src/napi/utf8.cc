/*
 * Checks byte strings for well-formed UTF-8 and repairs those that are not. Both functions step
 * through the input by the result of sequence_length(), whose sign separates a good sequence from
 * a bad one and which is never zero, so the loops always advance.
 */
#include "napi/utf8.h"

#include <cstdint>

namespace varlo::napi {

namespace {

// Length of the well-formed sequence starting at `i`, or the length (at least 1) of the
// maximal ill-formed prefix, negated. Follows the Unicode "maximal subpart" rule.
long sequence_length(std::string_view s, size_t i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) return 1;
  size_t need = 0;
  // The first continuation byte has tighter bounds after E0, ED, F0 and F4, which shuts out
  // overlong forms, surrogates and code points above U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    need = 2;
  } else if (b0 == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b0 == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    need = 3;
  } else if (b0 == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    return -1;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return -static_cast<long>(k);
    const auto b = static_cast<uint8_t>(s[i + k]);
    // For F0 9F 41 the check fails at k = 2, so the result is -2 and 41 starts the next sequence.
    if (b < lo || b > hi) return -static_cast<long>(k);
    lo = 0x80, hi = 0xBF;
  }
  return static_cast<long>(need + 1);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const long n = sequence_length(bytes, i);
    if (n < 0) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Just a first estimate: one bad byte grows into the three bytes of U+FFFD.
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const long n = sequence_length(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<size_t>(n)));
      i += static_cast<size_t>(n);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<size_t>(-n);
    }
  }
  return out;
}

}  // namespace varlo::napi
