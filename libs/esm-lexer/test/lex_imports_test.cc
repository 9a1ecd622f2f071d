/*
 * Feeds short JavaScript sources to lex_imports and checks the records or the error that come
 * back. Most tests are tables: each source is flattened by summarize into one line of text per
 * record, and the whole list is compared in order, so a missing, extra or reordered record fails.
 * Offsets, statement ranges, nesting limits and arena behaviour do not show in those lines, so
 * separate tests read the records directly. The remaining tests lex truncated inputs from exactly
 * sized heap blocks and keep many result lists alive in one arena.
 */
#include "varlo/esm_lexer/lex_imports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "varlo/esm_lexer/specifier_text.h"

namespace varlo::esm_lexer {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One line per record: kind letter, "?" when not safe, then the specifier text.
// S = Static, M = Meta, C = Call, R = bare require. A failure is "error@<offset>".
std::vector<std::string> summarize(std::string_view source) {
  // The arena must outlive the loop below, because the records are reached through a span. Only
  // the finished strings leave the function, so each call can use an arena of its own.
  ImportArena arena;
  auto result = lex_imports(source, arena);
  // A failure gives exactly one line and no records, so a table row tells it apart from an empty
  // list, which means the pass succeeded and found nothing.
  if (!result) return {"error@" + std::to_string(result.error().offset)};
  std::vector<std::string> out;
  std::string scratch;
  for (const LexedImport& r : *result) {
    std::string line;
    switch (r.kind) {
      case ImportKind::Static:
        line = "S";
        break;
      case ImportKind::Meta:
        line = "M";
        break;
      case ImportKind::Call:
        line = r.is_bare_require() ? "R" : "C";
        break;
    }
    if (!r.safe) line += "?";
    line += ":";
    // The text is copied into the line at once, before the next record is given the same scratch
    // string. A bare require adds nothing here, which gives the line "R?:".
    line += specifier_text(r, source, scratch);
    out.push_back(line);
  }
  return out;
}

// One table row: a source and the lines summarize must return for it, in source order. An empty
// list still demands success.
struct Case {
  const char* source;
  std::vector<std::string> expected;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the source is
// printed because the rows have no names.
void check_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_THAT(summarize(c.source), ElementsAreArray(c.expected)) << "source: " << c.source;
  }
}

// Also covers near misses: `exports`, `imports` and `importScripts` must not be read as the
// keywords they begin with, and a local `export { a, b, }` has no specifier to record. The last
// two rows start with a UTF-8 byte order mark, after which a statement or a regular expression
// must still be recognised as at offset 0.
TEST(LexImportsStatements, StaticImportsAndReExports) {
  check_table({
      {"import x from './a.js'", {"S:./a.js"}},
      {"import './b.css'", {"S:./b.css"}},
      {"import'./b.css'", {"S:./b.css"}},
      {"import * as ns from \"./ns\"", {"S:./ns"}},
      {"import*as ns from'./ns'", {"S:./ns"}},
      {"import def, { a as b, 'c' as d } from './m'", {"S:./m"}},
      {"import { a, b, } from './m';\nimport { c } from './n'", {"S:./m", "S:./n"}},
      {"import {a}from'x'", {"S:x"}},
      {"import { '}' as brace } from 'q'", {"S:q"}},
      {"import { a /* } */ } from 'q'", {"S:q"}},
      {"export * from './c'", {"S:./c"}},
      {"export * as ns from './c'", {"S:./c"}},
      {"export { x as y } from './d'", {"S:./d"}},
      {"export { x as \"string name\", default } from './d'", {"S:./d"}},
      {"export{a}from'b'", {"S:b"}},
      {"export { a, b, }", {}},
      {"export {}", {}},
      {"export default function () {}", {}},
      {"export async function f() {}\nexport class C {}\nexport const a = 1", {}},
      {"exports.x = require('./y')", {"C:./y"}},
      {"module.exports = { export: 1 }", {}},
      {"imports = 1; importScripts('x')", {}},
      {"\xEF\xBB\xBFimport x from './after-bom'", {"S:./after-bom"}},
      {"\xEF\xBB\xBF/import('y')/", {}},
  });
}

