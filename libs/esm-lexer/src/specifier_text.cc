/*
 * Turns a lexed import record into the text of its specifier, decoding JavaScript string escapes
 * into UTF-8 where there are some. The record's range is clamped to the source and, for some
 * kinds, loses its quotes; text with a backslash then goes through the unescaper, which writes
 * into a buffer the caller supplies. Text that cannot be decoded is returned as written, so a
 * caller is not told of a bad escape.
 */
#include "varlo/esm_lexer/specifier_text.h"

#include <cstdint>
#include <cstring>

#include "char_class.h"
#include "varlo/support/hex_digit.h"
#include "varlo/support/utf8.h"

namespace varlo::esm_lexer {

namespace {

// A lone surrogate cannot be written as UTF-8; it reaches a file name as U+FFFD in Node too.
void append_code_point(std::string& out, std::uint32_t cp) {
  support::append_utf8(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
}

using detail::is_hex;
using support::hex_digit_value;

bool read_hex(std::string_view s, std::size_t at, std::size_t digits, std::uint32_t& value) {
  // Testing `at` first keeps the subtraction from wrapping below zero.
  if (at > s.size() || s.size() - at < digits) return false;
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const auto c = static_cast<std::uint8_t>(s[at + i]);
    if (!is_hex(c)) return false;
    value = value * 16 + static_cast<std::uint32_t>(hex_digit_value(c));
  }
  return true;
}

// Reads the code unit or code point of a `\u` escape whose `u` is at s[at - 1]; `at` moves past it.
bool read_unicode_escape(std::string_view s, std::size_t& at, std::uint32_t& value) {
  if (at < s.size() && s[at] == '{') {
    std::size_t p = at + 1;
    value = 0;
    while (p < s.size() && is_hex(static_cast<std::uint8_t>(s[p]))) {
      value =
          value * 16 + static_cast<std::uint32_t>(hex_digit_value(static_cast<std::uint8_t>(s[p])));
      // Checked after each digit, so `value` cannot overflow however many digits follow, while
      // leading zeros stay allowed.
      if (value > 0x10FFFF) return false;
      ++p;
    }
    if (p == at + 1 || p >= s.size() || s[p] != '}') return false;
    at = p + 1;
    return true;
  }
  if (!read_hex(s, at, 4, value)) return false;
  at += 4;
  return true;
}

}  // namespace

// Copies the runs between backslashes whole and decodes one escape per turn. `raw` must not point
// into `out`, which is cleared first; after a false return `out` holds only the part decoded so
// far.
bool unescape_js_string(std::string_view raw, std::string& out) {
  out.clear();
  // No escape decodes to more bytes than it takes up, so this one reservation is enough.
  out.reserve(raw.size());
  std::size_t i = 0;
  const std::size_t n = raw.size();
  while (i < n) {
    const char* backslash = static_cast<const char*>(std::memchr(raw.data() + i, '\\', n - i));
    const std::size_t stop =
        backslash == nullptr ? n : static_cast<std::size_t>(backslash - raw.data());
    out.append(raw.data() + i, stop - i);
    i = stop;
    if (i >= n) break;
    if (i + 1 >= n) return false;  // a lone backslash at the end
    const auto e = static_cast<std::uint8_t>(raw[i + 1]);
    i += 2;
    switch (e) {
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'v':
        out.push_back('\v');
        break;
      case 'x': {
        std::uint32_t v = 0;
        if (!read_hex(raw, i, 2, v)) return false;
        i += 2;
        append_code_point(out, v);
        break;
      }
      case 'u': {
        std::uint32_t v = 0;
        if (!read_unicode_escape(raw, i, v)) return false;
        // A surrogate pair written as two escapes is one code point.
        if (v >= 0xD800 && v <= 0xDBFF && i + 1 < n && raw[i] == '\\' && raw[i + 1] == 'u') {
          std::size_t j = i + 2;
          std::uint32_t low = 0;
          // Reads ahead through `j`, so if no low surrogate follows, `i` still stands at the
          // second backslash and the next turn decodes that escape by itself.
          if (read_unicode_escape(raw, j, low) && low >= 0xDC00 && low <= 0xDFFF) {
            // For example, D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
            i = j;
          }
        }
        append_code_point(out, v);
        break;
      }
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        std::uint32_t v = e - '0';
        for (int k = 0; k < 2 && i < n; ++k) {
          const auto d = static_cast<std::uint8_t>(raw[i]);
          // Stops before the value would reach 256: `\101` gives 65, but `\400` gives 32 (from
          // `\40`) followed by a plain 0.
          if (d < '0' || d > '7' || v * 8 + (d - '0') >= 256) break;
          v = v * 8 + (d - '0');
          ++i;
        }
        append_code_point(out, v);
        break;
      }
      case '8':
      case '9':
        return false;
      case '\r':
        // A line continuation: CR LF counts as one line terminator.
        if (i < n && raw[i] == '\n') ++i;
        break;
      case '\n':
        break;
      case 0xE2:
        // U+2028 and U+2029 are line terminators too.
        if (i + 1 < n && static_cast<std::uint8_t>(raw[i]) == 0x80 &&
            (static_cast<std::uint8_t>(raw[i + 1]) == 0xA8 ||
             static_cast<std::uint8_t>(raw[i + 1]) == 0xA9)) {
          i += 2;
        } else {
          // Another character that starts with 0xE2: its remaining bytes are copied with the next
          // run.
          out.push_back(static_cast<char>(e));
        }
        break;
      default:
        out.push_back(static_cast<char>(e));
        break;
    }
  }
  return true;
}

// The result points into `source` or `scratch`, so it lasts only while that one is alive and
// unchanged; reusing `scratch` for another record can overwrite it.
std::string_view specifier_text(const LexedImport& record, std::string_view source,
                                std::string& scratch) {
  const std::size_t end = record.end < source.size() ? record.end : source.size();
  // With start no greater than end, and end within the source, `substr` cannot throw and the
  // length cannot wrap.
  const std::size_t start = record.start < end ? record.start : end;
  std::string_view text = source.substr(start, end - start);
  switch (record.kind) {
    case ImportKind::Meta:
      return text;
    case ImportKind::Call:
      // Without `safe` the range is returned as source text, with nothing stripped or decoded.
      if (!record.safe) return text;
      // Too short to hold two quotes, and size minus 2 would wrap.
      if (text.size() < 2) return {};
      text = text.substr(1, text.size() - 2);
      break;
    case ImportKind::Static:
      break;
  }
  // Without a backslash there is nothing to decode, so the source is returned without a copy.
  if (text.find('\\') == std::string_view::npos) return text;
  if (!unescape_js_string(text, scratch)) return text;
  return scratch;
}

}  // namespace varlo::esm_lexer
