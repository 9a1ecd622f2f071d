/*
 * Checks how positions in registered sources map back to a source, a line and a column. Sources in
 * one registry share a single number space: add() and add_macro_expansion() give each a range from
 * base() to end(), and position 0 belongs to none. Tests turn a byte offset into a position with
 * pos_at() and hand it to lookup() or one of the column functions. The last two tests cover
 * display_width() and decode_utf8() directly.
 */
#include <gtest/gtest.h>

#include "varlo/js/display_width.h"
#include "varlo/js/source_registry.h"

namespace varlo::js {
namespace {

// The three bytes of "abc" take positions 1 to 3, and 4 is the position after the text. As 4 still
// belongs to the first source, the second has to begin beyond it, or find(4) would be ambiguous.
TEST(SourceRegistry, FirstSourceStartsAtOneAndSourcesDoNotOverlap) {
  SourceRegistry reg;
  auto a = reg.add("/p/a.js", SourceNameKind::RealPath, "abc");
  ASSERT_TRUE(a);
  auto b = reg.add_macro_expansion("x => x");
  ASSERT_TRUE(b);
  EXPECT_EQ((*a)->base(), 1u);
  EXPECT_EQ((*a)->end(), 4u);
  EXPECT_GT((*b)->base(), (*a)->end());
  EXPECT_EQ((*a)->name(), "/p/a.js");
  EXPECT_EQ((*b)->name(), "<macro expansion>");
  EXPECT_FALSE(reg.is_macro_expansion((*a)->base()));
  EXPECT_TRUE(reg.is_macro_expansion((*b)->base()));
  EXPECT_EQ(reg.find(0), nullptr);
  EXPECT_EQ(reg.find((*a)->end()), *a);  // end-of-text position belongs to its source
  EXPECT_EQ(reg.find((*b)->end() + 1), nullptr);
  EXPECT_FALSE(reg.lookup(0).has_value());
}

// Base and end are both 1 for an empty text, so the next source starts at 2. Without that one
// position an error at the end of an empty file would have no place to point to.
TEST(SourceRegistry, EmptySourceHasOnePosition) {
  SourceRegistry reg;
  auto a = reg.add("e.js", SourceNameKind::RealPath, "");
  auto b = reg.add("f.js", SourceNameKind::RealPath, "x");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(reg.find(1), *a);
  EXPECT_EQ(reg.find(2), *b);
  auto loc = reg.lookup(1);
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->line, 1u);
  EXPECT_EQ(loc->byte_column, 0u);
}

// CR LF counts as one terminator, and the two Unicode separators take three bytes each. The
// literal is split before "e" because C++ would read that letter as another hex digit of the
// escape.
TEST(SourceRegistry, LinesEndAtEveryEcmaScriptLineTerminator) {
  SourceRegistry reg;
  // Lines: "a", "b", "c", "d", "e", "f"
  const std::string text =
      "a\nb\r\nc\rd\xE2\x80\xA8"
      "e\xE2\x80\xA9"
      "f";
  auto f = *reg.add("t.js", SourceNameKind::RealPath, text);
  EXPECT_EQ(f->line_count(), 6u);
  const char* expect[] = {"a", "b", "c", "d", "e", "f"};
  for (std::uint32_t line = 1; line <= 6; ++line) EXPECT_EQ(f->line_text(line), expect[line - 1]);
  struct Case {
    std::size_t offset;
    std::uint32_t line, col;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 2, 0},  {3, 2, 1},  {4, 2, 2}, {5, 3, 0},
               {7, 4, 0}, {8, 4, 1}, {11, 5, 0}, {15, 6, 0}, {16, 6, 1}};
  for (const auto& c : cases) {
    auto loc = reg.lookup(f->pos_at(static_cast<std::uint32_t>(c.offset)));
    ASSERT_TRUE(loc) << c.offset;
    EXPECT_EQ(loc->line, c.line) << c.offset;
    EXPECT_EQ(loc->byte_column, c.col) << c.offset;
  }
  // Lines are numbered from 1 to line_count(), here 6. A number outside that range gives an empty
  // text.
  EXPECT_EQ(f->line_text(0), "");
  EXPECT_EQ(f->line_text(7), "");
}

