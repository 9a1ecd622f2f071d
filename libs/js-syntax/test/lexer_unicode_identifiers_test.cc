// Identifiers from the newest Unicode versions (15.1, 16.0, 17.0), written plainly and as
// `\u{...}` escapes. The characters are checked against the Unicode 17 data package and V8.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "varlo/js/parser.h"

namespace varlo::js {
namespace {

// Builds tiny programs around each character of a table and checks whether the parser takes it as
// the first or as a later character of an identifier. Every code point is spelled both as raw
// UTF-8 and as a brace escape, and the two spellings must get the same verdict. The encoder picks
// one to four bytes by range: 0x30FB becomes E3 83 BB and 0x105C0 becomes F0 90 97 80. The pieces
// are joined into source text and parsed in a fresh context, where only success or failure counts.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::string escaped(char32_t c) {
  // Large enough for any 32-bit value: three characters of opening, up to eight hex digits, the
  // closing brace and the terminator make 13 bytes.
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(c));
  return buf;
}

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

bool parses(const std::string& code) {
  AstContext cx;
  return parse_program(code, 1, cx, ParseOptions::for_type(SourceType::Js)).has_value();
}

struct Letter {
  char32_t code;
  bool start;  // ID_Start; otherwise ID_Continue only
  const char* what;
};

TEST(UnicodeIdentifiers, CharactersOfTheNewestVersions) {
  const Letter letters[] = {
      {0x2EBF0, true, "15.1 CJK Unified Ideographs Extension I"},
      {0x30FB, false, "15.1 KATAKANA MIDDLE DOT (Other_ID_Continue)"},
      {0xFF65, false, "15.1 HALFWIDTH KATAKANA MIDDLE DOT (Other_ID_Continue)"},
      {0x105C0, true, "16.0 Todhri"},
      {0x10D4A, true, "16.0 Garay"},
      {0x10D40, false, "16.0 Garay digit"},
      {0x11BC0, true, "16.0 Sunuwar"},
      {0x11BF0, false, "16.0 Sunuwar digit"},
      {0x16D43, true, "16.0 Kirat Rai"},
      {0x323B0, true, "17.0 CJK Unified Ideographs Extension J"},
      {0x10940, true, "17.0 Sidetic"},
      {0x11DB0, true, "17.0 Tolong Siki"},
      {0x11DE0, false, "17.0 Tolong Siki digit"},
      {0x16EA0, true, "17.0 Beria Erfe"},
      {0x1E6C0, true, "17.0 Tai Yo"},
      {0x1E6E3, false, "17.0 Tai Yo mark"},
  };
  for (const Letter& l : letters) {
    SCOPED_TRACE(l.what);
    for (const std::string& c : {utf8(l.code), escaped(l.code)}) {
      EXPECT_TRUE(parses(cat({"var a", c, "; a", c, " = 1;"}))) << c;
      // Here the character comes first, so entries with `start` false must fail to parse; an
      // accepted digit or mark is an error too.
      EXPECT_EQ(parses(cat({"var ", c, "; ", c, "++;"})), l.start) << c;
      // An unquoted property key follows the same first-character rule as a variable name.
      EXPECT_EQ(parses(cat({"({ ", c, ": 1 })"})), l.start) << c;
    }
  }
}

}  // namespace
}  // namespace varlo::js
