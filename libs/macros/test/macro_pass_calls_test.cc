// Which calls are macro calls, the order they run in, what they receive and what replaces them.
#include <string>
#include <vector>

#include "macro_pass_test_support.h"

namespace varlo::macros::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how the macro pass recognises macro calls, evaluates their arguments, asks the callback
// and writes the answers back as expressions. These imports are put in front of a test's body, so
// a, b and d come from module m and ns is the namespace of n. PassRun parses the text, resolves
// scopes, runs the pass and keeps its errors, while ScriptedCallback records the calls and hands
// out answers in call order. A test then compares the recorded calls, the errors with their input
// offsets, or the printed code against reprint, which brings the expected text into the printer's
// form.
constexpr const char* IMPORTS =
    "import { a, b } from \"m\" with { type: \"macro\" };\n"
    "import d from \"m\" with { type: \"macro\" };\n"
    "import * as ns from \"n\" with { type: \"macro\" };\n";

// Runs the pass over the body behind the imports and returns the calls it made, in order, as
// source:name(arguments). It fits bodies that expand without errors: an error fails the test,
// though the calls are still returned because EXPECT does not stop the function.
std::vector<std::string> calls_of(const std::string& body,
                                  js::SourceType type = js::SourceType::Js) {
  // No script is given, so a call is answered with its own text as a string: a(1) yields "a(1)".
  ScriptedCallback callback;
  PassRun run(IMPORTS + body, callback, type);
  EXPECT_THAT(run.errors(), IsEmpty()) << body;
  return callback.describe_calls();
}

TEST(MacroCallShapes, DirectAndNamespaceCalls) {
  // The default import is asked for under the export name default, whatever its local name is, so
  // d() arrives as m:default().
  EXPECT_THAT(calls_of("a(1); d(); b('x', true);"),
              ElementsAre("m:a(1)", "m:default()", "m:b(\"x\", true)"));
  // A namespace call takes its export name from the key, which may be computed as long as it
  // evaluates to a string. 'h' arrives through the constant k, and 'j' + 1 gives j1.
  EXPECT_THAT(calls_of("ns.f(); ns['g'](); const k = 'h'; ns[k](); ns[`i`](); ns['j' + 1]();"),
              ElementsAre("n:f()", "n:g()", "n:h()", "n:i()", "n:j1()"));
}

TEST(MacroCallShapes, OtherCallsStayOrdinary) {
  // Most of these use a or ns where the name does not refer to the import: as a property or member
  // name, an export alias, a name re-exported from another module, or a local that hides the
  // import.
  const char* ordinary[] = {
      "x.a();",
      "x.ns.f();",
      "({ a: 1, ns: 2 }).a;",
      "class C extends D { constructor() { super(); } a() {} ns = 1; }",
      "import('m');",
      "other(1);",
      "export { x as a, y as ns }; let x, y;",
      "export { a, ns as d } from 'elsewhere';",
      "label: for (;;) break label;",
      "function f() { let a = 1; return a(); }",
  };
  for (const char* body : ordinary) {
    SCOPED_TRACE(body);
    ScriptedCallback callback;
    // body is a plain char pointer here, so one side must become a std::string before the two can
    // be joined.
    PassRun run(IMPORTS + std::string(body), callback);
    EXPECT_THAT(callback.calls, IsEmpty());
    EXPECT_THAT(run.errors(), IsEmpty());
    // The expected text leaves IMPORTS out: the macro imports are removed even when nothing calls
    // them, and the rest stays as written.
    EXPECT_EQ(run.code(), reprint(body));
  }
}

