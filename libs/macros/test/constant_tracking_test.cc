/*
 * Runs small programs through the macro test fixture and compares what an argument of `m(...)`
 * evaluates to with an expected value or error position. The programs show a walk in source order:
 * a `const` declaration records a value, and a later write or ordinary call can replace it with an
 * error that points at the culprit. Later uses of the constant then report that place. The last
 * test drives the table behind this directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "macro_test_support.h"

namespace varlo::macros {
namespace {

using testing::error_at;
using testing::Fixture;

struct Case {
  const char* program;
  const char* expected;         // rendered value of the last m(...) argument, or "" with `blame`
  const char* blame = nullptr;  // the text blamed: first occurrence of `blame`...
  std::size_t delta = 0;        // ...plus this many bytes...
  std::size_t length = 0;       // ...for this many bytes (0: the rest of `blame`)
};

// With blame "m(x)", delta 2 and length 1, the expected error covers just the `x` inside the call.
// Searching for "x" alone would find the declaration, as error_at takes the first occurrence.
void check(const Case& c) {
  std::string expected = c.blame ? error_at(c.program, c.blame, c.delta, c.length) : c.expected;
  Fixture f(c.program);
  EXPECT_EQ(f.arg(-1), expected) << c.program;
}

// A name that was not recorded is blamed where it is used, as for `let`, `var` and a loop's
// `const`. A `const` whose initializer fails is recorded with that error, so the blame falls on
// the part of the initializer, such as `f()`.
TEST(ConstantTracking, RecordsOnlyConstDeclarations) {
  const Case cases[] = {
      {"const x = 1; m(x)", "1"},
      {"let x = 1; m(x)", "", "m(x)", 2, 1},
      {"var x = 1; m(x)", "", "m(x)", 2, 1},
      {"const x = 1, y = { a: x }; m(y)", "{a: 1}"},
      {"const v = f(); m(v)", "", "f()"},
      {"const o = { a: u }; m(o)", "", "u"},
      {"function g() { const x = 3; m(x) }", "3"},
      {"const k = { a: 1 }; const j = { ...k, b: 2 }; m(j)", "{a: 1, b: 2}"},
      {"for (const x of [1]) { m(x) }", "", "m(x)", 2, 1},
  };
  for (const auto& c : cases) check(c);
}

// A default applies only where the element is missing, so `[a = 5] = [undefined]` binds undefined,
// where JavaScript would give 5. A rest element may be empty when the array ends right before it,
// but not when an earlier element was already missing. Defaults can use names bound earlier in the
// same pattern.
TEST(ConstantTracking, ArrayPatterns) {
  const Case cases[] = {
      {"const [a, b = 2] = [1]; m([a, b])", "[1, 2]"},
      {"const [a = 5] = [undefined]; m(a)", "undefined"},
      {"const [, c] = [1, 2]; m(c)", "2"},
      {"const [a, b] = [1]; m(b)", "", "b]", 0, 1},
      {"const [a, ...r] = [1, 2, 3]; m(r)", "[2, 3]"},
      {"const [a, ...r] = [1]; m(r)", "[]"},
      {"const [a, b, ...r] = [1]; m(r)", "", "...r"},
      {"const [x] = 5; m(x)", "", "x]", 0, 1},
      {"const [x = 1] = 'ab'; m(x)", "", "x = 1"},
      {"const [x] = u; m(x)", "", "u;", 0, 1},
      {"const [[p], { q }] = [[1], { q: 2 }]; m([p, q])", "[1, 2]"},
      {"const [a, b = a + 1] = [1]; m(b)", "2"},
  };
  for (const auto& c : cases) check(c);
}

// Defaults follow the same rule as in array patterns. A numeric key reads array elements but not
// object entries, yet it still keeps its entry out of the rest: `{ 0: x, ...r }` leaves only `b`
// in `r`. Lengths count UTF-8 bytes, hence 3 for an `h` followed by a two-byte letter. If the
// initializer itself fails, each name reports that error.
TEST(ConstantTracking, ObjectPatterns) {
  const Case cases[] = {
      {"const { a, ...rest } = { a: 1, b: 2, c: 3 }; m(rest)", "{b: 2, c: 3}"},
      {"const { length } = 'abc'; m(length)", "3"},
      {"const { 'length': n } = 'h\xC3\xA9'; m(n)", "3"},
      {"const { 0: first } = ['x']; m(first)", "\"x\""},
      {"const { 0: v } = { 0: 'x' }; m(v)", "", "0:", 0, 1},
      {"const { 1: v } = ['x']; m(v)", "", "1:", 0, 1},
      {"const { a = 7 } = {}; m(a)", "7"},
      {"const { a = 7 } = { a: undefined }; m(a)", "undefined"},
      {"const { a } = {}; m(a)", "", "a }", 0, 1},
      {"const { a } = 5; m(a)", "", "a }", 0, 1},
      {"const { a: b } = {}; m(b)", "", "a: b", 0, 1},
      {"const { a: b = 5 } = {}; m(b)", "5"},
      {"const { 'x-y': z } = { 'x-y': 1 }; m(z)", "1"},
      {"const { a: { b } } = { a: { b: 2 } }; m(b)", "2"},
      {"const k = 'a'; const { [k]: v } = { a: 1 }; m(v)", "1"},
      {"const { [1]: v } = ['p', 'q']; m(v)", "\"q\""},
      {"const { [u]: v } = {}; m(v)", "", "u]", 0, 1},
      {"const { ['b']: v } = {}; m(v)", "", "'b'"},
      {"const { ['a']: x, ...r } = { a: 1, b: 2 }; m(r)", "{b: 2}"},
      {"const { 0: x, ...r } = { 0: 1, b: 2 }; m(r)", "{b: 2}"},
      {"const { a, ...r } = 'str'; m(r)", "", "...r"},
      {"const { 1n: v } = {}; m(v)", "", "1n"},
      {"const { a, b } = u; m(b)", "", "u;", 0, 1},
      {"const { a, ...r } = u; m(r)", "", "u;", 0, 1},
  };
  for (const auto& c : cases) check(c);
}

// A callee could change an object or array it is given, so the constant is withdrawn from that
// call on; numbers and strings cannot change and stay. Passing `o.a` counts only if the member is
// itself an object or array, or is missing. Constructors, tagged templates and names captured by a
// closure count as well, while calls of `m` do not.
TEST(ConstantTracking, OrdinaryCallsWithdrawObjectsAndArrays) {
  const Case cases[] = {
      {"const o = { a: 1 }; f(o); m(o)", "", "f(o)", 2, 1},
      {"const o = [1]; f(o); m(o)", "", "f(o)", 2, 1},
      {"const n = 5; f(n); m(n)", "5"},
      {"const s = 'x'; f(s); m(s)", "\"x\""},
      {"const o = { a: 1 }; f(o.a); m(o)", "{a: 1}"},
      {"const o = { a: { b: 1 } }; f(o.a); m(o)", "", "f(o.a)", 2, 1},
      {"const o = { a: [1] }; f(o['a']); m(o)", "", "f(o[", 2, 1},
      {"const o = { a: 1 }; f(o.b); m(o)", "", "f(o.b)", 2, 1},
      {"const o = { a: 1 }; f({ o }); m(o)", "", "{ o }", 2, 1},
      {"const o = { a: 1 }; f([o]); m(o)", "", "[o]", 1, 1},
      {"const o = { a: 1 }; f(() => o); m(o)", "", "=> o", 3, 1},
      {"const o = { f: 1 }; o.f(); m(o)", "{f: 1}"},
      {"const o = { a: [1] }; o.a.push(2); m(o)", "", "o.a.push", 0, 1},
      {"const o = {}; x.y(o); m(o)", "", "(o)", 1, 1},
      {"const o = {}; g(f(o)); m(o)", "", "f(o)", 2, 1},
      {"const o = { a: 1 }; m(o); f(o);", "{a: 1}"},
      {"const o = { a: 1 }; m(o); m(o)", "{a: 1}"},
      {"const o = { a: 1 }; f?.(o); m(o)", "", "(o)", 1, 1},
      {"const o = { a: 1 }; new F(o); m(o)", "", "F(o)", 2, 1},
      {"const o = { a: 1 }; tag`${o}`; m(o)", "", "${o}", 2, 1},
      {"const o = { a: 1 }; f(o.a.b); m(o)", "{a: 1}"},
      {"const o = { a: 1 }; f({ o: 1 }); m(o)", "{a: 1}"},
      {"const o = { a: 1 }; f(x.o); m(o)", "{a: 1}"},
      {"const o = { a: 1 }; f(o.a + 1); m(o)", "{a: 1}"},
  };
  for (const auto& c : cases) check(c);
}

// The whole write is blamed, and it withdraws the constant even when that holds a number. In
// `x[a.b] = 1` the `a` is withdrawn too, although it is only read there. A write inside a function
// body counts at its place in the text, whether or not the function is called.
TEST(ConstantTracking, WritesThroughMembersWithdrawTheRoot) {
  // The backslash in `?\?=` keeps the three characters from being read as a trigraph for `#`.
  const Case cases[] = {
      {"const o = { a: 1 }; o.a = 2; m(o)", "", "o.a = 2"},
      {"const o = { a: 1 }; o.b.c = 1; m(o)", "", "o.b.c = 1"},
      {"const a = { b: 1 }; const x = {}; x[a.b] = 1; m(a)", "", "x[a.b] = 1"},
      {"const o = { a: 1 }; o.a += 1; m(o)", "", "o.a += 1"},
      {"const o = { a: 1 }; o.a ?\?= 1; m(o)", "", "o.a ?\?= 1"},
      {"const o = { a: 1 }; [o.a] = [2]; m(o)", "", "[o.a] = [2]"},
      {"const o = { a: 1 }; o.a++; m(o)", "", "o.a++"},
      {"const o = { a: 1 }; --o.a; m(o)", "", "--o.a"},
      {"const o = { a: 1 }; delete o.a; m(o)", "", "delete o.a"},
      {"const n = 1; n.x = 2; m(n)", "", "n.x = 2"},
      {"const o = { a: 1 }; (o).a = 2; m(o)", "", "(o).a = 2"},
      {"const o = { a: 1 }; o!.a = 2; m(o)", "", "o!.a = 2"},
      {"const o = { a: 1 }; (o as any).a = 2; m(o)", "", "(o as any).a = 2"},
      {"const o = { a: 1 }; for (o.a of [2]) {} m(o)", "", "o.a of", 0, 3},
      {"const o = { a: 1 }; for (o['a'] in {}) {} m(o)", "", "o['a']"},
      {"const o = { a: 1 }; for (const k in o) {} m(o)", "{a: 1}"},
      {"const o = { a: 1 }; m(o); o.a = 2;", "{a: 1}"},
      {"const o = { a: 1 }; let y; y = o.a; m(o)", "{a: 1}"},
      {"const o = { a: 1 }; function g() { o.a = 2 } m(o)", "", "o.a = 2"},
  };
  for (const auto& c : cases) check(c);
}

// The first call keeps its result after the write, so a value is fixed when the walk reaches the
// call and not at the end of the program.
TEST(ConstantTracking, EachCallSeesTheValueOfItsPointInTheWalk) {
  Fixture f("const o = { a: 1 }; m(o); o.a = 2; m(o)");
  EXPECT_EQ(f.arg(0), "{a: 1}");
  EXPECT_EQ(f.arg(1), error_at("const o = { a: 1 }; m(o); o.a = 2; m(o)", "o.a = 2"));
}

TEST(ConstantTracking, ShadowingBindingsAreDifferentKeys) {
  // Scope resolution gives the inner `x` its own syntax context; emulate that here.
  std::string text = "const x = 1; { const x = 2; } m(x)";
  Fixture f(text);
  auto* block = f.program()->body[1]->as<js::BlockStmt>();
  auto* inner = block->body[0]->as<js::VarDecl>()->declarations[0]->as<js::VarDeclarator>();
  // The number only has to differ from the outer `x`'s context. With equal contexts both would
  // share one key, and the inner 2 would replace the 1.
  inner->id->as<js::Ident>()->ctxt = 7;
  EXPECT_EQ(f.arg(-1), "1");
}

TEST(ConstantTable, ReplacesEntriesAndKeepsErrors) {
  js::AstContext cx;
  ConstantTable table;
  BindingKey key{cx.intern("a"), 3};
  // A null pointer means the name was never recorded, which differs from an entry that holds an
  // error.
  EXPECT_EQ(table.lookup(key), nullptr);
  table.set(key, MacroValue::number(1));
  table.set(key, MacroValue::number(2));
  ASSERT_NE(table.lookup(key), nullptr);
  EXPECT_EQ(table.lookup(key)->value(), MacroValue::number(2));
  // A key is the name together with its syntax context; this and the next check change one half
  // each.
  EXPECT_EQ(table.lookup(BindingKey{cx.intern("a"), 4}), nullptr);
  EXPECT_EQ(table.lookup(BindingKey{cx.intern("b"), 3}), nullptr);
  // An error replaces the value under the same key. The lookup still finds an entry, now holding
  // the span to blame, and the size stays 1.
  table.set(key, unexpected(js::Span{5, 9}));
  EXPECT_FALSE(*table.lookup(key));
  EXPECT_EQ(table.lookup(key)->error(), (js::Span{5, 9}));
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace varlo::macros