// Offsets count bytes and ends are exclusive. Here the opening quote is at 14, so the specifier is
// 15 to 21 without its quotes, the attributes start at the brace at 30, and the statement ends at
// 44, just before the semicolon.
TEST(LexImportsStatements, PositionsOfAStaticImport) {
  const std::string_view source = "import x from './a.js' assert { type: 'js' };";
  ImportArena arena;
  auto result = lex_imports(source, arena);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 1u);
  const LexedImport& r = (*result)[0];
  EXPECT_EQ(r.kind, ImportKind::Static);
  EXPECT_TRUE(r.safe);
  EXPECT_EQ(source.substr(r.start, r.end - r.start), "./a.js");
  EXPECT_EQ(r.statement_start, 0u);
  EXPECT_EQ(source.substr(r.assert_start, r.statement_end - r.assert_start), "{ type: 'js' }");
  EXPECT_EQ(r.call_paren, kNoPosition);
}

// A well-formed attribute clause extends the statement to its closing brace. A malformed one is
// not an error: the statement then ends after the specifier's closing quote, at 17 for `import a
// from 'a'`, and has_assert() is false.
TEST(LexImportsStatements, ImportAttributes) {
  struct AttrCase {
    const char* source;
    const char* statement;  // expected statement text
    bool has_assert;
  };
  const AttrCase cases[] = {
      {"import a from './a.json' with { type: 'json' }",
       "import a from './a.json' with { type: 'json' }", true},
      {"import a from 'a' assert {type:\"json\",}", "import a from 'a' assert {type:\"json\",}",
       true},
      {"import a from 'a' assert { 'type': 'json', x: 'y' }",
       "import a from 'a' assert { 'type': 'json', x: 'y' }", true},
      {"import a from 'a' assert {}", "import a from 'a' assert {}", true},
      // malformed clauses are ignored
      {"import a from 'a' assert { type: json }", "import a from 'a'", false},
      {"import a from 'a'\nassert({ type: 'json' })", "import a from 'a'", false},
      {"export * from 'a' with { type: 'json' }", "export * from 'a' with { type: 'json' }", true},
  };
  for (const AttrCase& c : cases) {
    const std::string_view source = c.source;
    ImportArena arena;
    auto result = lex_imports(source, arena);
    ASSERT_TRUE(result) << c.source;
    ASSERT_EQ(result->size(), 1u) << c.source;
    const LexedImport& r = (*result)[0];
    EXPECT_EQ(source.substr(r.statement_start, r.statement_end - r.statement_start), c.statement);
    EXPECT_EQ(r.has_assert(), c.has_assert) << c.source;
  }
}

// Static forms inside any bracket give no record and no error, while import() and require() calls
// are recorded at every depth.
TEST(LexImportsStatements, StaticImportsOnlyAtTopLevel) {
  check_table({
      {"function f() { import x from 'no' }", {}},
      {"{ import 'no' }", {}},
      {"if (a) { export * from 'no' }", {}},
      {"function f() { return import('yes') }", {"C:yes"}},
      {"function f() { if (x) { require('yes') } }", {"C:yes"}},
  });
}

