/*
 * Converts UTF-8 to UTF-16 and back, putting U+FFFD where the input is malformed instead of giving
 * up. Both directions first take a quick pass meant for ASCII, cut the output back to its ASCII
 * prefix, and decode one character at a time from there.
 */
#include "napi/utf16.h"

#include <cstdint>
#include <cstring>

#include "varlo/support/utf8.h"

namespace varlo::napi {

bool append_utf16(std::u16string& out, std::string_view bytes) {
  bool valid = true;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  // Paths are almost always ASCII: widen eight bytes at a time while no high bit is set.
  size_t at = out.size();
  // One unit per byte is enough for pure ASCII; the surplus is cut off after the two ASCII loops.
  out.resize(at + n);
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    // The mask tests the top bit of all eight bytes at once, so byte order does not matter.
    if ((word & 0x8080808080808080ULL) != 0) break;
    for (size_t k = 0; k < 8; ++k) out[at + i + k] = static_cast<char16_t>(p[i + k]);
    i += 8;
  }
  while (i < n && p[i] < 0x80) {
    out[at + i] = static_cast<char16_t>(p[i]);
    ++i;
  }
  out.resize(at + i);
  if (i == n) return true;
  out.reserve(out.size() + (n - i));
  while (i < n) {
    const uint8_t b0 = p[i];
    if (b0 < 0x80) {
      out.push_back(static_cast<char16_t>(b0));
      ++i;
      continue;
    }
    size_t need = 0;
    uint32_t cp = 0;
    // Bounds of the next continuation byte. Only the first one is ever narrowed: after E0 and F0
    // to refuse overlong forms, after ED to refuse surrogates, after F4 to stay within U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2, cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3, cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      out.push_back(u'\uFFFD');
      valid = false;
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= need; ++k) {
      if (i + k >= n) break;
      const uint8_t b = p[i + k];
      if (b < lo || b > hi) break;
      cp = (cp << 6) | (b & 0x3F);
      lo = 0x80, hi = 0xBF;
    }
    if (k <= need) {
      // The maximal ill-formed prefix (the lead and the valid continuations seen) becomes one
      // replacement character.
      out.push_back(u'\uFFFD');
      valid = false;
      // The byte that broke the sequence is read again as a new start: E2 82 41 stops at k = 2,
      // giving U+FFFD and then "A".
      i += k;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += need + 1;
  }
  return valid;
}

void assign_utf8(std::string& out, std::u16string_view units) {
  const size_t n = units.size();
  // Texts are almost always ASCII: narrow every unit, then look whether any was not.
  out.resize(n);
  char* d = out.data();
  char16_t seen = 0;
  for (size_t i = 0; i < n; ++i) {
    // The OR of all units stays below 0x80 only if each unit is ASCII; otherwise the wrongly
    // narrowed bytes are discarded by the second resize.
    seen |= units[i];
    d[i] = static_cast<char>(units[i]);
  }
  if (seen < 0x80) return;
  size_t i = 0;
  while (i < n && units[i] < 0x80) ++i;
  out.resize(i);
  auto put = [&](uint32_t cp) { support::append_utf8(out, cp); };
  for (; i < n; ++i) {
    const uint32_t u = units[i];
    if (u < 0xD800 || u > 0xDFFF) {
      put(u);
    } else if (u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      put(0xFFFD);
    }
  }
}

}  // namespace varlo::napi
