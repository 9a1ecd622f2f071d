/*
 * Measures how many terminal columns a text takes, by decoding UTF-8 one code point at a time and
 * adding up the widths. The decoder moves the index past what it read, by at least one byte, so
 * the string loop ends even on malformed input.
 */
#include "varlo/js/display_width.h"

#include "varlo/support/unicode.h"

namespace varlo::js {

char32_t decode_utf8(std::string_view text, std::size_t& i) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b0 = s[i];
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > n) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const unsigned char b = s[i + k];
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past Unicode. C1 81 decodes to 0x41, below the
  // two-byte minimum of 0x80, so it gives U+FFFD and moves one byte; the 81 then gives another.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

std::uint32_t display_width(char32_t c) {
  if (c < 0x7F) {
    // A tab counts as four columns wherever it stands, not up to the next tab stop.
    if (c == '\t') return 4;
    return c >= 0x20 ? 1 : 0;
  }
  using support::unicode::GeneralCategory;
  switch (support::unicode::general_category(c)) {
    case GeneralCategory::Mn:
    case GeneralCategory::Me:
    case GeneralCategory::Cc:
      return 0;
    case GeneralCategory::Cf:
      // The soft hyphen is shown where a line breaks at it, so terminals give it a column.
      return c == 0xAD ? 1 : 0;
    default:
      break;
  }
  // Medial vowels and final consonants of conjoining Hangul combine with the preceding syllable.
  if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF)) return 0;
  return support::unicode::is_wide(c) ? 2 : 1;
}

std::uint32_t display_width(std::string_view text) {
  std::uint32_t width = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Printable ASCII needs no decoding; tabs, control characters and 0x7F take the slower path.
    if (b >= 0x20 && b < 0x7F) {
      ++width;
      ++i;
      continue;
    }
    width += display_width(decode_utf8(text, i));
  }
  return width;
}

}  // namespace varlo::js
