// Early errors that depend on where code stands (class bodies, static blocks, field
// initialisers, arrows at the top level) and the sloppy-code exceptions of Annex B.
#include <gtest/gtest.h>

#include <string>

#include "varlo/js/parser.h"

namespace varlo::js {
namespace {

// Feeds short programs to the parser and checks either that they are accepted or that the error
// starts at an exact byte. Each suite is a table of cases run through one parameterised test body,
// which derives the options from the case, parses the code and compares the outcome. Every table
// mixes rejected programs with close relatives that must be accepted, so a rule that reaches too
// far fails just like one that is missing. A new case needs only a table entry.
constexpr std::int64_t OK = -1;

// An aggregate with defaults, so most entries give just the code and the offset. Offsets start at
// zero and count the characters of the resulting string, where an escaped quote is one byte. In
// `class A { m(a = 1) { "use strict" } }` the class head fills bytes 0 to 9, the method head with
// its space 10 to 18, and the brace with its space 19 and 20, so the directive is expected at 21.
struct Case {
  const char* code;
  // Points at the construct that breaks the rule, which may come before the token that reveals it:
  // `f() &&= 1` expects 0, the start of the call, not 4, where the operator stands. For `for
  // ([f()] of o);` it is 6, the call inside the pattern, rather than the pattern's bracket at 5.
  std::int64_t error_at;  // byte offset of the error, or OK
  // Script is the default because the sloppy-mode exceptions exist only there; module code is
  // strict from the start. `f() = 1` is therefore accepted as a script and rejected at 0 as a
  // module.
  ParseGoal goal = ParseGoal::Script;
  // Some programs are listed a second time as TypeScript with the same expected result, which
  // holds both settings to the same rule: `() => new.target` fails at 6 in either.
  SourceType type = SourceType::Js;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as the struct. It makes a failing parameter show up as its source code instead of
// a dump of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.code;
}

// Holds no state; it only ties the test body to the tables that are instantiated with it. Each
// table entry becomes a separate test, so one failing case does not stop the others.
class EarlyErrors : public testing::TestWithParam<Case> {};

TEST_P(EarlyErrors, AcceptOrRejectAtThePosition) {
  const Case& c = GetParam();
  AstContext cx;
  ParseOptions o = ParseOptions::for_type(c.type);
  // Set after `for_type`, whose result replaces the whole options object; in the other order the
  // goal of the case would be lost.
  o.goal = c.goal;
  // The 1 is the position given to the first byte. Reported positions are thus one higher than the
  // table's offsets, and the checks below subtract it again: an error at offset 6 arrives as 7.
  auto r = parse_program(c.code, 1, cx, o);
  // Real offsets are zero or more, so -1 cannot be mistaken for one. Zero could not serve as the
  // marker, since many cases expect their error at the first byte.
  if (c.error_at == OK) {
    EXPECT_TRUE(r.has_value()) << c.code << "\n  -> " << (r ? "" : r.error().message) << " at "
                               << (r ? 0 : r.error().span.start - 1);
    // Accepted programs end here; the checks below demand a failure and read its error.
    return;
  }
  // A fatal check, because a successful result has no error for the next line to read.
  ASSERT_FALSE(r.has_value()) << c.code << " was accepted";
  // Only the position decides. The message is printed for the reader, so rewording an error in the
  // parser does not break these cases.
  EXPECT_EQ(r.error().span.start - 1, c.error_at) << c.code << " (" << r.error().message << ")";
}

// Test names may hold only letters, digits and underscores, which rules out using the code itself.
// The index starts at 0 in every suite, so inserting an entry in the middle of a table renames all
// tests after it; append new entries if names should stay stable.
auto name = [](const testing::TestParamInfo<Case>& i) { return std::to_string(i.index); };

// Short form for the tables, where it stands as the third value of an entry.
constexpr ParseGoal MODULE = ParseGoal::Module;

// A "use strict" directive needs simple parameters in every kind of function, also where the
// code is strict already.
INSTANTIATE_TEST_SUITE_P(
    UseStrictWithNonSimpleParameters, EarlyErrors,
    testing::Values(Case{"class A { m(a = 1) { \"use strict\" } }", 21},
                    Case{"class A { static m({a}) { 'use strict' } }", 26},
                    Case{"class A { set x([v]) { \"use strict\" } }", 23},
                    Case{"class A { *g(...r) { \"use strict\" } }", 21},
                    Case{"class A { async m(a = 1) { \"use strict\" } }", 27},
                    Case{"class A { static async *m([a]) { 'use strict' } }", 33},
                    Case{"class A { constructor(a = 1) { \"use strict\" } }", 31},
                    Case{"({ m(a = 1) { \"use strict\" } })", 14},
                    Case{"({ set x({v}) { \"use strict\" } })", 16},
                    Case{"({ *g(...r) { \"use strict\" } })", 14},
                    Case{"({ async m(a = 1) { \"use strict\" } })", 20},
                    Case{"function f(a = 1) { \"a\"; \"use strict\" }", 25},
                    Case{"function f(a = 1) { \"use strict\" }", 20, MODULE},
                    Case{"(a = 1) => { \"use strict\" }", 13},
                    Case{"class A { m(a = 1) { \"use strict\" } }", 21, ParseGoal::Script,
                         SourceType::Ts},
                    Case{"class A { m(a) { \"use strict\" } }", OK},
                    Case{"({ m(a, b) { \"use strict\" } })", OK},
                    Case{"class A { m(a = 1) { x; \"use strict\" } }", OK},
                    Case{"class A { m(a = 1) { (\"use strict\") } }", OK},
                    Case{"class A { m(a = 1) { \"use strict\".length } }", OK}),
    name);

// `arguments` in a field initialiser or a static block, arrows and nested class keys included;
// ordinary functions and methods start afresh.
INSTANTIATE_TEST_SUITE_P(
    ArgumentsInClassFields, EarlyErrors,
    testing::Values(Case{"class A { x = arguments }", 14},
                    Case{"class A { x = () => arguments }", 20},
                    Case{"class A { x = () => () => { arguments } }", 28},
                    Case{"class A { static x = (a = arguments) => a }", 26},
                    Case{"class A { #x = typeof arguments }", 22},
                    Case{"class A { x = class { [arguments] = 1 } }", 23},
                    Case{"class A { x = class { [arguments]() {} } }", 23},
                    Case{"class A { x = class { y = arguments } }", 26},
                    Case{"class A { x = { [arguments]: 1 } }", 17},
                    Case{"class A { static { arguments } }", 19},
                    Case{"class A { static { () => arguments } }", 25},
                    Case{"class A { x = () => arguments }", 20, ParseGoal::Script, SourceType::Ts},
                    Case{"class A { x = function () { return arguments } }", OK},
                    Case{"class A { x = function () { return () => arguments } }", OK},
                    Case{"class A { x = { m() { return arguments } } }", OK},
                    Case{"class A { x = class { m() { return arguments } } }", OK},
                    Case{"class A { static { function f() { arguments } } }", OK},
                    Case{"function f() { class A { [arguments] = 1 } }", OK},
                    Case{"class A { m() { return () => arguments } }", OK}),
    name);

// A static block reserves `await` in its own code (arrow parameters included), not inside
// the functions, methods, arrow bodies and field initialisers nested in it.
INSTANTIATE_TEST_SUITE_P(
    AwaitInStaticBlocks, EarlyErrors,
    testing::Values(Case{"class A { static { var await } }", 23},
                    Case{"class A { static { await: ; } }", 19},
                    Case{"class A { static { x = { await } } }", 25},
                    Case{"class A { static { await } }", 19},
                    Case{"class A { static { function await() {} } }", 28},
                    Case{"class A { static { (await) => 1 } }", 20},
                    Case{"class A { static { class B { [await] = 1 } } }", 30},
                    Case{"class A { static { async function f() { var await } } }", 44},
                    Case{"class A { static { function f(await) {} } }", OK},
                    Case{"class A { static { function f() { var await; await; } } }", OK},
                    Case{"class A { static { function* g() { await; } } }", OK},
                    Case{"class A { static { (function await() {}) } }", OK},
                    Case{"class A { static { ({ m() { await } }) } }", OK},
                    Case{"class A { static { class B { m() { var await } } } }", OK},
                    Case{"class A { static { class B { x = await } } }", OK},
                    Case{"class A { static { () => await } }", OK},
                    Case{"class A { static { () => { var await } } }", OK},
                    Case{"class A { static { async () => await 1 } }", OK}),
    name);

// `new.target` needs an enclosing function, static block or field initialiser: an arrow
// takes it from where the arrow stands.
INSTANTIATE_TEST_SUITE_P(
    NewTargetInArrows, EarlyErrors,
    testing::Values(Case{"() => new.target", 6}, Case{"() => () => new.target", 12},
                    Case{"(a = new.target) => a", 5}, Case{"async () => new.target", 12},
                    Case{"class A { [() => new.target]() {} }", 17},
                    Case{"x = () => { new.target }", 12, MODULE},
                    Case{"() => new.target", 6, ParseGoal::Script, SourceType::Ts},
                    Case{"function f() { () => new.target }", OK},
                    Case{"function f() { () => () => new.target }", OK},
                    Case{"function f() { (a = new.target) => a }", OK},
                    Case{"class A { x = () => new.target }", OK},
                    Case{"class A { static { () => new.target } }", OK},
                    Case{"({ m() { return () => new.target } })", OK}),
    name);

// Annex B: in sloppy code a call may stand as a simple assignment target (it throws when it
// runs); logical assignments, patterns and strict code still reject it.
INSTANTIATE_TEST_SUITE_P(
    CallAsAssignmentTarget, EarlyErrors,
    testing::Values(Case{"f() = 1", OK}, Case{"f() += 1", OK}, Case{"a.b(c) **= 1", OK},
                    Case{"f()++", OK}, Case{"f()--", OK}, Case{"++f()", OK}, Case{"--f()()", OK},
                    Case{"for (f() in o);", OK}, Case{"for (f() of o);", OK}, Case{"(f()) = 1", OK},
                    Case{"f() = 1", OK, ParseGoal::Script, SourceType::Ts}, Case{"f() &&= 1", 0},
                    Case{"f() ||= 1", 0}, Case{"f() ?\?= 1", 0}, Case{"[f()] = 1", 1},
                    Case{"({a: f()} = 1)", 5}, Case{"[f() = 1] = 2", 1},
                    Case{"({a: f() = 1} = 2)", 5}, Case{"for ([f()] of o);", 6},
                    Case{"new f() = 1", 0}, Case{"f?.() = 1", 0}, Case{"import(x) = 1", 0},
                    Case{"f`` = 1", 0}, Case{"\"use strict\"; f() = 1", 14},
                    Case{"function g() { \"use strict\"; f()++ }", 29},
                    Case{"class A { m() { f() = 1 } }", 16}, Case{"f() = 1", 0, MODULE},
                    Case{"for (f() of o);", 5, MODULE}, Case{"++f()", 2, MODULE}),
    name);

// Annex B: a var may redeclare a simple catch parameter, also as the binding of for-of.
INSTANTIATE_TEST_SUITE_P(CatchParameterRedeclaredByVar, EarlyErrors,
                         testing::Values(Case{"try {} catch (e) { for (var e of xs); }", OK},
                                         Case{"try {} catch (e) { for (var e in xs); }", OK},
                                         Case{"try {} catch (e) { for (var [e] of xs); }", OK},
                                         Case{"try {} catch (e) { { for (var e of xs); } }", OK},
                                         Case{"try {} catch (e) { var e = 1 }", OK},
                                         Case{"try {} catch ([e]) { for (var e of xs); }", 30},
                                         Case{"try {} catch ({e}) { var e }", 25},
                                         Case{"try {} catch (e) { let e }", 23}),
                         name);

}  // namespace
}  // namespace varlo::js