// A call is safe only when its first argument is a single plain literal; a second argument does
// not change that, but a substitution or an operator does. An unsafe line shows the raw source of
// the argument. Nested calls are listed outermost first, in the order they open. Names that merely
// contain `require`, including one continued by a non-ASCII letter, and property accesses such as
// `x.require` must give nothing.
TEST(LexImportsCalls, DynamicImportAndRequire) {
  check_table({
      {"const m = import('./e.js')", {"C:./e.js"}},
      {"import(\"./e.js\")", {"C:./e.js"}},
      {"import ( './e.js' )", {"C:./e.js"}},
      {"import(`./f.js`)", {"C:./f.js"}},
      {"import(`./g/${name}.js`)", {"C?:`./g/${name}.js`"}},
      {"import('./h/' + n)", {"C?:'./h/' + n"}},
      {"import(name)", {"C?:name"}},
      {"import(cond ? a : b)", {"C?:cond ? a : b"}},
      {"import(f(a, (b)))", {"C?:f(a, (b))"}},
      {"import(\n  /* why */ './x'\n)", {"C:./x"}},
      {"import('./x', { with: { type: 'json' } })", {"C:./x"}},
      {"import(import('./inner'))", {"C?:import('./inner')", "C:./inner"}},
      {"require('./i')", {"C:./i"}},
      {"require(`./i`)", {"C:./i"}},
      {"const { a } = require('./i').x", {"C:./i"}},
      {"require.resolve('./j')", {}},
      {"const o = { require: 1 }", {}},
      {"const r = require;", {"R?:"}},
      {"typeof require === 'function'", {"R?:"}},
      {"module.exports = require", {"R?:"}},
      {"requireFoo('./k'); required(); require_('x'); require$('y'); requireé('z')", {}},
      {"x.import('./l')", {}},
      {"x. import('./l')", {}},
      {"x.require('./l')", {}},
      {"import.meta.url", {"M?:import.meta"}},
      {"const u = import . meta . url", {"M?:import . meta"}},
      {"function f() { return import.meta }", {"M?:import.meta"}},
  });
}

// Unlike a static import, a call's range includes the quotes: the parenthesis is at 10, the
// literal runs from 12 to 20, and the statement ends at 29, after the closing parenthesis.
TEST(LexImportsCalls, CallPositions) {
  const std::string_view source = "a = import( './e.js' , opts ) + 1";
  ImportArena arena;
  auto result = lex_imports(source, arena);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 1u);
  const LexedImport& r = (*result)[0];
  EXPECT_EQ(r.kind, ImportKind::Call);
  EXPECT_TRUE(r.safe);
  EXPECT_EQ(r.statement_start, 4u);
  EXPECT_EQ(r.call_paren, 10u);
  EXPECT_EQ(source.substr(r.start, r.end - r.start), "'./e.js'");
  EXPECT_EQ(source.substr(r.assert_start, 4), "opts");
  EXPECT_EQ(source.substr(r.statement_start, r.statement_end - r.statement_start),
            "import( './e.js' , opts )");

  // A computed argument runs up to the closing parenthesis, so its trailing space belongs to the
  // range: 7 to 18 in a source of 19 bytes.
  const std::string_view unsafe = "import('./h/' + n )";
  // The arena is deliberately not reset here, since the last check reads the first list again
  // after this pass.
  auto second = lex_imports(unsafe, arena);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->size(), 1u);
  EXPECT_FALSE((*second)[0].safe);
  EXPECT_EQ(unsafe.substr((*second)[0].start, (*second)[0].end - (*second)[0].start),
            "'./h/' + n ");
  EXPECT_EQ((*second)[0].statement_end, unsafe.size());
  // The first list is untouched by the second pass on the same arena.
  EXPECT_EQ(source.substr((*result)[0].start, (*result)[0].end - (*result)[0].start), "'./e.js'");
}

// A bare require has no argument to point at. Its statement_start still gives the name, at 10,
// while start is 18, the size of the source.
TEST(LexImportsCalls, BareRequirePositions) {
  const std::string_view source = "const r = require;";
  ImportArena arena;
  auto result = lex_imports(source, arena);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 1u);
  const LexedImport& r = (*result)[0];
  EXPECT_EQ(r.statement_start, 10u);
  EXPECT_EQ(r.start, source.size());  // just after the `;` that follows the name
  EXPECT_TRUE(r.is_bare_require());
  EXPECT_FALSE(r.safe);
}