// A macro binding anywhere but as the callee of a macro call would be left naming the removed
// import: each such use is reported at the identifier, and no macro runs for it.
TEST(MacroCallShapes, MacroBindingsUsedOtherwiseAreReported) {
  // The name must not occur in the body before the use that is to be reported, since the expected
  // offset comes from a plain first search. In new ns.f(); the search for ns finds index 4.
  const struct {
    const char* body;
    const char* name;  // the binding reported, at its first occurrence in `body`
  } misused[] = {
      {"ns();", "ns"},
      {"ns[1]();", "ns"},
      {"ns[u]();", "ns"},
      {"ns[f()]();", "ns"},
      {"a.x();", "a"},
      {"d.call(null);", "d"},
      {"new a();", "a"},
      {"new ns.f();", "ns"},
      {"a`t`;", "a"},
      {"ns.f`t`;", "ns"},
      {"a?.();", "a"},
      {"ns?.f();", "ns"},
      {"ns.f?.();", "ns"},
      {"(0, a)();", "a"},
      {"(a)();", "a"},
      {"f(a);", "a"},
      {"const g = a;", "a"},
      {"export { a };", "a"},
      {"export { b as c };", "b"},
      {"export default ns;", "ns"},
      {"x = { d };", "d"},
      {"x = ns.f;", "ns"},
      {"typeof a;", "a"},
      {"a = 1;", "a"},
      {"x = () => b;", "b"},
  };
  for (const auto& c : misused) {
    SCOPED_TRACE(c.body);
    const std::string src = IMPORTS + std::string(c.body);
    ScriptedCallback callback;
    PassRun run(src, callback);
    EXPECT_THAT(callback.calls, IsEmpty());
    const std::size_t offset = std::string(IMPORTS).size() + std::string(c.body).find(c.name);
    // Exactly one error is expected per body. For ns[f()](); this means that the key, which cannot
    // be evaluated, adds no error of its own.
    EXPECT_THAT(run.describe_errors(), ElementsAre("MisusedMacro(" + std::string(c.name) +
                                                   "): " + c.name + "@" + std::to_string(offset)));
  }
}

TEST(MacroCallShapes, AMisusedBindingIsReportedAtEachUseAndMacroCallsStillRun) {
  const std::string src = std::string(IMPORTS) + "const f = a;\na(1);\nexport { a, ns };\n";
  ScriptedCallback callback({MacroValue::number(2)});
  PassRun run(src, callback);
  EXPECT_THAT(callback.describe_calls(), ElementsAre("m:a(1)"));
  const std::size_t body = std::string(IMPORTS).size();
  // The a of the first line stands at 10. That line takes 13 characters and a(1); with its newline
  // 6, so export starts at 19 and its two names stand at 28 and 31. The a at 13 is the callee of a
  // macro call and gets no error.
  EXPECT_THAT(run.describe_errors(),
              ElementsAre("MisusedMacro(a): a@" + std::to_string(body + 10),
                          "MisusedMacro(a): a@" + std::to_string(body + 28),
                          "MisusedMacro(ns): ns@" + std::to_string(body + 31)));
}

// k is declared with let, so its value is not taken as known, and true evaluates to something
// other than a string; both calls stay. In the third call 1 + 'a' gives the string 1a, so it runs.
TEST(MacroCallShapes, ANamespaceKeyThatIsNotAStringIsNotEvaluatedAgainOrReported) {
  ScriptedCallback callback;
  const std::string src =
      std::string(IMPORTS) + "let k = 'f'; ns[k](); ns[true](); ns[1 + 'a'](2);";
  PassRun run(src, callback);
  EXPECT_THAT(callback.describe_calls(), ElementsAre("n:1a(2)"));
  // Only the namespace left in the output is reported, not the keys.
  EXPECT_THAT(run.describe_errors(),
              ElementsAre("MisusedMacro(ns): ns@" + std::to_string(offset_of(src, "ns[k]")),
                          "MisusedMacro(ns): ns@" + std::to_string(offset_of(src, "ns[true]"))));
}

// Decorators stay as they are; the macro calls in their arguments run in source order.
TEST(MacroCallShapes, CallsInDecoratorArgumentsAreExpanded) {
  const std::string body =
      "@dec(a(1)) export class C { @p(b('x')) f = 1; m(@q(d()) x: number) {} }\n"
      "export @e(ns.g()) class D {}\n";
  // Answers are used up in call order, so the values in the expected code confirm that order: 10
  // and "y" belong to class C and its field f, 30 to the parameter of m and 40 to class D.
  ScriptedCallback callback({MacroValue::number(10), MacroValue::string("y"),
                             MacroValue::number(30), MacroValue::number(40)});
  PassRun run(IMPORTS + body, callback, js::SourceType::Ts);
  EXPECT_THAT(run.errors(), IsEmpty());
  EXPECT_THAT(callback.describe_calls(),
              ElementsAre("m:a(1)", "m:b(\"x\")", "m:default()", "n:g()"));
  EXPECT_EQ(run.code(),
            reprint("@dec(10) export class C { @p(\"y\") f = 1; m(@q(30) x: number) {} }\n"
                    "export @e(40) class D {}\n",
                    js::SourceType::Ts));
}

TEST(MacroCallShapes, TypeScriptWrappersOfArgumentsAreLookedThrough) {
  // Type arguments, assertions, satisfies and as const add no value of their own, so evaluation
  // continues with the expression they wrap.
  EXPECT_THAT(calls_of("a<string>(1 as number, <any>'s', { k: 2 } satisfies object, [3] as const);",
                       js::SourceType::Ts),
              ElementsAre("m:a(1, \"s\", {k: 2}, [3])"));
}

