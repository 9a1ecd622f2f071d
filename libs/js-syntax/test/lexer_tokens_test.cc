// Tokens, literal values and comment attachment of the lexer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varlo/js/lexer.h"

namespace varlo::js {
namespace {

// Lexes the whole text and lists the token types. Eof is not recorded, but an error ends the list
// as its last entry, so `back()` tells whether the text was rejected.
std::vector<Tok> kinds(std::string_view code) {
  Arena arena;
  Lexer lx(code, 1, arena);
  std::vector<Tok> out;
  for (lx.next(); lx.type() != Tok::Eof && lx.type() != Tok::Error; lx.next()) {
    // `next` gives `>` on its own, since it may close type arguments. The rescan joins it with
    // what follows, so `>>>=` becomes one UShrEq; a lone `>` stays Gt.
    if (lx.type() == Tok::Gt) lx.rescan_greater();
    out.push_back(lx.type());
  }
  if (lx.type() == Tok::Error) out.push_back(Tok::Error);
  return out;
}

TEST(LexerTokens, PunctuatorsAreLongestMatchExceptGreaterThan) {
  // `?.5` is a question mark and the number .5, because `?.` before a digit is not optional
  // chaining. The backslash in the literal keeps C++ from reading a trigraph.
  EXPECT_EQ(kinds("a ?\?= b?.c ?.5 : d"),
            (std::vector<Tok>{Tok::Name, Tok::QQEq, Tok::Name, Tok::QDot, Tok::Name, Tok::Question,
                              Tok::Num, Tok::Colon, Tok::Name}));
  EXPECT_EQ(kinds("a >>>= b >> c >= d"),
            (std::vector<Tok>{Tok::Name, Tok::UShrEq, Tok::Name, Tok::Shr, Tok::Name, Tok::GtEq,
                              Tok::Name}));
  EXPECT_EQ(kinds("x => ...y ** z **= 1"),
            (std::vector<Tok>{Tok::Name, Tok::Arrow, Tok::Ellipsis, Tok::Name, Tok::StarStar,
                              Tok::Name, Tok::StarStarEq, Tok::Num}));
  // A `#` with no name after it is a token of its own, not an error.
  EXPECT_EQ(kinds("#priv #"), (std::vector<Tok>{Tok::PrivateName, Tok::Hash}));
}

// The lexer's hand-written ladders and the token table agree: every punctuator of tokens.def
// lexes from its text (after a lone `>` is re-scanned where the parser would), and its text is
// the token's text in messages.
TEST(LexerTokens, EveryPunctuatorOfTheTableLexesFromItsText) {
  struct Entry {
    Tok tok;
    std::string_view text;
  };
  // Each PUNCT line of tokens.def expands to one entry, so a punctuator added there is tested
  // without a change here.
  const Entry entries[] = {
#define PUNCT(Kind, text, How) {Tok::Kind, text},
#include "varlo/js/tokens.def"
  };
  for (const Entry& e : entries) {
    // The spaces keep the punctuator from joining its neighbours.
    const std::string code = "a " + std::string(e.text) + " b";
    EXPECT_EQ(kinds(code), (std::vector<Tok>{Tok::Name, e.tok, Tok::Name})) << code;
    EXPECT_EQ(token_text(e.tok), e.text);
  }
}

struct NumCase {
  const char* text;
  double value;
  Tok type;
};

TEST(LexerTokens, NumericLiterals) {
  // Separators do not count towards the value. A leading zero means octal, so 017 is 15, but the
  // digits 8 and 9 make 089 decimal.
  const NumCase cases[] = {
      {"0", 0, Tok::Num},         {"1_000", 1000, Tok::Num},  {".5e1", 5, Tok::Num},
      {"0x1F", 31, Tok::Num},     {"0b1_01", 5, Tok::Num},    {"0o17", 15, Tok::Num},
      {"017", 15, Tok::Num},      {"089", 89, Tok::Num},      {"1e-7", 1e-7, Tok::Num},
      {"123n", 123, Tok::BigInt}, {"0x10n", 16, Tok::BigInt}, {"1.5", 1.5, Tok::Num},
  };
  for (const NumCase& c : cases) {
    Arena arena;
    Lexer lx(c.text, 1, arena);
    lx.next();
    EXPECT_EQ(lx.type(), c.type) << c.text;
    EXPECT_DOUBLE_EQ(lx.token().number, c.value) << c.text;
    // The token's text stays as written, with prefix, separators and `n` suffix; only `number` is
    // converted.
    EXPECT_EQ(lx.token().value, c.text);
  }
  // A separator must stand between two digits and not after a leading 0. `0x` and `1e` lack
  // digits, a name may not touch a number as in `3in`, and `08n` has a leading zero that BigInt
  // does not allow.
  for (const char* bad : {"1__0", "1_", "0x", "0_1", "1e", "3in", "08n", "1.e_1"}) {
    EXPECT_EQ(kinds(bad).back(), Tok::Error) << bad << " " << kinds(bad).size();
  }
}

TEST(LexerTokens, StringValuesAreCooked) {
  struct {
    const char* text;
    const char* value;
    bool octal;
  } cases[] = {
      {R"('plain')", "plain", false},
      {R"("a\nb\t\x41\u0042\u{1F600}")", "a\nb\tAB\xF0\x9F\x98\x80", false},
      {R"('\uD83D\uDE00')", "\xF0\x9F\x98\x80", false},
      {"'line\\\ncontinued'", "linecontinued", false},
      {R"('\101\0')", std::string("A\0", 2).c_str(), true},
      {R"('\8')", "8", true},
  };
  for (const auto& c : cases) {
    Arena arena;
    Lexer lx(c.text, 1, arena);
    lx.next();
    ASSERT_EQ(lx.type(), Tok::Str) << c.text;
    // The value is two bytes, A and a NUL. A C string would end at the NUL, so the length is given
    // explicitly.
    if (std::string_view(c.text) == R"('\101\0')") {
      EXPECT_EQ(lx.token().value, std::string_view("A\0", 2));
    } else {
      EXPECT_EQ(lx.token().value, c.value) << c.text;
    }
    EXPECT_EQ(lx.token().legacy_octal, c.octal) << c.text;
  }
  // Three rejected forms: a bare line break in a string, `\x` with one hex digit, and a code point
  // one above the highest, 10FFFF.
  EXPECT_EQ(kinds("'abc\ndef'").back(), Tok::Error);
  EXPECT_EQ(kinds(R"('\x4')").back(), Tok::Error);
  EXPECT_EQ(kinds(R"('\u{110000}')").back(), Tok::Error);
}

TEST(LexerTokens, TemplatesKeepRawAndCookedText) {
  Arena arena;
  std::string code = "`a\\n${x}b\r\nc\\u{41}`";
  Lexer lx(code, 1, arena);
  lx.next();
  ASSERT_EQ(lx.type(), Tok::Template);
  // `aux` is the raw text and `value` the cooked one. This first piece ends at `${`, so it is not
  // the tail.
  EXPECT_EQ(lx.token().aux, "a\\n");
  EXPECT_EQ(lx.token().value, "a\n");
  EXPECT_FALSE(lx.token().template_tail);
  lx.next();
  EXPECT_EQ(lx.type(), Tok::Name);
  lx.next();
  ASSERT_EQ(lx.type(), Tok::RBrace);
  // The lexer reports the `}` as an ordinary brace. The caller, who knows that it closes a
  // substitution, must ask for the rescan that continues the template.
  lx.rescan_template();
  ASSERT_EQ(lx.type(), Tok::Template);
  EXPECT_EQ(lx.token().aux, "b\r\nc\\u{41}");
  EXPECT_EQ(lx.token().value, "b\ncA");  // CR LF becomes LF in the cooked value
  EXPECT_TRUE(lx.token().template_tail);

  Lexer bad("`\\unicode`", 1, arena);
  bad.next();
  ASSERT_EQ(bad.type(), Tok::Template);
  // A bad escape in a template sets a flag and is not an error token, because JavaScript allows it
  // in tagged templates. The raw text is still there.
  EXPECT_TRUE(bad.token().invalid_escape);
  EXPECT_EQ(bad.token().aux, "\\unicode");
}

TEST(LexerTokens, RegularExpressionsAreScannedOnRequest) {
  Arena arena;
  Lexer lx("/[/]\\//dgimsuy", 1, arena);
  lx.next();
  ASSERT_EQ(lx.type(), Tok::Slash);
  // A slash is first lexed as an operator, since only the caller knows whether an expression may
  // start here.
  lx.rescan_regex();
  ASSERT_EQ(lx.type(), Tok::Regex);
  // Neither the slash inside the class `[/]` nor the escaped one ends the pattern.
  EXPECT_EQ(lx.token().value, "[/]\\/");
  EXPECT_EQ(lx.token().aux, "dgimsuy");
  // In order: a repeated flag, an unknown flag, `u` together with `v`, a line break in the pattern
  // and an unclosed class.
  for (const char* bad : {"/a/gg", "/a/x", "/a/uv", "/a\n/", "/[/"}) {
    Lexer l2(bad, 1, arena);
    l2.next();
    l2.rescan_regex();
    EXPECT_EQ(l2.type(), Tok::Error) << bad;
  }
}

TEST(LexerTokens, IdentifiersWithUnicodeAndEscapes) {
  Arena arena;
  Lexer lx("café \\u0061b ℘x \\u{62}reak", 1, arena);
  lx.next();
  EXPECT_EQ(lx.token().value, "café");
  lx.next();
  EXPECT_EQ(lx.token().value, "ab");
  EXPECT_TRUE(lx.token().escaped);
  lx.next();
  EXPECT_EQ(lx.token().value, "℘x");  // U+2118 has Other_ID_Start
  lx.next();
  EXPECT_EQ(lx.token().value, "break");
  // An escaped keyword is still recognized as one; only `escaped` tells it from a plain `break`.
  EXPECT_EQ(lx.token().kw, Kw::Break);
  EXPECT_TRUE(lx.token().escaped);
  EXPECT_EQ(kinds("\\u0030abc").back(), Tok::Error);  // a digit cannot start a name
  // U+00A0 is white space and U+2028 a line terminator, so both separate names.
  EXPECT_EQ(kinds("a\u00A0b\u2028c"), (std::vector<Tok>{Tok::Name, Tok::Name, Tok::Name}));
}

TEST(LexerTokens, LineBreaksBeforeTokensAreRecorded) {
  Arena arena;
  Lexer lx("a /* x\n */ b // c\n c\u2029d", 1, arena);
  lx.next();
  EXPECT_FALSE(lx.token().nl_before);
  lx.next();
  EXPECT_TRUE(lx.token().nl_before);  // a multi-line comment counts as a line break
  lx.next();
  EXPECT_TRUE(lx.token().nl_before);
  lx.next();
  EXPECT_TRUE(lx.token().nl_before);  // U+2029
}

TEST(LexerComments, LeadingAndTrailingKeys) {
  Arena arena;
  //                0         1         2         3
  //                0123456789012345678901234567890123456
  std::string code = "// lead\na; /* trail */\n/* next */ b";
  Lexer lx(code, 1, arena);
  // Runs to the end first, so that every comment has been scanned before the flush.
  for (lx.next(); lx.type() != Tok::Eof; lx.next()) {
  }
  CommentStore store;
  lx.flush_comments(store);
  ASSERT_EQ(store.leading_count(), 2u);
  ASSERT_EQ(store.trailing_count(), 1u);
  // `// lead` leads `a` (offset 8); `/* trail */` trails `;` (ends at offset 10);
  // `/* next */` leads `b` (offset 34).
  auto lead_a = store.leading(1 + 8);
  ASSERT_EQ(lead_a.size(), 1u);
  EXPECT_EQ(lead_a[0].text, " lead");
  EXPECT_EQ(lead_a[0].kind, CommentKind::Line);
  auto trail = store.trailing(1 + 10);
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_EQ(trail[0].text, " trail ");
  // The span includes the comment delimiters, 11 bytes from offset 11 to 22, while the text leaves
  // them out.
  EXPECT_EQ(trail[0].span, (Span{1 + 11, 1 + 22}));
  auto lead_b = store.leading(1 + 34);
  ASSERT_EQ(lead_b.size(), 1u);
  EXPECT_EQ(lead_b[0].text, " next ");
}

TEST(LexerComments, RewindingDropsCommentsScannedSince) {
  Arena arena;
  Lexer lx("a /* one */ b /* two */ c", 1, arena);
  lx.next();
  Lexer::State s = lx.save();
  lx.next();
  lx.next();
  // The two calls above went past both comments, and the loop below scans them again. A total of 2
  // shows that the first pass left no duplicates.
  lx.restore(s);
  for (lx.next(); lx.type() != Tok::Eof; lx.next()) {
  }
  CommentStore store;
  lx.flush_comments(store);
  EXPECT_EQ(store.leading_count() + store.trailing_count(), 2u);
}

TEST(LexerTokens, ShebangAndHtmlComments) {
  Arena arena;
  Lexer lx("#!/usr/bin/env node\n<!-- html\nx\n--> tail\ny", 1, arena);
  // The shebang is known before the first `next`, and its text leaves out the `#!`.
  EXPECT_TRUE(lx.has_shebang());
  EXPECT_EQ(lx.shebang(), "/usr/bin/env node");
  lx.next();
  // `<!--`, and `-->` at the start of a line, each hide the rest of their line, so only x and y
  // remain.
  EXPECT_EQ(lx.token().value, "x");
  lx.next();
  EXPECT_EQ(lx.token().value, "y");
  EXPECT_TRUE(lx.seen_html_comment());
  LexerOptions module_options;
  module_options.html_comments = false;
  Lexer m("a <!-- b", 1, arena, module_options);
  m.next();
  m.next();
  // With the option off, `<!--` is no comment and its `<` is an ordinary operator.
  EXPECT_EQ(m.type(), Tok::Lt);
}

TEST(LexerTokens, JsxTextAndNames) {
  Arena arena;
  Lexer lx("<a-b c-d='x\"y'>text &amp; more{", 1, arena);
  lx.next();
  ASSERT_EQ(lx.type(), Tok::Lt);
  // The caller picks the scanning mode for each token. Inside a tag a hyphen belongs to the name,
  // so `a-b` is one token.
  lx.next_jsx_tag();
  EXPECT_EQ(lx.token().value, "a-b");
  lx.next_jsx_tag();
  EXPECT_EQ(lx.token().value, "c-d");
  lx.next_jsx_tag();
  EXPECT_EQ(lx.type(), Tok::Eq);
  lx.next_jsx_tag();
  ASSERT_EQ(lx.type(), Tok::Str);
  EXPECT_EQ(lx.token().value, "x\"y");
  lx.next_jsx_tag();
  EXPECT_EQ(lx.type(), Tok::Gt);
  lx.next_jsx_child();
  ASSERT_EQ(lx.type(), Tok::JSXText);
  // Child text runs up to the `{`, and the entity is kept as written.
  EXPECT_EQ(lx.token().value, "text &amp; more");
  lx.next_jsx_child();
  EXPECT_EQ(lx.type(), Tok::LBrace);
}

}  // namespace
}  // namespace varlo::js
