// The structure of `v`-flag character classes: set operations (`--`, `&&`), nested classes,
// string disjunctions (`\\q{...}`), properties of strings, and what a negated class may hold.
// The verdicts are V8's (`new RegExp(source, "v")` in Node).
#include <gtest/gtest.h>

#include <string>

#include "varlo/js/parser.h"

namespace varlo::js {
namespace {

// Takes a whole program, so a pattern has to come with its slashes and flags. Any parse error
// gives false; the caller cannot tell a bad class from another fault.
bool parses(const std::string& code) {
  AstContext cx;
  auto r = parse_program(code, 1, cx, ParseOptions::for_type(SourceType::Js));
  return r.has_value();
}

TEST(RegexClassSets, AgreeWithV8) {
  // Operands of `--` and `&&` are single items, so `[a-z--b]` fails and a range needs its own
  // brackets. The two operators mix only by nesting, as in `[a--[b&&c]]`. A negated class may hold
  // no string longer than one character: `[^\\q{a}]` is fine and `[^\\q{ab}]` is not. For a
  // difference only the left side counts, so `[^[a--\\q{ab}]]` passes; an intersection is barred
  // only if both sides may hold such strings.
  const struct {
    const char* source;
    bool valid;
  } cases[] = {
      {"[\\p{L}--\\p{Ll}]", true},
      {"[\\p{L}&&\\p{Ll}]", true},
      {"[[a-z]--[aeiou]]", true},
      {"[\\q{abc|d}]", true},
      {"[a-z--b]", false},
      {"[a&&&b]", false},
      {"[a--b&&c]", false},
      {"[&&a]", false},
      {"[a-z&&]", false},
      {"[(]", false},
      {"[a--]", false},
      {"[a&&b--c]", false},
      {"[[a]&&[b]]", true},
      {"[a&b]", true},
      {"[a!!b]", false},
      {"[a##b]", false},
      {"[-a]", false},
      {"[a-]", false},
      {"[\\p{RGI_Emoji}--\\q{x}]", true},
      {"[^\\p{RGI_Emoji}]", false},
      {"[^\\q{ab}]", false},
      {"[^\\q{a}]", true},
      {"[a-z&&[aeiou]]", false},
      {"[\\w--\\d]", true},
      {"[ab--c]", false},
      {"[a--bc]", false},
      {"[a--b--c]", true},
      {"[[a]--b--[c]]", true},
      {"[a&&b&&c]", true},
      {"[[ab]cd--e]", false},
      {"[a--[b&&c]]", true},
      {"[\\q{}]", true},
      {"[a-z[b]]", true},
      {"[[a]b]", true},
      {"[a[b]c]", true},
      {"[\\d-a]", false},
      {"[]", true},
      {"[^]", true},
      {"[[]]", true},
      {"[a||b]", false},
      {"[a$$b]", false},
      {"[a%%b]", false},
      {"[a**b]", false},
      {"[a++b]", false},
      {"[a,,b]", false},
      {"[a..b]", false},
      {"[a::b]", false},
      {"[a;;b]", false},
      {"[a<<b]", false},
      {"[a==b]", false},
      {"[a>>b]", false},
      {"[a??b]", false},
      {"[a@@b]", false},
      {"[a^^^b]", false},
      {"[a\\^\\^b]", true},
      {"[a\\--b]", true},
      {"[a\\&\\&b]", true},
      {"[a-\\-]", false},
      {"[{]", false},
      {"[}]", false},
      {"[|]", false},
      {"[/]", false},
      {"[)]", false},
      {"[\\-]", true},
      {"[\\q{a\\|b}]", true},
      {"[\\q{a|}]", true},
      // Properties of strings exist in `v` mode only, and never negated.
      {"\\p{RGI_Emoji}", true},
      {"\\P{RGI_Emoji}", false},
      {"[\\P{RGI_Emoji}]", false},
      {"\\p{Basic_Emoji}[^a]", true},
      {"[^[\\q{ab}]]", false},
      {"[^[a--\\q{ab}]]", true},
      {"[^[\\q{ab}--\\q{cd}]]", false},
      {"[^[\\q{ab}&&a]]", true},
      {"[^[a\\q{b}]]", true},
  };
  for (const auto& c : cases) {
    // The pattern `[]` becomes the program `/[]/v;`. The source is printed on failure because one
    // loop covers the whole table.
    EXPECT_EQ(parses(std::string("/").append(c.source).append("/v;")), c.valid) << c.source;
  }
  // Without `v`, a property of strings is unknown.
  EXPECT_FALSE(parses("/\\p{RGI_Emoji}/u;"));
}

// A parser that called itself for each nested class would need 200000 stack frames here and could
// overflow the stack, so class nesting has to be tracked in a structure on the heap.
TEST(RegexClassSets, DeepNestingIsNoRecursion) {
  const std::size_t depth = 200000;
  std::string source("/");
  source.append(depth, '[').append("a").append(depth, ']').append("/v;");
  EXPECT_TRUE(parses(source));
  std::string open("/");
  open.append(depth, '[').append("/v;");
  // With no `]` the final slash still stands inside a class and does not end the literal. The deep
  // input must end in an ordinary error as well.
  EXPECT_FALSE(parses(open));
}

}  // namespace
}  // namespace varlo::js
