// Binding tables: small programs with the expected binding of every identifier written out.
#include <gtest/gtest.h>

#include <ostream>

#include "scope_test_support.h"

namespace varlo::js {
namespace {

using scope_test::check_table;

// Checks scope resolution by table: a row pairs a small program with the binding label expected
// for its identifiers. The suites feed their rows to one parameterised test, which hands the
// program to check_table; that parses it, resolves it, sorts the identifiers by position and
// compares them with the row token by token. Numbers in a table stand for contexts, not nesting
// depth, and are matched afresh for each row: equal numbers must be one context, different numbers
// different ones.
struct Case {
  const char* what;
  // Must parse under the row's source type, since a parse error comes back as a non-empty result
  // and fails the row.
  const char* code;
  // Tokens are split at whitespace and at the last `@`. Keys, labels and type names need a token
  // too, or the row fails with a count mismatch before any binding is compared.
  const char* expected;
  // Rows with JSX or TypeScript syntax must set this, because it selects the parse options.
  SourceType type = SourceType::Js;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Case. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

// Needs no set-up: check_table builds the tree, marks and label maps anew on each call.
class ScopeTable : public testing::TestWithParam<Case> {};

// Rows are numbered by position within their suite, so inserting one in the middle renames the
// tests after it.
TEST_P(ScopeTable, EveryIdentifierHasItsBinding) {
  const Case& c = GetParam();
  // An empty string means a match. Otherwise the text names the first difference and, unless
  // parsing failed, shows both tables; the actual one numbers inner contexts in order of first
  // appearance.
  EXPECT_EQ(check_table(c.code, c.type, c.expected), "") << c.what << "\n  " << c.code;
}

constexpr SourceType TS = SourceType::Ts;
// In TSX the comma in `<T,>` keeps the type parameter from being read as a JSX tag.
constexpr SourceType TSX = SourceType::Tsx;

// A trailing use after the block shows whether a name leaks. In the for-let row the three head
// uses are `i@1`, the body's own `let i` is `i@2`, and the last `i` is `i@g` because neither scope
// reaches it.
INSTANTIATE_TEST_SUITE_P(
    Shadowing, ScopeTable,
    testing::Values(Case{"block let shadows top-level let", "let x = 1; { let x = 2; x; } x; y;",
                         "x@t x@1 x@1 x@t y@g"},
                    Case{"const and class are block scoped", "{ const a = 1; class B {} } a; B;",
                         "a@1 B@1 a@g B@g"},
                    Case{"use before let in a block is that block's binding (TDZ keeps identity)",
                         "let x; { x; let x; }", "x@t x@1 x@1"},
                    Case{"closure reads the parameter and a later top-level var",
                         "function f(a) { return () => a + b; } var b;", "f@t a@1 a@1 b@t b@t"},
                    Case{"inner function parameter shadows outer one",
                         "function f(a) { function g(a) { a; } a; }", "f@t a@1 g@1 a@2 a@2 a@1"},
                    Case{"for-let head has its own scope, body block another",
                         "for (let i = 0; i < 1; i++) { let i; i; } i;", "i@1 i@1 i@1 i@2 i@2 i@g"},
                    Case{"for-of const and for-in var",
                         "for (const k of o) k; for (var v in o) v; k; v;",
                         "k@1 o@g k@1 v@t o@g v@t k@g v@t"},
                    Case{"switch cases share one block",
                         "switch (x) { case 1: let y; break; default: y; }", "x@g y@1 y@1"},
                    Case{"static block keeps its vars", "class A { static { var v; v; } } v;",
                         "A@t v@1 v@1 v@g"}));

// A sloppy block function makes two bindings, one in the block and one var outside, so `{ function
// f() {} } f;` gives `f@1 f@t`. Where the var is blocked, the outer `f` falls back to whatever
// else is visible: `g` when nothing is, `t` for a top-level let, `1` for the parameter. The
// escaped directive has the value `use strict` but not its raw text, so the script stays sloppy.
// In the catch row `var e = 1` writes the parameter (`e@1`) yet still declares the top-level `e`
// read at the end.
INSTANTIATE_TEST_SUITE_P(
    Hoisting, ScopeTable,
    testing::Values(
        Case{"var is hoisted out of blocks to the function",
             "x; { var x; } function f() { x; { var x; } }", "x@t x@t f@t x@1 x@1"},
        Case{"function declaration is hoisted", "f(); function f() {}", "f@t f@t"},
        Case{"sloppy block function is also a var of the enclosing function",
             "{ function f() {} } f;", "f@1 f@t"},
        Case{"sloppy block function inside a function",
             "function g() { { function f() {} f; } f; }", "g@t f@1 f@1 f@2"},
        Case{"no var binding in strict scripts", "'use strict'; { function f() {} } f;", "f@1 f@g"},
        Case{"use strict later in the directive prologue counts",
             "'a'; \"use strict\"; { function f() {} } f;", "f@1 f@g"},
        Case{"escaped use strict is no directive", "'use\\x20strict'; { function f() {} } f;",
             "f@1 f@t"},
        Case{"no var binding in a strict function",
             "function s() { 'use strict'; { function f() {} } f; }", "s@t f@1 f@g"},
        Case{"no var binding inside class bodies", "class K { m() { { function f() {} } f; } }",
             "K@t m@- f@1 f@g"},
        Case{"no var binding in modules", "export {}; { function f() {} } f;", "f@1 f@g"},
        Case{"top-level let blocks the var binding", "let f; { function f() {} } f;",
             "f@t f@1 f@t"},
        Case{"enclosing block let blocks the var binding",
             "function g() { { let f; { function f() {} } } f; }", "g@t f@1 f@2 f@g"},
        Case{"parameter of the same name blocks the var binding",
             "function h(f) { { function f() {} } f; }", "h@t f@1 f@2 f@1"},
        Case{"function as the body of if", "if (x) function f() {} f;", "x@g f@1 f@t"},
        Case{"generator in a block is never hoisted", "{ function* f() {} } f;", "f@1 f@g"},
        Case{"catch parameter: var in the catch body assigns the parameter",
             "try {} catch (e) { var e = 1; } e;", "e@1 e@1 e@t"}));

// A default value or other parameter expression splits parameters from body vars: `a = x` reads
// `x@t` while the body's `var x` is `x@2`. Without one, parameter and var share a context, also
// for `{ a }`, whose shorthand lists the key `a@-` and then the binding `a@1`. An expression's own
// name sits in a scope around the function, hence `g@1` against the body's `g@2`.
INSTANTIATE_TEST_SUITE_P(
    FunctionsAndClasses, ScopeTable,
    testing::Values(Case{"default value sees outer x, not the body var",
                         "var x; function f(a = x) { var x; return a; }",
                         "x@t f@t a@1 x@t x@2 a@1"},
                    Case{"with parameter expressions a body var is a new binding",
                         "function g(a, h = () => a) { var a; a; }", "g@t a@1 h@1 a@1 a@2 a@2"},
                    Case{"simple parameters share the body's var", "function k(a) { var a; a; }",
                         "k@t a@1 a@1 a@1"},
                    Case{"destructured parameters without expressions share it too",
                         "function k({ a }) { var a; a; }", "k@t a@- a@1 a@1 a@1"},
                    Case{"named function expression sees its own name",
                         "var f = function f() { f; }; f;", "f@t f@1 f@1 f@t"},
                    Case{"body var shadows the function expression name",
                         "(function g() { var g; g; });", "g@1 g@2 g@2"},
                    Case{"class expression name is bound inside the class only",
                         "const C = class C { m() { C; } }; C;", "C@t C@1 m@- C@1 C@t"},
                    Case{"class declaration name inside its body",
                         "class A { static x = A; [A] = 1 }", "A@t x@- A@t A@t"},
                    Case{"arguments belongs to the nearest ordinary function",
                         "function f() { arguments; () => arguments; } arguments;",
                         "f@t arguments@1 arguments@1 arguments@g"},
                    Case{"catch parameter and body", "let e; try {} catch (e) { e; let z; } e; z;",
                         "e@t e@1 e@1 z@2 e@t z@g"},
                    Case{"destructured catch parameter", "try {} catch ({ a, b: [c] }) { a; c; }",
                         "a@- a@1 b@- c@1 a@1 c@1"}));

// A shorthand property yields two identifiers at one position, key first, so `{ a }` reads `a@-
// a@t`. Private names are a separate node kind and get no token, which is why `#p` and `this.#p`
// are absent from the class row.
INSTANTIATE_TEST_SUITE_P(
    NamesThatAreNoReferences, ScopeTable,
    testing::Values(
        Case{"labels are not bindings", "a: for (;;) { break a; continue a; } a;",
             "a@- a@- a@- a@g"},
        Case{"property keys and member names", "var o = { a: 1, [b]: 2, c() {} }; o.a; o[b]; o?.c;",
             "o@t a@- b@g c@- o@t a@- o@t b@g o@t c@-"},
        Case{"shorthand property is a reference", "const a = 1; const o = { a };",
             "a@t o@t a@- a@t"},
        Case{"shorthand in a destructuring assignment is a reference", "({ a, b: c } = o);",
             "a@- a@g b@- c@g o@g"},
        Case{"shorthand binding with default", "const { a = b } = o; a;", "a@- a@t b@g o@g a@t"},
        Case{"class members and private names", "class A { x = y; #p; m() { this.#p; } }",
             "A@t x@- y@g m@-"},
        Case{"new.target and import.meta", "function f() { new.target; }", "f@t new@- target@-"}));

// Unlike object shorthand, `{ a }` in an import or export list yields a single token. With `b as
// c` only `c` is bound, so the later `b` is `b@g`; `type@-` is the key of the import attribute.
INSTANTIATE_TEST_SUITE_P(
    Modules, ScopeTable,
    testing::Values(
        Case{"import bindings and the names of the other module",
             "import { a, b as c } from 'm'; import d, * as ns from 'n'; a; c; d; ns; b;",
             "a@t b@- c@t d@t ns@t a@t c@t d@t ns@t b@g"},
        Case{"a local that shadows an import is another binding",
             "import { m } from 'm' with { type: 'macro' }; m(); function f(m) { m(); } "
             "{ let m; m(); }",
             "m@t type@- m@t f@t m@1 m@1 m@2 m@2"},
        Case{"call before the import still refers to it", "m(); import { m } from 'm';", "m@t m@t"},
        Case{"export lists refer to locals; re-exports do not",
             "const x = 1; export { x as y }; export { z } from 'm'; export default x;",
             "x@t x@t y@- z@- x@t"},
        Case{"exported declarations are top-level bindings",
             "export function f() { g; } export const g = 1; export default class C {}",
             "f@t g@t g@t C@t"}));

// The object of a member tag is a reference whatever its case, so `<foo.bar />` gives `foo@g`
// while `<foo />` gives `foo@-`. Closing tags are listed as well.
INSTANTIATE_TEST_SUITE_P(
    Jsx, ScopeTable,
    testing::Values(Case{
        "capitalised and member tags are references, lower-case and namespaced ones not",
        "const Foo = 1; <div><Foo.Bar x={y} /><foo /><Foo></Foo><a:b /><foo.bar /></div>",
        "Foo@t div@- Foo@t Bar@- x@- y@g foo@- Foo@t Foo@t a@- b@- foo@g bar@- div@-",
        SourceType::Jsx}));

// Names in type positions stay `-` even when a value shares the name: in `let a: T = T` the first
// is `T@-`, the second `T@t`. Merged enums share one member context, so `C = B` finds `B@1`.
// Merged namespaces share only exports: `x` is `x@1` in both bodies, while the unexported `y` is
// `y@2` in the first and `y@g` in the second. The string-named member `'a'` has no token, though
// the reference to it is `a@2`.
INSTANTIATE_TEST_SUITE_P(
    TypeScript, ScopeTable,
    testing::Values(
        Case{"type positions never resolve to values",
             "const T = 1; type T = string; let a: T = T; interface I { x: T } "
             "function f<U>(p: U): T { return p; }",
             "T@t T@- a@t T@- T@t I@- x@- T@- f@t U@- p@1 U@- T@- p@1", TS},
        Case{"type-only imports declare no value",
             "import type { A } from 'm'; import { type B, C } from 'm'; A; B; C;",
             "A@- B@- C@t A@g B@g C@t", TS},
        Case{"type assertions keep only the expression",
             "let v = x as T; let w = <T>y; z!; f<T>(q);",
             "v@t x@g T@- w@t T@- y@g z@g f@g T@- q@g", TS},
        Case{"enum members are in scope in the initialisers, also across merged enums",
             "enum E { A, B = A } enum E { C = B } E; enum S { 'a' = 1, b = a }",
             "E@t A@1 B@1 A@1 E@t C@1 B@1 E@t S@t b@2 a@2", TS},
        Case{"namespace exports are shared by merged namespaces",
             "namespace N { x; export const x = 1; const y = x; } namespace N { x; y; } N;",
             "N@t x@1 x@1 y@2 x@1 N@t x@1 y@g N@t", TS},
        Case{"an enum inside an exported function of a namespace keeps its members",
             "namespace N { export function f() { enum E { A, B = A } } }",
             "N@t f@1 E@2 A@3 B@3 A@3", TS},
        Case{"exported enums and nested namespaces join the namespace's members",
             "namespace N { export enum E { A } export namespace M { export const c = E.A } } "
             "namespace N { E; M; c; }",
             "N@t E@1 A@2 M@1 c@3 E@1 A@- N@t E@1 M@1 c@g", TS},
        Case{"a namespace of types only is no value", "namespace T { type Q = 1 } T;",
             "T@- Q@- T@g", TS},
        Case{"dotted namespaces", "namespace A.B { export const x = 1 } namespace A.B { x }",
             "A@t B@1 x@2 A@t B@1 x@2", TS},
        Case{"import equals declares a value and reads its entity",
             "import x = require('m'); x; namespace N { export const z = 1 } import y = N.z; y;",
             "x@t x@t N@t z@1 y@t N@t z@- y@t", TS},
        Case{"declare creates value bindings",
             "declare const d: number; d; declare function g(): void; g();", "d@t d@t g@t g@t", TS},
        Case{"this parameter is no binding", "function f(this: W, a) { a; }",
             "f@t this@- W@- a@1 a@1", TS},
        Case{"parameter properties are parameters",
             "class P { constructor(private q: number) { q; } }", "P@t constructor@- q@1 q@1", TS},
        Case{"ambient module blocks are a world of their own",
             "declare module 'm' { const k: number; } k;", "k@1 k@g", TS},
        Case{"generic arrow in TSX", "const id = <T,>(v: T) => v;", "id@t T@- v@1 T@- v@1", TSX}));

}  // namespace
}  // namespace varlo::js