// A parenthesised list followed by a brace is a method definition, not a call, so its record must
// be gone from the result while a real call beside it stays.
TEST(LexImportsCalls, ImportAsMethodName) {
  check_table({
      {"class A { import(a) { return a } }", {}},
      {"const o = { import(a) { }, b: import('./real') }", {"C:./real"}},
      {"class A { require(a) { } }", {}},
      {"class A { import() {} }", {}},
      // only the most recent record can be taken back
      {"import('./a'); class A { import(x) {} }", {"C:./a"}},
  });
}

// The import hidden behind the slash reveals the decision. Read as a regular expression,
// `/import('y')/` swallows the call and the list is empty; read as a division, the call is found.
// In `f(a) / import('x')` a wrong choice would instead run to the end as an unterminated
// expression. A line break does not restart the decision: after `a = b` the slash on the next line
// still divides, so `y` is reported.
TEST(LexImportsSlashes, RegexVersusDivision) {
  check_table({
      {"a = b / c / d; import('x')", {"C:x"}},
      {"x = /import('y')/", {}},
      {"x = /[/]import('y')/", {}},
      {"x = /\\/import('y')/", {}},
      {"function f() { return /import('y')/ }", {}},
      {"if (a) /import('y')/.test(s)", {}},
      {"while (a) /import('y')/.test(s)", {}},
      {"f(a) / import('x')", {"C:x"}},
      {"a++ / import('x')", {"C:x"}},
      {"a-- / import('x')", {"C:x"}},
      {"a + /import('y')/", {}},
      {"1. / import('x')", {"C:x"}},
      {"a[0] / import('x')", {"C:x"}},
      {"x = {} / import('x')", {"C:x"}},
      {"function f() {} /import('y')/", {}},
      {"try {} catch (e) {} /import('y')/", {}},
      {"if (a) {} else {} /import('y')/", {}},
      {"const f = () => {} /import('y')/", {}},
      {"class A {} /import('y')/", {}},
      {"{} /import('y')/", {}},
      {"{}/=import('y')/", {}},
      {"typeof /import('y')/", {}},
      {"x = a in /import('y')/", {}},
      {"yield /import('y')/", {}},
      {"x.return / import('x')", {"C:x"}},
      {"x = y / 2 / import('x')", {"C:x"}},
      {"/import('y')/ / import('x')", {"C:x"}},
      {"/import('y')/g.test(s); import('x')", {"C:x"}},
      {"a = b\n/import('y')/g", {"C:y"}},
      {"`${a}` / import('x')", {"C:x"}},
      {"'s' / import('x')", {"C:x"}},
      {"x = a ? /import('y')/ : /b/", {}},
  });
}

// Text in strings, comments and template chunks is skipped, but code inside `${ }` is lexed, at
// any nesting. A brace inside a string must not close the substitution, and `\${` must not open
// one. An unterminated block comment is accepted, unlike an unterminated string.
TEST(LexImportsStrings, StringsTemplatesAndComments) {
  check_table({
      {"'it\\'s import(\"x\")'", {}},
      {"\"a\\\"b\"; import('x')", {"C:x"}},
      {"// import('x')\nimport('y')", {"C:y"}},
      {"/* import('x') */ import('y')", {"C:y"}},
      {"/* unterminated import('x')", {}},
      {"`import('x')`", {}},
      {"`${import('x')}`", {"C:x"}},
      {"`a${ `b${ import('x') }c` }d${ {a: 1}.a }`", {"C:x"}},
      {"`${ '}' }` + import('x')", {"C:x"}},
      {"`\\${import('x')}`", {}},
      {"`a\nb` + import('x')", {"C:x"}},
      {"'a\\\r\nb' + import('x')", {"C:x"}},
  });
}