// var is hoisted, so in h the call a(5) already means the local a although its declaration comes
// later. A method name creates no variable, which is why a(6) inside class C still reaches the
// macro.
TEST(MacroCallShapes, ALocalBindingThatShadowsAMacroIsNotAMacroCall) {
  EXPECT_THAT(calls_of(R"js(
function f(a) { return a(1); }
{ const b = () => 0; b(2); }
const g = (ns) => ns.f(3);
try {} catch (d) { d(4); }
function h() { a(5); var a = f; }
class C { a() {} m() { return a(6); } }
a(7);
)js"),
              ElementsAre("m:a(6)", "m:a(7)"));
  // A shadowing constant is a different binding: giving it away leaves the outer one known.
  EXPECT_THAT(calls_of("const o = { x: 1 }; { const o = { y: 2 }; a(o); f(o); } a(o);"),
              ElementsAre("m:a({y: 2})", "m:a({x: 1})"));
}

// The pass walks the syntax tree and does not follow execution: a call in a function that nobody
// runs, or in a loop body, is expanded once. In a class the computed key a(3) comes before the
// value a(4).
TEST(MacroCallShapes, CallsAreFoundAtAnyDepthInSourceOrder) {
  EXPECT_THAT(calls_of(R"js(
function f(p = a(1)) { return a(2); }
class C { [a(3)] = a(4); static { a(5); } m() { return () => a(6); } }
const t = `${a(7)}`;
const j = <div x={a(8)}>{a(9)}</div>;
if (a(10)) { for (const x of a(11)) while (a(12)) {} }
export default a(13);
)js"),
              ElementsAre("m:a(1)", "m:a(2)", "m:a(3)", "m:a(4)", "m:a(5)", "m:a(6)", "m:a(7)",
                          "m:a(8)", "m:a(9)", "m:a(10)", "m:a(11)", "m:a(12)", "m:a(13)"));
}

TEST(MacroCallOrder, ArgumentsRunBeforeTheCallAndPassTheirResults) {
  ScriptedCallback callback;
  // Inner calls must finish first because their answers are the outer call's arguments. b
  // multiplies by ten, so b(3) gives 30, ns.f receives 30 and answers with its own description,
  // and that string ends up under k in the arguments of a.
  callback.respond = [](const RecordedCall& c) -> MacroAnswer {
    if (c.exported_name == "b") return MacroValue::number(c.arguments[0].as_number() * 10);
    return MacroValue::string(c.describe());
  };
  PassRun run(std::string(IMPORTS) + "const v = a(b(1), [b(2)], { k: ns.f(b(3)) });", callback);
  EXPECT_THAT(callback.describe_calls(), ElementsAre("m:b(1)", "m:b(2)", "m:b(3)", "n:f(30)",
                                                     "m:a(10, [20], {k: \"n:f(30)\"})"));
  EXPECT_EQ(run.code(), reprint(R"js(const v = 'm:a(10, [20], {k: "n:f(30)"})';)js"));
}

TEST(MacroCallOrder, AConstantHoldsTheConvertedResultOfItsInitialiser) {
  // The single scripted answer goes to a(), and k takes it as its known value. Destructuring then
  // gives first = 1 and rest = ["s", null], so b can be called with all three.
  ScriptedCallback callback({
      MacroValue::array({MacroValue::number(1), MacroValue::string("s"), MacroValue::null()}),
  });
  PassRun run(
      std::string(IMPORTS) + "const k = a(); const [first, ...rest] = k; b(k, first, rest);",
      callback);
  EXPECT_THAT(callback.describe_calls(),
              ElementsAre("m:a()", "m:b([1, \"s\", null], 1, [\"s\", null])"));
}

TEST(MacroCallArguments, SpreadsAppendArrayElements) {
  // A spread opens one level: [4, [5]] contributes 4 and the array [5]. An empty array contributes
  // nothing.
  EXPECT_THAT(calls_of("a(...[1, 2], 3); const s = [4, [5]]; a(0, ...s, ...[]);"),
              ElementsAre("m:a(1, 2, 3)", "m:a(0, 4, [5])"));
}

TEST(MacroCallArguments, ConstantsPassedToAMacroAreNotGivenAway) {
  // Passing o to a macro leaves it known, since that call disappears from the program and cannot
  // alter o at run time. Reading o.x hands f just a number, and f(n) passes the primitive 5, which
  // f cannot change either.
  EXPECT_THAT(calls_of(R"js(
const o = { x: 1 };
a(o);
f(a(o), o.x);
b(o);
const n = 5;
f(n);
a(n);
)js"),
              ElementsAre("m:a({x: 1})", "m:a({x: 1})", "m:b({x: 1})", "m:a(5)"));
}

