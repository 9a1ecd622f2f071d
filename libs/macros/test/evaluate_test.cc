/*
 * Evaluates single expressions written as the argument of `m(...)` and compares the rendered
 * value, or the position of the error, with a table. The tables pin down a language that is
 * narrower than JavaScript: few implicit conversions, strings measured in UTF-8 bytes, and numbers
 * written without an exponent. They also fix which part of an expression is blamed when it has no
 * static value. Two tests use the fixture directly, for JSX and for very deep nesting, and the
 * last one covers the number parser by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "macro_test_support.h"
#include "varlo/macros/evaluate.h"

namespace varlo::macros {
namespace {

using testing::error_at;
using testing::eval_in;

// "L:" is for names that also occur earlier: in `let a = 1; m(a)` the first `a` is the
// declaration, while the error belongs to the last.
struct Case {
  const char* program;
  // A rendered value; or "E:" followed by the text blamed (its first occurrence in the
  // program); or "L:" followed by it (its last occurrence).
  const char* expected;
};

// Both prefixes are two characters long, hence substr(2). The zero delta and length passed for
// "L:" select the whole text, and the final `true` asks for its last occurrence.
void check(const Case& c) {
  std::string program = c.program;
  std::string expected = c.expected;
  if (expected.rfind("L:", 0) == 0) {
    expected = error_at(program, expected.substr(2), 0, 0, true);
  } else if (expected.rfind("E:", 0) == 0) {
    expected = error_at(program, expected.substr(2));
  }
  EXPECT_EQ(eval_in(program), expected) << program;
}

// Only `const` names have a value; `let`, `var`, function and unknown names are blamed at their
// use. `undefined` needs no declaration. The escape for the accented letter is stored as its two
// UTF-8 bytes.
TEST(Evaluate, LiteralsAndConstants) {
  const Case cases[] = {
      {"m('s')", "\"s\""},
      {"m(\"d\\u00e9\")", "\"d\xC3\xA9\""},
      {"m(true)", "true"},
      {"m(null)", "null"},
      {"m(0x10)", "16"},
      {"m(1_000.5)", "1000.5"},
      {"m(/a+[/]/gi)", "/a+[/]/gi"},
      {"m(10n)", "E:10n"},
      {"m(undefined)", "undefined"},
      {"m(u)", "L:u"},
      {"const a = 1; m(a)", "1"},
      {"let a = 1; m(a)", "L:a"},
      {"var a = 1; m(a)", "L:a"},
      {"function g() {} m(g)", "L:g"},
      {"const a = 1, b = a + 1; m(b)", "2"},
  };
  for (const auto& c : cases) check(c);
}

// Parentheses, type assertions, `!`, `satisfies` and type arguments add nothing at run time, so
// the inner value comes through unchanged.
TEST(Evaluate, WrappersAreLookedThrough) {
  const Case cases[] = {
      {"m(((1)))", "1"},
      {"m(1 as number)", "1"},
      {"m(<any>2)", "2"},
      {"const x = 3; m(x!)", "3"},
      {"m({ a: 1 } satisfies object)", "{a: 1}"},
      {"m([1] as const)", "[1]"},
      {"const f = 1; m(f<string>)", "1"},
  };
  for (const auto& c : cases) check(c);
}

// A hole becomes undefined. Arrays spread only arrays and objects only objects, so `[...'ab']`
// fails. A repeated key keeps its first position but takes the last value, as in `{a: 3, b: 2}`.
// In `{ [u]: v }` the blame goes to `v`, which shows that the value is evaluated before the key. A
// plain `__proto__` key is refused because it would set the prototype; the computed form is an
// ordinary entry.
TEST(Evaluate, ArrayAndObjectLiterals) {
  const Case cases[] = {
      {"m([1, , 3])", "[1, undefined, 3]"},
      {"m([...[1, 2], 3, ...[]])", "[1, 2, 3]"},
      {"m([...'ab'])", "E:[...'ab']"},
      {"m([1, u])", "E:u"},
      {"m([...u])", "E:u"},
      {"m({ a: 1, 'b-c': 2, 3: 4, [1 + 1]: 5, [true]: 6, 1.5: 7, 1e21: 8 })",
       "{a: 1, b-c: 2, 3: 4, 2: 5, true: 6, 1.5: 7, 1000000000000000000000: 8}"},
      {"m({ ...{ a: 1, b: 2 }, a: 3 })", "{a: 3, b: 2}"},
      {"m({ a: 1, a: 2 })", "{a: 2}"},
      {"m({ ...1 })", "E:{ ...1 }"},
      {"m({ ...[1] })", "E:{ ...[1] }"},
      {"m({ ...u })", "E:u"},
      {"m({ [null]: 1 })", "E:null"},
      {"m({ [{}]: 1 })", "E:{}"},
      {"m({ [u]: 1 })", "E:u"},
      {"m({ a: u })", "E:u"},
      {"m({ [u]: v })", "E:v"},
      {"m({ 1n: 1 })", "E:1n"},
      {"m({ get a() { return 1 } })", "E:{ get a() { return 1 } }"},
      {"m({ a() {} })", "E:{ a() {} }"},
      {"const a = [1]; m({ a })", "{a: [1]}"},
      {"m({ u })", "L:u"},
      {"m({ undefined })", "{undefined: undefined}"},
      {"m({ __proto__: {} })", "E:{ __proto__: {} }"},
      {"m({ '__proto__': null })", "E:{ '__proto__': null }"},
      {"m({ ['__proto__']: 1 })", "{__proto__: 1}"},
  };
  for (const auto& c : cases) check(c);
}

// Numbers are spelled as the macro language does it: all digits without an exponent, `inf` for
// infinity, and the sign of -0 kept. A substitution that fails blames the whole template, whereas
// an array literal blames the failing element.
TEST(Evaluate, TemplateLiterals) {
  const Case cases[] = {
      {"m(`a${1}b${'c'}d${true}`)", "\"a1bcdtrue\""},
      {"m(`${0.1 + 0.2}`)", "\"0.30000000000000004\""},
      {"m(`${1e21}`)", "\"1000000000000000000000\""},
      {"m(`${1e-7}`)", "\"0.0000001\""},
      {"m(`${1 / 0}`)", "\"inf\""},
      {"m(`${-1 / 0}`)", "\"-inf\""},
      {"m(`${0 / 0}`)", "\"NaN\""},
      {"m(`${-0}`)", "\"-0\""},
      {"m(`a\\nb`)", "\"a\\nb\""},  // raw text: backslash and n stay
      {"m(`${null}`)", "E:`${null}`"},
      {"m(`${[1]}`)", "E:`${[1]}`"},
      {"m(`x${u}`)", "E:`x${u}`"},
  };
  for (const auto& c : cases) check(c);
}

// `+` parses strings and `-` takes numbers, with no other conversions; even `+''`, which is 0 in
// JavaScript, is an error. `~` first limits its operand to 32 bits: 1e10 becomes 2147483647, whose
// complement is -2147483648, and NaN counts as 0, giving -1. A failing operand blames the whole
// unary expression.
TEST(Evaluate, UnaryOperators) {
  const Case cases[] = {
      {"m(-5)", "-5"},
      {"m(-'5')", "E:-'5'"},
      {"m(+'1.5e3')", "1500"},
      {"m(+'-.5')", "-0.5"},
      {"m(+'5.')", "5"},
      {"m(+'+7')", "7"},
      {"m(+'Infinity')", "inf"},
      {"m(+'-INF')", "-inf"},
      {"m(+'nan')", "NaN"},
      {"m(+'1e400')", "inf"},
      {"m(+'1e-400')", "0"},
      {"m(+'')", "E:+''"},
      {"m(+' 1')", "E:+' 1'"},
      {"m(+'0x10')", "E:+'0x10'"},
      {"m(+'1e')", "E:+'1e'"},
      {"m(+'.')", "E:+'.'"},
      {"m(+true)", "E:+true"},
      {"m(!false)", "true"},
      {"m(!0)", "E:!0"},
      {"m(!u)", "E:!u"},
      {"m(~5)", "-6"},
      {"m(~1e10)", "-2147483648"},
      {"m(~(0 / 0))", "-1"},
      {"m(typeof null)", "\"object\""},
      {"m(typeof /x/)", "\"object\""},
      {"m(typeof undefined)", "\"undefined\""},
      {"m(typeof 1)", "\"number\""},
      {"m(typeof 's')", "\"string\""},
      {"m(typeof true)", "\"boolean\""},
      {"m(typeof [])", "\"object\""},
      {"m(typeof u)", "E:typeof u"},
      {"m(void 0)", "undefined"},
      {"m(void u)", "E:void u"},
      {"const o = { a: 1 }; m(delete o.a)", "E:delete o.a"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Evaluate, BinaryOperators) {
  const Case cases[] = {
      {"m(1 + 'a')", "\"1a\""},
      {"m('a' + 1.5)", "\"a1.5\""},
      {"m('a' + 'b')", "\"ab\""},
      {"m(1 + 2)", "3"},
      {"m(1 + true)", "E:1 + true"},
      {"m('x' + null)", "E:'x' + null"},
      {"m(1 + u)", "E:1 + u"},
      {"m(1 == 1)", "true"},
      {"m(1 === 2)", "false"},
      {"m(1 == '1')", "E:1 == '1'"},
      {"m(null == null)", "E:null == null"},
      {"m(undefined === undefined)", "E:undefined === undefined"},
      {"m(0 / 0 == 0 / 0)", "false"},
      {"m(0 / 0 !== 0 / 0)", "true"},
      {"m('a' === 'a')", "true"},
      {"m(true != false)", "true"},
      {"m(2 < 3)", "true"},
      {"m(3 <= 3)", "true"},
      {"m(2 > 3)", "false"},
      {"m(0 / 0 >= 0 / 0)", "false"},
      {"m('a' < 'b')", "E:'a' < 'b'"},
      {"m(-8 >> 1)", "-4"},
      {"m(-8 >>> 1)", "2147483644"},
      {"m(-1 >>> 0)", "4294967295"},
      {"m(1 >>> -1)", "1"},
      {"m(1 << 33)", "2"},
      {"m(1 << 31)", "-2147483648"},
      {"m(1 << -1)", "-2147483648"},
      {"m(2 ** 10)", "1024"},
      {"m(-7 % 3)", "-1"},
      {"m(7 % -3)", "1"},
      {"m(5 / 0)", "inf"},
      {"m(6 - 8)", "-2"},
      {"m(1.5 * 2)", "3"},
      {"m(3 & 5)", "1"},
      {"m(3 | 4)", "7"},
      {"m(3 ^ 1)", "2"},
      {"m(1e10 | 0)", "2147483647"},
      {"m(-1e10 | 0)", "-2147483648"},
      {"m(2.9 | 0)", "2"},
      {"m(-2.9 | 0)", "-2"},
      {"m(true && false)", "false"},
      {"m(false || true)", "true"},
      {"m(true && 1)", "E:true && 1"},
      {"m(null ?? 5)", "5"},
      {"m(undefined ?? 'x')", "\"x\""},
      {"m(0 ?? 5)", "0"},
      {"m(1 ?? u)", "E:1 ?? u"},
      {"m('a' in {})", "E:'a' in {}"},
      {"m([] instanceof Array)", "E:[] instanceof Array"},
  };
  for (const auto& c : cases) check(c);
}

// Only the chosen branch is evaluated, so the `f()` in the other one does no harm. NaN counts as
// true here, unlike in JavaScript. A failure is blamed on the condition or branch itself and not
// on the whole conditional.
TEST(Evaluate, Conditional) {
  const Case cases[] = {
      {"m(0 / 0 ? 'y' : 'n')", "\"y\""}, {"m('' ? 1 : 2)", "2"},      {"m(0 ? 1 : 2)", "2"},
      {"m(null ? 1 : 2)", "2"},          {"m([] ? 1 : 2)", "1"},      {"m(true ? 1 : f())", "1"},
      {"m(false ? f() : 2)", "2"},       {"m(false ? 1 : u)", "E:u"}, {"m(u ? 1 : 2)", "E:u"},
  };
  for (const auto& c : cases) check(c);
}

// An index of -1 reads element 0 and 1.9 reads element 1. A failed index blames the brackets,
// found even behind a comment that contains `[`. After null or undefined, `?.` gives undefined for
// the rest of the chain, as in `n?.a.b.c`, but parentheses end the chain, so `(o?.a).b` fails. A
// missing entry is an error even with `?.`, and `length` exists for strings but not for arrays.
TEST(Evaluate, MemberAndIndexAccess) {
  const Case cases[] = {
      {"m('h\xC3\xA9llo'.length)", "6"},
      {"m('abc'[1])", "\"b\""},
      {"m('abc'['length'])", "3"},
      {"m('\xC3\xA9'[0])", "E:[0]"},
      {"m('abc'[3])", "E:[3]"},
      {"m([1, 2][-1])", "1"},
      {"m([1, 2][1.9])", "2"},
      {"m([1, 2][2])", "E:[2]"},
      {"m([1, 2] [ 2 ])", "E:[ 2 ]"},
      {"m([1, 2] /* [ */ [2])", "E:[2]"},
      {"m([1, 2].length)", "E:[1, 2].length"},
      {"m(({ a: 1 })['a'])", "1"},
      {"m(({ a: 1 }).a)", "1"},
      {"m(({ 1: 'x' })[1])", "\"x\""},
      {"m(({ a: 1 }).b)", "E:({ a: 1 }).b"},
      {"m(({ a: 1 })[u])", "E:u"},
      {"m(u.a)", "E:u"},
      {"const o = { a: { b: 'c' } }; m(o.a.b)", "\"c\""},
      {"const o = { a: { b: 'c' } }; m(o['a']['b'])", "\"c\""},
      {"const o = { a: [10, 20] }; m(o.a[1])", "20"},
      {"const o = { a: 'xyz' }; m(o.a.length)", "3"},
      {"const n = null; m(n?.a)", "undefined"},
      {"const n = null; m(n?.a.b.c)", "undefined"},
      {"const n = undefined; m(n?.[0])", "undefined"},
      {"const n = null; m(n.a)", "E:n.a"},
      {"const o = {}; m(o?.a)", "E:o?.a"},
      {"const o = { a: { b: 1 } }; m(o?.a?.b)", "1"},
      {"const o = { a: null }; m(o.a?.b)", "undefined"},
      {"const o = { a: 1 }; m((o?.a).b)", "E:(o?.a).b"},
      {"m(f?.())", "E:f?.()"},
      {"const o = {}; m(o?.f())", "E:o?.f()"},
      {"const o = {}; m(o.f?.())", "E:o.f?.()"},
  };
  for (const auto& c : cases) check(c);
}