// A malformed escape leaves the whole specifier as its raw text, as with `\x4` or a code point
// above 10FFFF. The surrogate pair D83D DE00 must join into the single character U+1F600. The
// octal row needs an explicit length of 6, because its expected text contains two zero bytes.
TEST(LexImportsStrings, SpecifierUnescaping) {
  check_table({
      {"import a from '\\u0041'", {"S:A"}},
      {"import a from '\\x41\\u{1F600}\\n'", {"S:A\xF0\x9F\x98\x80\n"}},
      {"import a from '\\uD83D\\uDE00'", {"S:\xF0\x9F\x98\x80"}},
      {"import a from '\\101\\0\\08'",
       {std::string("S:A\0\0"
                    "8",
                    6)}},
      {"import a from '\\x4'", {"S:\\x4"}},
      {"import a from '\\u{110000}'", {"S:\\u{110000}"}},
      {"import a from '\\8'", {"S:\\8"}},
      {"import a from 'a\\\nb'", {"S:ab"}},
      {"import a from '\\q\\'\\\\'", {"S:q'\\"}},
      {"import('\\x2e/x')", {"C:./x"}},
      {"import(`\\u002e/y`)", {"C:./y"}},
  });
}

// Where the offset points depends on the error: an unexpected word or character is reported at
// itself, so `form` gives 13; an unterminated string at the line break or the end of input; and an
// unclosed `f(` at 0, not at the end.
TEST(LexImportsFailures, SyntaxErrorsAndOffsets) {
  check_table({
      {"", {}},
      {"f(", {"error@0"}},
      {"import('x'", {"error@0"}},
      {"import(a", {"error@0"}},
      {"{", {"error@0"}},
      {"a)", {"error@1"}},
      {"}", {"error@0"}},
      {"'abc", {"error@4"}},
      {"\"ab\ncd\"", {"error@3"}},
      {"`abc", {"error@4"}},
      {"`${a`", {"error@5"}},
      {"x = /abc", {"error@8"}},
      {"x = /ab\nc/", {"error@7"}},
      {"import { a } form 'x'", {"error@13"}},
      {"import { a } from x", {"error@18"}},
      {"import x", {"error@8"}},
      {"export { a b }", {"error@11"}},
      {"export { a, ( }", {"error@12"}},
      {"export * as , from 'x'", {"error@12"}},
      {"export { a } from x", {"error@18"}},
      {"'\\", {"error@2"}},
      {"`${(}` )", {"error@8"}},
  });
}

// Reserves the full size first, so the long inputs of the limit tests are built without regrowing.
std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(LexImportsFailures, NestingLimits) {
  // Exactly at the limits is fine.
  EXPECT_THAT(summarize(repeated("(", kMaxTokenDepth) + repeated(")", kMaxTokenDepth)), IsEmpty());
  // Each nested call adds one record, so success yields kMaxOpenCalls lines, whereas a failure
  // would yield a single error line.
  const std::string calls =
      repeated("import(", kMaxOpenCalls) + "'x'" + repeated(")", kMaxOpenCalls);
  EXPECT_EQ(summarize(calls).size(), kMaxOpenCalls);

  // One more fails at the bracket that does not fit, for every kind of bracket.
  const std::vector<std::string> too_deep = {
      repeated("(", kMaxTokenDepth + 1),
      repeated("{", kMaxTokenDepth + 1),
      repeated("[", kMaxTokenDepth) + repeated("`${", 1),
      repeated("`${", kMaxTokenDepth / 2) + "`",
  };
  {
    ImportArena arena;
    auto r = lex_imports(too_deep[0], arena);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, LexErrorKind::TooDeep);
    // The brackets that fit occupy offsets 0 to kMaxTokenDepth - 1, so the first one too many sits
    // exactly at kMaxTokenDepth.
    EXPECT_EQ(r.error().offset, kMaxTokenDepth);
  }
  {
    ImportArena arena;
    auto r = lex_imports(too_deep[1], arena);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, LexErrorKind::TooDeep);
  }
  {
    ImportArena arena;
    // Half the limit is enough here because a template and its substitution each take a level; the
    // final backtick is the one that no longer fits.
    auto r = lex_imports(too_deep[3], arena);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, LexErrorKind::TooDeep);
  }
  {
    ImportArena arena;
    auto r = lex_imports(repeated("import(", kMaxOpenCalls + 1), arena);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, LexErrorKind::TooManyCalls);
    // `import(` is 7 bytes with its parenthesis at index 6. With a limit of 2, the parentheses
    // would be at 6, 13 and 20, and the third fails at 2 * 7 + 6 = 20.
    EXPECT_EQ(r.error().offset, kMaxOpenCalls * 7 + 6);
    EXPECT_EQ(arena.record_count(), 0u);  // a failed pass leaves nothing in the arena
  }
}