TEST(MacroCallArguments, OrdinaryCallsAndWritesWithdrawConstants) {
  // An object constant counts as known up to the point where ordinary code could change it. a(q)
  // stands before the write to q.x.y and still runs; a(o) and a(p) come too late and are refused.
  const std::string body = R"js(
const o = { x: 1 };
f(o);
a(o);
const p = { x: 1 };
p.x += 1;
a(p);
const q = { x: { y: 1 } };
a(q);
q.x.y = 2;
)js";
  const std::string src = IMPORTS + body;
  ScriptedCallback callback;
  PassRun run(src, callback);
  EXPECT_THAT(callback.describe_calls(), ElementsAre("m:a({x: {y: 1}})"));
  // The blame falls on the place that withdrew the constant, not on the macro call: o inside f(o),
  // two characters after its start, and the whole assignment to p.x.
  EXPECT_THAT(run.describe_errors(),
              ElementsAre("EvaluationError: o@" + std::to_string(offset_of(src, "f(o)") + 2),
                          "EvaluationError: " + at(src, "p.x += 1")));
}

TEST(MacroCallLocation, LineAndDisplayColumnOfTheCallStart) {
  const std::string src = std::string(IMPORTS) +
                          "a();\n"
                          "\t\tb();\n"
                          "x = \"\xE6\xBC\xA2\xE5\xAD\x97\" + a();\n"
                          "y = \"e\xCC\x81\" + b();\n"
                          "z = f(\n  ns.f());\n";
  ScriptedCallback callback;
  PassRun run(src, callback);
  ASSERT_EQ(callback.calls.size(), 5u);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> positions;
  for (const auto& c : callback.calls) positions.emplace_back(c.line, c.column);
  EXPECT_THAT(positions, ElementsAre(std::pair(4u, 0u), std::pair(5u, 8u), std::pair(6u, 13u),
                                     std::pair(7u, 10u), std::pair(9u, 2u)));
}

TEST(MacroCallReplacement, ValuesBecomeExpressions) {
  // The properties must come out in the order they are inserted here.
  MacroObject keys;
  keys.insert_or_assign("my-key", MacroValue::number(1));
  keys.insert_or_assign("ok", MacroValue::array({MacroValue::boolean(false), MacroValue::null()}));
  keys.insert_or_assign("class", MacroValue::regex("a+", "gi"));
  // The answers match the calls in source order: the object goes to o, undefined to b(), the
  // function text to f, -2.5 to n, the string to x and the empty object to the last a().
  ScriptedCallback callback({
      MacroValue::object(keys),
      MacroValue::undefined(),
      MacroValue::function("(x) => x + 1"),
      MacroValue::number(-2.5),
      MacroValue::string("line\nbreak \"q\""),
      MacroValue::object(),
  });
  PassRun run(std::string(IMPORTS) +
                  "const o = a(); b(); export const f = d(), n = ns.n() * 2;\n"
                  "x = a() + 'z'; a();",
              callback);
  EXPECT_THAT(run.errors(), IsEmpty());
  // The empty object needs parentheses, because a statement that starts with a brace would be read
  // as a block.
  EXPECT_EQ(run.code(), reprint(R"js(const o = { "my-key": 1, ok: [false, null], "class": /a+/gi };
undefined;
export const f = (x) => x + 1, n = -2.5 * 2;
x = 'line\nbreak "q"' + 'z';
({});
)js"));
}

TEST(MacroCallReplacement, TheRewrittenProgramParsesAgain) {
  ScriptedCallback callback;
  // A function and an object are the awkward answers here: at the start of a statement, function
  // opens a declaration and a brace opens a block, so a()() and b().k need parentheses once
  // replaced.
  callback.respond = [](const RecordedCall& c) -> MacroAnswer {
    if (c.exported_name == "a") return MacroValue::function("function () { return 1; }");
    MacroObject o;
    o.insert_or_assign("k", MacroValue::number(1));
    return MacroValue::object(o);
  };
  PassRun run(std::string(IMPORTS) + "a()(); b().k; new (a())(); a()``; `${b()}`; (a(), b());",
              callback);
  EXPECT_THAT(run.errors(), IsEmpty());
  std::string code = run.code();
  // reprint returns an error text when parsing fails, so equality shows both that the output
  // parses and that printing it again changes nothing.
  EXPECT_EQ(reprint(code), code);
  EXPECT_EQ(code.find("a()"), std::string::npos) << code;
}

}  // namespace
}  // namespace varlo::macros::testing
