#include <gtest/gtest.h>

#include "varlo/support/unicode.h"

namespace varlo::support::unicode {
namespace {

// East Asian Width W and F take two columns; A (ambiguous), N, Na and H take one.
TEST(UnicodeWidth, WideAndFullwidthCharacters) {
  struct Case {
    char32_t c;
    bool wide;
  };
  for (const Case& k : {
           Case{U'a', false}, Case{U'\u00E9', false},            // Na, N
           Case{U'\u00A1', false}, Case{U'\u03B1', false},       // A
           Case{U'\u1100', true}, Case{U'\u115F', true},         // Hangul choseong: W
           Case{U'\u3000', true}, Case{U'\uFF21', true},         // F
           Case{U'\uFF61', false},                               // H
           Case{U'\u4E2D', true}, Case{U'\U00020000', true},     // ideographs, plane 2
           Case{U'\U0003FFFD', true},                            // unassigned in plane 3: W
           Case{U'\U0001F600', true}, Case{U'\U0001F1E6', false},  // emoji W; regional indicator N
           Case{U'\U00016FF2', true},                            // Unicode 17: Chinese small
                                                                 // simplified er (W)
           Case{U'\U0010FFFF', false},
       }) {
    EXPECT_EQ(is_wide(k.c), k.wide) << std::hex << static_cast<uint32_t>(k.c);
  }
}

}  // namespace
}  // namespace varlo::support::unicode