// These forms need running code, or are outside the evaluated subset like the comma operator. Each
// is blamed as a whole, without the parentheses around it.
TEST(Evaluate, OtherExpressionsAreNotEvaluated) {
  const Case cases[] = {
      {"m(this)", "E:this"},
      {"m(() => 1)", "E:() => 1"},
      {"m(function () {})", "E:function () {}"},
      {"m(class {})", "E:class {}"},
      {"m(f())", "E:f()"},
      {"m(new X())", "E:new X()"},
      {"m(tag`x`)", "E:tag`x`"},
      {"m((1, 2))", "E:1, 2"},
      {"let x; m(x = 1)", "E:x = 1"},
      {"let x = 1; m(x++)", "E:x++"},
  };
  for (const auto& c : cases) check(c);
}

// The source type must be Tsx, because plain TypeScript would read `<div>` as a type assertion.
TEST(Evaluate, JsxIsNotEvaluated) {
  testing::Fixture f("m(<div>text</div>); m(<></>)", js::SourceType::Tsx);
  std::string text = "m(<div>text</div>); m(<></>)";
  EXPECT_EQ(f.arg(0), error_at(text, "<div>text</div>"));
  EXPECT_EQ(f.arg(1), error_at(text, "<></>"));
}

// Covers two shapes of depth: a sum whose left operand nests 99999 times, and 100000 arrays inside
// each other. Plain recursion over either could exhaust the stack.
TEST(Evaluate, DeepExpressionsDoNotOverflowTheStack) {
  constexpr int kDepth = 100000;
  std::string sum = "m(1";
  for (int i = 1; i < kDepth; ++i) sum += " + 1";
  sum += ")";
  EXPECT_EQ(eval_in(sum), std::to_string(kDepth));

  std::string nested = "m(" + std::string(kDepth, '[') + "7" + std::string(kDepth, ']') + ")";
  testing::Fixture f(nested);
  // Results are indexed by call and then by argument, so `calls[0][0]` is the only argument of the
  // only call.
  const auto& calls = f.run();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(calls[0][0]);
  const MacroValue* v = &calls[0][0].value();
  int depth = 0;
  // Going down with a loop and a pointer keeps the check itself from recursing. The size assertion
  // comes first so that element 0 is known to exist.
  while (v->is_array()) {
    ASSERT_EQ(v->as_array().size(), 1u);
    v = &v->as_array()[0];
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(*v, MacroValue::number(7));
}

// The words for infinity and NaN are accepted in different letter cases and with a sign. NaN is
// checked with isnan because it never equals itself.
TEST(ParseDecimalNumber, AcceptsTheDecimalGrammarOnly) {
  EXPECT_EQ(parse_decimal_number("12"), 12.0);
  EXPECT_EQ(parse_decimal_number("-1.25e-2"), -0.0125);
  EXPECT_EQ(parse_decimal_number("1E+2"), 100.0);
  EXPECT_EQ(parse_decimal_number("infinity"), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*parse_decimal_number("-NaN")));
  // The nonzero digit lies below the smallest double, so the result is 0 and not a failure.
  EXPECT_EQ(parse_decimal_number("0.000000000000000000000000000000000000000000000000000000000000"
                                 "00000000000000000000000000000000000000000000000000000000000000"
                                 "00000000000000000000000000000000000000000000000000000000000000"
                                 "00000000000000000000000000000000000000000000000000000000000000"
                                 "00000000000000000000000000000000000000000000000000000000000000"
                                 "000000000000000000000001"),
            0.0);
  // The whole text has to match: spaces, a missing exponent digit, a cut-off or extended word, and
  // a digit outside ASCII all lead to no value.
  for (const char* bad : {"", "+", "-", ".", "e5", "1e", "1e+", "1.2.3", " 1", "1 ", "0x1", "1_0",
                          "infinit", "nana", "١"}) {
    EXPECT_FALSE(parse_decimal_number(bad)) << bad;
  }
}

}  // namespace
}  // namespace varlo::macros
