// Byte classes of the import lexer (bytes, not decoded characters).
#pragma once

#include <array>
#include <cstdint>

namespace varlo::esm_lexer::detail {

enum ByteClass : std::uint8_t {
  kWord = 1,   // part of a run of name bytes that the main pass skips at once
  kSpace = 2,  // whitespace: 9 to 13, 32 and 0xA0
  kPunct = 4,  // ! % & ( ) * + , - . / : ; < = > ? [ ] ^ { | } ~
  kIdent =
      8,  // identifier byte: ASCII letter, digit, _ and $, or any byte of a non-ASCII character
  kDigit = 16,         // 0 to 9
  kHex = 32,           // 0-9 a-f A-F
  kPlainPunct = 64,    // a punctuator with no rule of its own: all but / ( ) { }
  kKeywordLead = 128,  // first letter of a keyword the main pass acts on: c e i r
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t v = 0;
    const bool space = (c >= 9 && c <= 13) || c == 32 || c == 0xA0;
    bool punct = false;
    for (char p : "!%&()*+,-./:;<=>?[]^{|}~") {
      if (p != 0 && c == static_cast<unsigned char>(p)) punct = true;
    }
    if (space) v |= kSpace;
    if (punct) v |= kPunct;
    if (punct && c != '/' && c != '(' && c != ')' && c != '{' && c != '}') v |= kPlainPunct;
    if (c == 'c' || c == 'e' || c == 'i' || c == 'r') v |= kKeywordLead;
    if (!space && !punct && c != '\'' && c != '"' && c != '`') v |= kWord;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '$' || (c >= 0x80 && c != 0xA0)) {
      v |= kIdent;
    }
    if (c >= '0' && c <= '9') v |= kDigit | kHex;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) v |= kHex;
    t[static_cast<std::size_t>(c)] = v;
  }
  return t;
}

inline constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

// Classes of the main pass's fast loop, which handles one byte per step without branching on
// token boundaries.
enum ScanClass : std::uint8_t {
  kScanSlow = 1,      // a byte with a rule of its own: quotes, / ( ) { } and the like
  kScanSpace = 2,     // does not become the last token
  kScanLead = 4,      // c e i r: may start a keyword the main pass acts on
  kScanBoundary = 8,  // a keyword may start after this byte: whitespace, punctuators but `.`
};

// kScanBoundary sits one bit above kScanLead, so `(previous >> 1) & current & kScanLead` tells
// whether the current byte may start a keyword.
static_assert(kScanBoundary == kScanLead << 1);

constexpr std::array<std::uint8_t, 256> make_scan_classes() {
  std::array<std::uint8_t, 256> t{};
  const auto bytes = make_byte_classes();
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t b = bytes[static_cast<std::size_t>(c)];
    std::uint8_t v = 0;
    if (!(b & (kSpace | kWord | kPlainPunct))) v |= kScanSlow;
    if (b & kSpace) v |= kScanSpace;
    if (b & kKeywordLead) v |= kScanLead;
    if ((b & kSpace) || ((b & kPunct) && c != '.')) v |= kScanBoundary;
    t[static_cast<std::size_t>(c)] = v;
  }
  return t;
}

inline constexpr std::array<std::uint8_t, 256> kScanClass = make_scan_classes();

inline bool is_space(std::uint8_t c) {
  return (kByteClass[c] & kSpace) != 0;
}
inline bool is_punct(std::uint8_t c) {
  return (kByteClass[c] & kPunct) != 0;
}
inline bool is_word(std::uint8_t c) {
  return (kByteClass[c] & kWord) != 0;
}
inline bool is_ident(std::uint8_t c) {
  return (kByteClass[c] & kIdent) != 0;
}
inline bool is_digit(std::uint8_t c) {
  return (kByteClass[c] & kDigit) != 0;
}
inline bool is_hex(std::uint8_t c) {
  return (kByteClass[c] & kHex) != 0;
}

}  // namespace varlo::esm_lexer::detail