// Each input is copied into a heap block of exactly its size, so a read past the end is
// reported by AddressSanitizer.
TEST(LexImportsFailures, NoReadPastTheEnd) {
  // The inputs stop inside keywords, clauses, literals, comments and multi-byte characters, the
  // places where looking ahead one byte too far is easiest.
  const char* inputs[] = {
      "i",
      "im",
      "impor",
      "import",
      "import ",
      "import.",
      "import.met",
      "import(",
      "import('",
      "import(`",
      "import(`${",
      "import {",
      "import { a }",
      "import { a } from",
      "import 'a' ",
      "import 'a' assert",
      "import 'a' assert {",
      "import 'a' assert { a",
      "import 'a' assert { a:",
      "export",
      "export ",
      "export *",
      "export * as",
      "export {",
      "export { a as",
      "export { a } from",
      "r",
      "requir",
      "require",
      "require ",
      "require\xC3",
      "require\xE2\x80",
      "c",
      "class",
      "class ",
      "/",
      "a /",
      "a / b /",
      "/[",
      "/\\",
      "'\\",
      "`\\",
      "/*",
      "/* *",
      "//",
      "x.",
      "e",
      "return",
      "return /",
      "break a /",
      "${",
      "}",
      ")",
      "\xA0",
      "import\xA0'x'",
  };
  for (const char* text : inputs) {
    const std::size_t size = std::char_traits<char>::length(text);
    auto block = std::make_unique<char[]>(size == 0 ? 1 : size);
    // No terminating zero is copied, so the byte after the view is already outside the block.
    std::copy(text, text + size, block.get());
    ImportArena arena;
    auto result = lex_imports(std::string_view(block.get(), size), arena);
    // Either outcome is accepted, as only the memory accesses matter; the specifier text is read
    // too because it goes back to the same bytes.
    if (result) {
      std::string scratch;
      for (const LexedImport& r : *result) {
        (void)specifier_text(r, std::string_view(block.get(), size), scratch);
      }
    }
  }
}

TEST(LexImportsArena, ListsStayValidAcrossPasses) {
  ImportArena arena;
  std::vector<std::string> sources;
  std::vector<std::span<const LexedImport>> lists;
  for (int i = 0; i < 50; ++i) {
    std::string source;
    // Source i holds i + 1 imports, so every list has a different length and every specifier names
    // its own list and position.
    for (int j = 0; j <= i; ++j)
      source += "import('./f" + std::to_string(i) + "_" + std::to_string(j) + "');\n";
    sources.push_back(source);
  }
  // All passes finish before any list is checked, so a later pass that moved or overwrote earlier
  // records would be noticed.
  for (const std::string& s : sources) {
    auto r = lex_imports(s, arena);
    ASSERT_TRUE(r);
    lists.push_back(*r);
  }
  std::string scratch;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    ASSERT_EQ(lists[i].size(), i + 1);
    for (std::size_t j = 0; j <= i; ++j) {
      EXPECT_EQ(specifier_text(lists[i][j], sources[i], scratch),
                "./f" + std::to_string(i) + "_" + std::to_string(j));
    }
  }
  // The arena keeps the records of every pass since the last reset: 1 + 2 + ... + 50 = 1275.
  EXPECT_EQ(arena.record_count(), 50u * 51u / 2u);
  arena.reset();
  EXPECT_EQ(arena.record_count(), 0u);
  auto again = lex_imports("import 'x'", arena);
  ASSERT_TRUE(again);
  EXPECT_THAT(summarize("import 'x'"), ElementsAre("S:x"));
}

}  // namespace
}  // namespace varlo::esm_lexer
