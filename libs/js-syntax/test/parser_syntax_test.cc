// Which inputs each source type accepts, and where and how the rest are rejected.
#include <gtest/gtest.h>

#include <string>

#include "varlo/js/parser.h"

namespace varlo::js {
namespace {

// The result of one parse, copied out of the parser's own objects. The message is an owned string
// and is_module a plain value, so an Outcome stays valid after the AstContext and the tree of that
// parse are gone.
struct Outcome {
  bool ok;
  std::string message;
  std::uint32_t offset;  // error start, 0-based
  // Has meaning only when ok is true; a rejected input reports false here whatever its text
  // contains.
  bool is_module;
};

// Runs one parse in an AstContext that ends with the call, so nothing pointing into the tree may
// be returned. The source gets base position 1, which is why a reported position is one more than
// the offset: in "a b" the error at b has span.start 3 and comes back as offset 2.
Outcome parse(std::string_view code, SourceType type, ParseGoal goal = ParseGoal::Auto) {
  AstContext cx;
  ParseOptions o = ParseOptions::for_type(type);
  // Set after for_type, which builds the whole options object; the other way round the goal passed
  // in would be overwritten.
  o.goal = goal;
  auto r = parse_program(code, 1, cx, o);
  // The subtraction is unsigned and relies on error positions starting at the base of 1. A start
  // of 0 would wrap to the largest 32-bit value.
  if (!r) return {false, r.error().message, r.error().span.start - 1, false};
  return {true, "", 0, r.value()->is_module};
}

// One accepted input. The pointer refers to a string literal, which lives as long as the program,
// so cases can be copied freely into the parameter list.
struct Case {
  const char* code;
  SourceType type;
};

// Shared by the three suites below. Each INSTANTIATE_TEST_SUITE_P runs the single TEST_P body over
// its own table, so a new accepted input needs a table row and no new test.
class Accepts : public testing::TestWithParam<Case> {};

// Checks acceptance alone; the shape of the tree is not looked at. An input that parses with the
// wrong meaning passes here.
TEST_P(Accepts, Parses) {
  Outcome o = parse(GetParam().code, GetParam().type);
  // The tests are named by index, so the source text has to be printed for a failure to be
  // traceable to its row.
  EXPECT_TRUE(o.ok) << GetParam().code << "\n  -> " << o.message << " at " << o.offset;
}

constexpr SourceType JS = SourceType::Js;
constexpr SourceType TS = SourceType::Ts;
constexpr SourceType TSX = SourceType::Tsx;

INSTANTIATE_TEST_SUITE_P(
    EcmaScript, Accepts,
    testing::Values(
        Case{"a = b ? c : d => e", JS}, Case{"x = async (a, b) => a + b", JS},
        Case{"x = async a => a", JS}, Case{"async(a, b)", JS}, Case{"x = async () => {}", JS},
        Case{"var async; async\n(x)", JS}, Case{"(a, b) => { return a }", JS},
        Case{"({a, b: [c, ...d], ...e} = f)", JS}, Case{"[a, , b = 1, ...c] = d", JS},
        Case{"for (const [k, v] of m) ;", JS}, Case{"for (let x in o) ;", JS},
        Case{"for (;;) break", JS}, Case{"async function f() { for await (const x of y) ; }", JS},
        Case{"a?.b?.[c]?.(d)", JS}, Case{"a ?? b", JS}, Case{"a ||= b; c &&= d; e ?\?= f", JS},
        Case{"class A { #x = 1; static #y; get #z() {} static { this.#y } accessor w = 1; m() { "
             "return #x in this } }",
             JS},
        Case{"class A extends B { constructor() { super(); super.x } }", JS},
        Case{"async function* f() { for await (const x of y) yield* x; await z }", JS},
        Case{"label: for (;;) { continue label }", JS}, Case{"a\n++b", JS}, Case{"return_ = 1", JS},
        Case{"x = /[\\/]+/v.test(y) + /[/]+/u.test(z)", JS}, Case{"x = a / b / c", JS},
        Case{"x = `a${b}c${`d${e}`}`", JS}, Case{"tag`\\unicode and \\u{55}`", JS},
        Case{"x = 1_000_000n + 0x1_F + 0o7 + 0b1 + .5e-3", JS},
        Case{"import x, * as ns from 'm' with { type: 'json' }", JS},
        Case{"import { 'a-b' as c } from 'm'", JS}, Case{"export { x as 'y' } from 'm'", JS},
        Case{"export * as ns from 'm'", JS}, Case{"export default class {}", JS},
        Case{"export default async function () {}", JS},
        Case{"import x from 'm' assert { type: 'json' }", JS}, Case{"import.meta.url", JS},
        Case{"import('x', { with: { type: 'json' } })", JS},
        Case{"using x = f(); async () => { await using y = g(); }", JS}, Case{"let\nx = 1", JS},
        Case{"var let = 1; let\n[a] = b", JS}, Case{"yield = 1; var await = 2", JS},
        Case{"function* g() { yield\na }", JS},
        Case{"({ get a() {}, set a(v) {}, async *b() {}, [c]: 1, 'd'() {}, 1: 2 })", JS},
        Case{"new new A()()", JS}, Case{"function f() { new.target }", JS},
        Case{"#!/usr/bin/env node\nx", JS}, Case{"<!-- comment\nx --> y", JS},
        Case{"if (a) function f() {}", JS}, Case{"a: function f() {}", JS},
        Case{"var a; var a; function a() {} { function b() {} function b() {} } try {} catch (e) { "
             "var e; }",
             JS},
        Case{"let a; { let a; } function f(a) { var a; } for (let i;;) { let i; }", JS},
        Case{"class A { m() { return this.#x + B } #x = 1; get #y() {} set #y(v) {} static { class "
             "C { n(o) { return #x in o } } } }",
             JS},
        Case{"let a = 1; let a = 2;", TS} /* TypeScript reports redeclarations in its checker */,
        Case{"x = /(?<n>a)|(?<n>b)/ + /\\p{Script=Greek}\\p{L}/u + /(?i:a)b/ + /]{/ + /\\1(a)/",
             JS}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// The source type decides what an opening `<` means. `<T,>(a: T) => a` is a generic arrow in TSX
// because the comma rules out a JSX tag named T. `<Foo<string> bar />` needs TSX for the type
// arguments of the element. In plain JS `x = a < b > c` has no type arguments to find and is two
// comparisons.
INSTANTIATE_TEST_SUITE_P(
    Jsx, Accepts,
    testing::Values(Case{"<div a='1' b={2} {...c}>text &amp; {d}<br/></div>", JS},
                    Case{"<><A.B.C x:y=\"z\" /></>", JS}, Case{"<a b=<c/> />", JS},
                    Case{"<a>{/* comment */}</a>", JS}, Case{"<a>{...children}</a>", JS},
                    Case{"x = <T,>(a: T) => a", TSX}, Case{"<Foo<string> bar />", TSX},
                    Case{"x = a < b > c", JS}, Case{"<div data-x-y='1'></div>", JS}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// Two rows differ only in what follows the arrow. In `a ? (b) : c => d` an arrow `(b): c => d`
// would use up the only colon and leave the conditional without an alternative, so `(b)` is the
// consequent and `c => d` the alternative. In `a ? (b): c => d : e` a second colon follows, so the
// arrow with return type c is the consequent. `Array<Array<number>>= []` needs `>>=` split into
// two closing brackets and an equals sign, while `a < b || c > d` must stay two comparisons.
// Decorator rows marked JS need no TypeScript syntax.
INSTANTIATE_TEST_SUITE_P(
    TypeScript, Accepts,
    testing::Values(
        Case{"let x: A | B & C = y as const", TS},
        Case{"type T<U> = U extends (infer V)[] ? V : never", TS},
        Case{"type M = { readonly [K in keyof T as `on${K}`]?: T[K] }", TS},
        Case{"type F = (a: string, ...b: number[]) => void; type C = abstract new () => X", TS},
        Case{"type Tup = [a: string, b?: number, ...rest: boolean[]]", TS},
        Case{"function f(x: unknown): asserts x is string {}", TS},
        Case{"function g(this: Window, x?: number): x is 1 { return true }", TS},
        Case{"declare const u: unique symbol; type Q = typeof import('m').X<string>", TS},
        Case{"interface I<T> extends A, B.C<T> { (x: T): void; new (): I<T>; readonly [k: string]: "
             "any; m?(): void; get p(): T }",
             TS},
        Case{"enum E { A = 1, 'B', C = A | 2 } const enum F {}", TS},
        Case{"namespace A.B { export const x = 1 } declare module 'm' { export = x } declare "
             "global { var g: any }",
             TS},
        Case{"abstract class A<T> extends B implements I { private readonly x!: T; protected "
             "abstract m(): void; constructor(public y: number) { super() } declare z: string; "
             "override w = 1; static [k: string]: any }",
             TS},
        Case{"function over(a: string): void; function over(a: any) {}", TS},
        Case{
            "let v = <any>x; let w = x!; let s = y satisfies Z; f<string>(1); const g = f<number>;",
            TS},
        Case{"import x = require('m'); import type { T } from 'm'; import { type U, V } from 'n'; "
             "export type { T }; export as namespace Lib;",
             TS},
        Case{"export = foo", TS},
        Case{"let f = <T,>(x: T): T => x; let g = async <T>(x: T) => x", TS},
        Case{"x = a ? (b) : c => d", TS}, Case{"x = a ? (b): c => d : e", TS},
        Case{"type A = `a${B}c`; type N = -1 | 1n | 'x' | true", TS},
        Case{"class C<in out T, const U> {}", TS}, Case{"if (a < b || c > d) {}", TS},
        Case{"@a @b.c.d() @(e[0]) class A { @f m() {} @g.h static x = 1; @i accessor #y; }", JS},
        Case{"@dec export class B {} export @dec class C {} export default @dec class {}", JS},
        Case{"x = @dec() class {}; { @d class E {} }", JS},
        Case{"class F { constructor(@Inject(T) private t: T, @p() q?: string) {} }", TS},
        Case{"@a.b<C>()() export default abstract class {}", TS},
        Case{"let x: Array<Array<number>>= []", TS}, Case{"a = b as any as C; d = <E>f", TS},
        Case{"for (const x of <any[]>y) {}", TS}, Case{"type G = Array<() => void>", TS}),
    [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); });

// One rejected input with the exact message and the 0-based offset expected for it. Both are part
// of the contract, so rewording a parser message means changing the rows that quote it.
struct Bad {
  const char* code;
  SourceType type;
  const char* message;
  std::uint32_t offset;
};

// A fixture of its own, because TestWithParam fixes one parameter type and Bad carries more than
// Case does.
class Rejects : public testing::TestWithParam<Bad> {};

TEST_P(Rejects, WithMessageAndPosition) {
  const Bad& b = GetParam();
  Outcome o = parse(b.code, b.type);
  // Stops the test at this point. An accepted input has an empty message and offset 0, so going on
  // would add two failures that say nothing about the cause.
  ASSERT_FALSE(o.ok) << b.code;
  EXPECT_EQ(o.message, b.message) << b.code;
  EXPECT_EQ(o.offset, b.offset) << b.code << " (" << o.message << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Rejects,
    testing::Values(
        Bad{"a b", JS, "Expected ';', got 'b'", 2},
        Bad{"'abc", JS, "Unterminated string literal", 0},
        Bad{"x = `abc", JS, "Unterminated template literal", 4},
        Bad{"x = /abc", JS, "Unterminated regular expression literal", 4},
        Bad{"/* abc", JS, "Unterminated comment", 0},
        Bad{"x = 3in y", JS, "An identifier or keyword cannot immediately follow a numeric literal",
            5},
        Bad{"let x = <div>", TS, "Unexpected end of input", 13},
        Bad{"@dec function f() {}", JS, "Decorators are not valid here", 0},
        Bad{"class A { m(@d x) {} }", JS, "Decorators are not valid here", 12},
        Bad{"@a().b class A {}", JS, "Unexpected token `.`", 4},
        Bad{"@a export @b class A {}", JS,
            "Decorators may not stand both before and after 'export'", 10},
        Bad{"@dec let x = 1;", JS, "Decorators are not valid here", 0},
        Bad{"x = @dec function () {};", JS, "Decorators are not valid here", 4},
        Bad{"@dec export const y = 1;", JS, "Decorators are not valid here", 0},
        Bad{"class A { @dec constructor() {} @dec; }", TS, "Expected a property name, got ';'", 36},
        Bad{"class A { @dec static {} }", TS, "Decorators are not valid here", 10},
        Bad{"function f() { 'use strict'; with (a) {} }", JS,
            "'with' statements are not allowed in strict mode", 29},
        Bad{"return 1", JS, "A 'return' statement can only be used within a function body", 0},
        Bad{"({a = 1})", JS, "Invalid shorthand property initializer", 2},
        Bad{"a ?? b || c", JS,
            "Nullish coalescing operator(?\?) requires parens when mixing with logical operators",
            0},
        Bad{"-a ** b", JS,
            "Unary operator used immediately before exponentiation expression; parentheses must be "
            "used to disambiguate operator precedence",
            0},
        Bad{"new.target", JS, "'new.target' can only be used in functions and class static blocks",
            0},
        Bad{"x = 1 +", JS, "Unexpected end of input", 7},
        Bad{"<a></b>", JS, "Expected corresponding JSX closing tag for <a>", 3},
        Bad{"break", JS,
            "A 'break' statement can only be used within an enclosing iteration or switch "
            "statement",
            0},
        Bad{"'use strict'; 010", JS, "Octal literals are not allowed in strict mode", 14},
        Bad{"import x from 'm' \n assert { type: 'json' }", JS, "Expected ';', got '{'", 27},
        Bad{"{ import x from 'y' }", JS,
            "An import declaration can only be used at the top level of a module", 2},
        Bad{"const x;", JS, "Missing initializer in const declaration", 6},
        Bad{"x = { a: 1, b 2 }", JS, "Expected ',', got '2'", 14},
        Bad{"f(a, b", JS, "Expected ')', got '<eof>'", 6},
        Bad{"x = /(?<n>a)(?<n>b)/", JS, "Invalid regular expression: Duplicate capture group name",
            15},
        Bad{"x = /a{2,1}/", JS, "Invalid regular expression: numbers out of order in {} quantifier",
            6},
        Bad{"x = /\\p{Lx}/u", JS, "Invalid regular expression: Invalid property name", 8},
        Bad{"x = /[z-a]/", JS, "Invalid regular expression: Range out of order in character class",
            8},
        Bad{"x = /(/", JS, "Invalid regular expression: Unterminated group", 6},
        Bad{"x = /a/gg", JS, "Duplicate regular expression flag 'g'", 8},
        Bad{"let a; let a;", JS, "Identifier 'a' has already been declared", 11},
        Bad{"{ var a; const a = 1; }", JS, "Identifier 'a' has already been declared", 15},
        Bad{"let a; { var a; }", JS, "Identifier 'a' has already been declared", 13},
        Bad{"function f(a) { let a; }", JS, "Identifier 'a' has already been declared", 20},
        Bad{"import a from 'm'; let a;", JS, "Identifier 'a' has already been declared", 23},
        Bad{"switch (1) { case 1: let a; default: var a; }", JS,
            "Identifier 'a' has already been declared", 41},
        Bad{"try {} catch ([e]) { var e; }", JS, "Identifier 'e' has already been declared", 25},
        Bad{"let a; export { a, a };", JS, "Duplicate export of 'a'", 19},
        Bad{"export { b as c };", JS, "Export 'b' is not defined", 9},
        Bad{"export default 1; export default 2;", JS, "Duplicate export of 'default'", 18},
        Bad{"class A { m() { this.#x } }", JS,
            "Private field '#x' must be declared in an enclosing class", 21},
        Bad{"this.#y", JS, "Private field '#y' must be declared in an enclosing class", 5},
        Bad{"class A { #x; #x; }", JS, "Identifier '#x' has already been declared", 14},
        Bad{"class A { get #x() {} static set #x(v) {} }", JS,
            "Identifier '#x' has already been declared", 33},
        Bad{"if (1) l: function f() {}", JS,
            "A labelled function declaration cannot be the body of a control statement", 10}),
    [](const testing::TestParamInfo<Bad>& i) { return std::to_string(i.index); });

// Uses the default goal Auto, under which the text itself decides between script and module. A
// case that passed a fixed goal would not exercise this choice.
TEST(ModuleDetection, ModuleExactlyWithImportOrExport) {
  EXPECT_FALSE(parse("const x = 1", JS).is_module);
  EXPECT_TRUE(parse("const x = 1; export { x }", JS).is_module);
  EXPECT_TRUE(parse("import 'a'", JS).is_module);
  // A dynamic import is an expression that scripts may also contain, so it must not count as an
  // import declaration.
  EXPECT_FALSE(parse("import('a')", JS).is_module);
  // Sloppy-only syntax is fine in a script; the same text with an import is strict module code.
  EXPECT_TRUE(parse("with (a) {}", JS).ok);
  // The `with` comes before the import that makes the text a module, so strictness has to reach
  // back over code that stands earlier in the source.
  Outcome m = parse("with (a) {} import 'b'", JS);
  EXPECT_FALSE(m.ok);
  // Comparing the message shows that the input fails for strict mode and not for some trouble with
  // the import.
  EXPECT_EQ(m.message, "'with' statements are not allowed in strict mode");
  // Top-level await before the first import still makes a module.
  Outcome t = parse("await x; import 'y'", JS);
  // In a script `await x` would be two names without a separator, so this parses only if the later
  // import also settles how the earlier `await` is read.
  EXPECT_TRUE(t.ok) << t.message;
  EXPECT_TRUE(t.is_module);
}

// The same text is tried under different types. `<a/>` is an element where JSX is on, but in Ts a
// leading `<` opens a type assertion, which `<T>x` completes and `<a/>` does not. Js and Jsx both
// take elements, and neither JSX setting brings in type annotations: the last line keeps `x:
// number` out of Js.
TEST(SourceTypes, JsxSettingsFollowTheType) {
  EXPECT_TRUE(parse("<a/>", SourceType::Js).ok);
  EXPECT_TRUE(parse("<a/>", SourceType::Jsx).ok);
  EXPECT_FALSE(parse("<a/>", SourceType::Ts).ok);
  EXPECT_TRUE(parse("<a/>", SourceType::Tsx).ok);
  EXPECT_TRUE(parse("<T>x", SourceType::Ts).ok);
  EXPECT_FALSE(parse("let x: number = 1", SourceType::Js).ok);
}

}  // namespace
}  // namespace varlo::js
