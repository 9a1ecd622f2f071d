/*
 * Checks how diagnostics become text: which theme the terminal facts select, and the exact report
 * a theme prints around a quoted piece of source. The report tests build a Fixture that registers
 * one source text, find spans by searching that text for a substring, and compare the whole
 * rendered string with a golden. Line numbers, columns, padding and mark positions are therefore
 * pinned exactly, and a change of layout has to be made in the goldens as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varlo/js/diagnostics.h"
#include "varlo/js/report_renderer.h"

namespace varlo::js {
namespace {

struct Fixture {
  // Must stay above `file`: members are initialised in declaration order, and the initialiser of
  // `file` calls reg.add.
  SourceRegistry reg;
  const SourceFile* file;
  explicit Fixture(std::string text, std::string name = "/p/src/app.js")
      : file(*reg.add(std::move(name), SourceNameKind::RealPath, std::move(text))) {}
  Span span_of(std::string_view needle, std::size_t from = 0) const {
    const std::size_t at = file->text().find(needle, from);
    return Span{file->pos_at(static_cast<std::uint32_t>(at)),
                file->pos_at(static_cast<std::uint32_t>(at + needle.size()))};
  }
};

// Either stream not being a terminal gives Ascii, whatever no_color holds. With two terminals, an
// unset no_color or "0" keeps colour, while "1" and also "false" drop to plain Unicode.
TEST(DiagnosticsTheme, ChosenFromTerminalFactsAndNoColor) {
  struct Case {
    bool out_tty, err_tty;
    std::optional<std::string> no_color;
    ReportTheme theme;
  } cases[] = {
      {false, true, std::nullopt, ReportTheme::Ascii},
      {true, false, std::nullopt, ReportTheme::Ascii},
      {false, false, "1", ReportTheme::Ascii},
      {true, true, std::nullopt, ReportTheme::UnicodeColor},
      {true, true, "0", ReportTheme::UnicodeColor},
      {true, true, "1", ReportTheme::Unicode},
      {true, true, "", ReportTheme::Unicode},
      {true, true, "false", ReportTheme::Unicode},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_theme(TerminalFacts{c.out_tty, c.err_tty, c.no_color}), c.theme)
        << c.out_tty << c.err_tty << c.no_color.value_or("<unset>");
  }
}

const char* const SOURCE =
    "import { a } from \"m\" with { type: \"macro\" };\n"
    "const x = 1;\n"
    "a(b);\n"
    "done();\n";

std::string render(ReportTheme theme, const Diagnostic& d, const Fixture& f) {
  return ReportRenderer(theme).render(d, f.reg);
}

// Colour escapes written readably in goldens.
std::string esc(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 5, "<ESC>") == 0) {
      out.push_back('\x1b');
      // Together with the loop's own ++i this steps over the five characters of the marker.
      i += 4;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

TEST(DiagnosticsReport, OneSpanInEachTheme) {
  Fixture f(SOURCE);
  const Diagnostic d =
      Diagnostic::error("Could not statically evaluate macro argument", f.span_of("b"));
  EXPECT_EQ(render(ReportTheme::Ascii, d, f), R"(  x Could not statically evaluate macro argument
   ,-[/p/src/app.js:3:3]
 2 | const x = 1;
 3 | a(b);
   :   ^
 4 | done();
   `----
)");
  EXPECT_EQ(render(ReportTheme::Unicode, d, f),
            "  \u00d7 Could not statically evaluate macro argument\n"
            "   \u256d\u2500[/p/src/app.js:3:3]\n"
            " 2 \u2502 const x = 1;\n"
            " 3 \u2502 a(b);\n"
            "   \u00b7   \u2500\n"
            " 4 \u2502 done();\n"
            "   \u2570\u2500\u2500\u2500\u2500\n");
  EXPECT_EQ(render(ReportTheme::UnicodeColor, d, f),
            esc("  <ESC>[1;31m\u00d7<ESC>[0m Could not statically evaluate macro argument\n"
                "   <ESC>[2m\u256d\u2500[<ESC>[0m<ESC>[1;36m/p/src/app.js:3:3<ESC>[0m<ESC>[2m]"
                "<ESC>[0m\n"
                " <ESC>[2m2 \u2502<ESC>[0m const x = 1;\n"
                " <ESC>[2m3 \u2502<ESC>[0m a(b);\n"
                "   <ESC>[2m\u00b7<ESC>[0m <ESC>[1;31m  \u2500<ESC>[0m\n"
                " <ESC>[2m4 \u2502<ESC>[0m done();\n"
                "   <ESC>[2m\u2570\u2500\u2500\u2500\u2500<ESC>[0m\n"));
}

// Labels are pushed in a different order from the one printed: those on one line come out
// rightmost first, so their stems do not cross. A stem hangs from start + (length - 1) / 2 of its
// label: "m" in columns 19 to 21 gives 20, `type` in 30 to 33 gives 31. Further message lines are
// indented under the first.
TEST(DiagnosticsReport, LabelsAndMultiLineMessage) {
  Fixture f(SOURCE);
  Diagnostic d =
      Diagnostic::error("Error loading macro: Cannot find module 'm'\nRequire stack:\n- /p/x.js",
                        f.span_of("import { a } from \"m\" with { type: \"macro\" };"));
  d.labels.push_back({f.span_of("a(b)"), "called here"});
  d.labels.push_back({f.span_of("\"m\""), "this module"});
  d.labels.push_back({f.span_of("type"), "attribute"});
  EXPECT_EQ(render(ReportTheme::Ascii, d, f), R"(  x Error loading macro: Cannot find module 'm'
    Require stack:
    - /p/x.js
   ,-[/p/src/app.js:1:1]
 1 | import { a } from "m" with { type: "macro" };
   : ^^^^^^^^^^^^^^^^^^^|^^^^^^^^^^|^^^^^^^^^^^^^^
   :                    |          `-- attribute
   :                    `-- this module
 2 | const x = 1;
 3 | a(b);
   : ^|^^
   :  `-- called here
 4 | done();
   `----
)");
  EXPECT_EQ(render(ReportTheme::Unicode, d, f),
            "  \u00d7 Error loading macro: Cannot find module 'm'\n"
            "    Require stack:\n"
            "    - /p/x.js\n"
            "   \u256d\u2500[/p/src/app.js:1:1]\n"
            " 1 \u2502 import { a } from \"m\" with { type: \"macro\" };\n"
            "   \u00b7 \u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
            "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u252c\u2500\u2500\u2500\u2500\u2500\u2500"
            "\u2500\u2500\u2500\u2500\u252c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
            "\u2500\u2500\u2500\u2500\u2500\n"
            "   \u00b7                    \u2502          \u2570\u2500\u2500 attribute\n"
            "   \u00b7                    \u2570\u2500\u2500 this module\n"
            " 2 \u2502 const x = 1;\n"
            " 3 \u2502 a(b);\n"
            "   \u00b7 \u2500\u252c\u2500\u2500\n"
            "   \u00b7  \u2570\u2500\u2500 called here\n"
            " 4 \u2502 done();\n"
            "   \u2570\u2500\u2500\u2500\u2500\n");
}

TEST(DiagnosticsReport, SpanOverManyLinesQuotesItsEnds) {
  Fixture f("let s = `\n  ${\n    x\n  }\n  y\n  z\n  w\n`;\nnext();\n");
  const Diagnostic d = Diagnostic::error("Could not statically evaluate macro argument",
                                         Span{f.span_of("`").start, f.span_of("`;").end});
  EXPECT_EQ(render(ReportTheme::Ascii, d, f), R"(  x Could not statically evaluate macro argument
   ,-[/p/src/app.js:1:9]
 1 | let s = `
   :         ^
 2 |   ${
   :   ^^
 3 |     x
   :     ^
   ...
 7 |   w
   :   ^
 8 | `;
   : ^^
 9 | next();
   `----
)");
}

TEST(DiagnosticsReport, TabsAndWideCharactersKeepMarksAligned) {
  // The header column counts characters, so q is at 18 although earlier characters take two or
  // three bytes. The mark counts display cells: the tab fills four and the two wide characters two
  // each, which puts q in cell 23.
  Fixture f("\tconst \xE6\xBC\xA2\xE5\xAD\x97 = m(\xC3\xA9, q);", "w.ts");
  const Diagnostic d =
      Diagnostic::error("Could not statically evaluate macro argument", f.span_of("q"));
  EXPECT_EQ(render(ReportTheme::Ascii, d, f),
            "  x Could not statically evaluate macro argument\n"
            "   ,-[w.ts:1:18]\n"
            " 1 |     const \xE6\xBC\xA2\xE5\xAD\x97 = m(\xC3\xA9, q);\n"
            "   :                       ^\n"
            "   `----\n");
}

TEST(DiagnosticsReport, EndOfTextNoPositionAndLongLines) {
  Fixture f("a(b");
  // An empty span at the end of the text still gets one mark, just after the last character:
  // column 4 of a three-character line.
  EXPECT_EQ(
      render(ReportTheme::Ascii,
             Diagnostic::error("Expected ')', got '<eof>'", Span{f.file->end(), f.file->end()}), f),
      R"(  x Expected ')', got '<eof>'
   ,-[/p/src/app.js:1:4]
 1 | a(b
   :    ^
   `----
)");
  // A default Span quotes no line, so the header has no line and column, and the gutter is one
  // cell narrower.
  EXPECT_EQ(render(ReportTheme::Ascii, Diagnostic::error("no position", Span{}), f),
            "  x no position\n  ,-[/p/src/app.js]\n  `----\n");

  std::string text;
  // The ten one-digit calls take 5 characters and the other ninety take 6, so 50 + 540 = 590
  // precede `m(zz)` and zz starts at column 593. The quoted line is cut on both sides, and the
  // mark must follow the cut.
  for (int i = 0; i < 100; ++i) text += "f(" + std::to_string(i) + ");";
  text += "m(zz);";
  for (int i = 0; i < 100; ++i) text += "g(" + std::to_string(i) + ");";
  Fixture big(text, "bundle.min.js");
  const std::string out = render(
      ReportTheme::Ascii,
      Diagnostic::error("Could not statically evaluate macro argument", big.span_of("zz")), big);
  EXPECT_EQ(out, R"(  x Could not statically evaluate macro argument
   ,-[bundle.min.js:1:593]
 1 | ...90);f(91);f(92);f(93);f(94);f(95);f(96);f(97);f(98);f(99);m(zz);g(0);g(1);g(2);g(3);g(4);g(5);g(6);g(7);g(8);g(9);g(10);g(...
   :                                                                ^^
   `----
)");
}

TEST(DiagnosticsReport, ReportsConcatenateWithNothingBetween) {
  Fixture f(SOURCE);
  const std::vector<Diagnostic> list = {
      Diagnostic::error("Error evaluating macro: boom", f.span_of("a(b)")),
      Diagnostic::error("Could not statically evaluate macro argument", f.span_of("x")),
  };
  const ReportRenderer r(ReportTheme::Ascii);
  EXPECT_EQ(r.render_all(list, f.reg), r.render(list[0], f.reg) + r.render(list[1], f.reg));
  EXPECT_EQ(r.render_all({}, f.reg), "");
}

TEST(DiagnosticsReport, MacroExpansionSourceIsNamed) {
  Fixture f(SOURCE);
  auto mac = *f.reg.add_macro_expansion("m() {}");
  // pos_at takes an offset from zero while the report counts columns from one, so offset 4 is
  // printed as column 5.
  const Diagnostic d =
      Diagnostic::error("Expected '=>', got '{'", Span{mac->pos_at(4), mac->pos_at(5)});
  EXPECT_EQ(render(ReportTheme::Ascii, d, f), R"(  x Expected '=>', got '{'
   ,-[<macro expansion>:1:5]
 1 | m() {}
   :     ^
   `----
)");
}

}  // namespace
}  // namespace varlo::js