TEST(SourceRegistry, TrailingNewlineStartsAnEmptyLastLine) {
  SourceRegistry reg;
  auto f = *reg.add("t.js", SourceNameKind::RealPath, "x;\n");
  EXPECT_EQ(f->line_count(), 2u);
  auto loc = reg.lookup(f->end());
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->line, 2u);
  EXPECT_EQ(loc->byte_column, 0u);
}

TEST(SourceRegistry, ColumnsInDisplayUtf16AndCodePointUnits) {
  SourceRegistry reg;
  // tab, "é" (2 bytes), "漢" (3 bytes, wide), combining acute (2 bytes, zero width),
  // "😀" (4 bytes, wide, two UTF-16 units), then "x".
  const std::string line =
      "\t\xC3\xA9\xE6\xBC\xA2"
      "e\xCC\x81\xF0\x9F\x98\x80x";
  auto f = *reg.add("w.js", SourceNameKind::RealPath, "first\n" + line);
  const Pos x = f->pos_at(static_cast<std::uint32_t>(6 + line.size() - 1));
  EXPECT_EQ(reg.lookup(x)->line, 2u);
  // The same place has a different column in each unit: 10 terminal cells, 7 UTF-16 units and 6
  // code points. The terms of the first two sums follow the characters in order.
  EXPECT_EQ(reg.display_column(x), 4u + 1 + 2 + 1 + 0 + 2);
  EXPECT_EQ(reg.utf16_column(x), 1u + 1 + 1 + 1 + 1 + 2);
  EXPECT_EQ(reg.char_column(x), 6u);
  // Position 0 belongs to no source, and its column is 0.
  EXPECT_EQ(reg.display_column(0), 0u);
}

TEST(DisplayWidth, CountsTerminalColumns) {
  struct Case {
    char32_t c;
    std::uint32_t width;
  } cases[] = {
      {U'a', 1},
      {U'\t', 4},
      {U'\x01', 0},
      {0x0301, 0} /* combining acute */,
      {0x200B, 0} /* zero-width space */,
      {0x200D, 0} /* zero-width joiner */,
      {0x4E00, 2} /* CJK */,
      {0xFF21, 2} /* fullwidth A */,
      {0xAC00, 2} /* Hangul syllable */,
      {0x1160, 0} /* Hangul medial vowel */,
      {0x1F600, 2} /* emoji */,
      {0x00E9, 1},
      {0x00AD, 1} /* soft hyphen */,
      {0xFE0F, 0} /* variation selector */,
  };
  for (const auto& c : cases)
    EXPECT_EQ(display_width(c.c), c.width) << std::hex << static_cast<std::uint32_t>(c.c);
  // The literal is split so that "c" is not taken as part of the hex escape.
  EXPECT_EQ(display_width(std::string_view("ab\xFF"
                                           "c")),
            4u);  // invalid byte counts as one
}

// Each bad input gives U+FFFD and moves i by exactly one byte, whatever length the lead byte
// announces. A caller's loop therefore makes progress and can pick up again at the next byte.
TEST(DisplayWidth, DecodeUtf8RejectsMalformedSequences) {
  const std::string bad[] = {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"};
  for (const auto& s : bad) {
    std::size_t i = 0;
    EXPECT_EQ(decode_utf8(s, i), 0xFFFDu);
    EXPECT_EQ(i, 1u);
  }
  // A well-formed sequence moves i past all of its bytes, here four.
  std::size_t i = 0;
  const std::string ok = "\xF0\x9F\x98\x80";
  EXPECT_EQ(decode_utf8(ok, i), 0x1F600u);
  EXPECT_EQ(i, 4u);
}

}  // namespace
}  // namespace varlo::js
