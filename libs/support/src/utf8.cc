/*
 * Encodes, measures, decodes, validates and repairs UTF-8. utf8_sequence_length decides what is
 * well-formed: is_valid_utf8 and utf8_lossy step by its result, and utf8_code_point expects a
 * length it returned. malformed_length repeats its lead-byte ranges, so the two must change
 * together.
 */
#include "varlo/support/utf8.h"

#include <cstdint>
#include <cstring>

namespace varlo::support {

namespace {

// Length of the longest prefix of a malformed sequence at i that is still a valid prefix of some
// sequence (so that it is replaced by a single U+FFFD, as the WHATWG decoder does); at least 1.
size_t malformed_length(std::string_view s, size_t i) {
  // E2 82 41 gives 2, because 82 may follow E2 but 41 may not; 41 is then read afresh.
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  size_t k = 1;
  for (; k <= need && i + k < s.size(); ++k) {
    uint8_t d = b(i + k);
    if (d < lo || d > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  return k;
}

}  // namespace

// Surrogates and values above 0x10FFFF are not checked here, so callers must pass valid code
// points. U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Returns 0 for a malformed or truncated sequence; i must be inside s.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  if (c < 0x80) return 1;
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // E0 and F0 raise the lower bound to exclude overlong forms; ED lowers the upper bound to
    // exclude surrogates, and F4 to exclude values past U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + need >= s.size()) return 0;
  for (size_t k = 1; k <= need; ++k) {
    uint8_t d = b(i + k);
    if (d < lo || d > hi) return 0;
    // The special bounds apply to the first continuation byte only.
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

char32_t utf8_code_point(std::string_view s, size_t i, size_t length) {
  static constexpr uint8_t LEAD_MASK[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = static_cast<uint8_t>(s[i]) & LEAD_MASK[length];
  // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
  for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  return cp;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // Skip ASCII quickly, eight bytes at a time.
    while (i + 8 <= s.size()) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      // A set top bit in any of the eight bytes ends the fast path.
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    // The skip can land exactly at the end, where utf8_sequence_length would read past s.
    if (i >= s.size()) break;
    size_t n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    size_t n = utf8_sequence_length(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += malformed_length(s, i);
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace varlo::support
