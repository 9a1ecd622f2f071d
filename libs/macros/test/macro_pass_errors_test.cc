// Failures of macro calls: what is reported where, once, and what the failed call becomes.
#include <pthread.h>

#include <string>
#include <vector>

#include "macro_pass_test_support.h"

namespace varlo::macros::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks what the macro pass reports when a macro call fails and what the failed call turns into.
// Scripted failures, or arguments that cannot be evaluated, go through PassRun, and the recorded
// calls show which requests were still made. A load failure is pinned to the import and silences
// that module's later calls, while execution and evaluation failures point at source text and
// leave later calls alone; the failed calls become null. MacroErrorList drops an error equal to
// one it already holds. The last tests run a very deeply nested program, once on a small thread
// stack.
constexpr const char* IMPORTS =
    "import { a, b } from \"m\" with { type: \"macro\" };\n"
    "import * as ns from \"n\" with { type: \"macro\" };\n";

// Gives the text and offset of the first import of the module, in the form PassRun::where uses for
// a span. Imports in the text must end with a semicolon and a newline, as that pair marks where a
// declaration stops.
std::string import_of(const std::string& src, std::string_view module) {
  std::size_t start = src.find("import");
  while (start != std::string::npos) {
    // Adding 1 keeps the semicolon and leaves out the newline, which matches the span of an import
    // declaration.
    std::size_t end = src.find(";\n", start) + 1;
    std::string_view decl(src.data() + start, end - start);
    // The quotes are part of the search, so m does not match the start of "macro".
    if (decl.find("\"" + std::string(module) + "\"") != std::string_view::npos) {
      return std::string(decl) + "@" + std::to_string(start);
    }
    start = src.find("import", end);
  }
  return "<no import of " + std::string(module) + ">";
}

TEST(MacroLoadFailure, ReportedOnceAtTheImportAndTheModuleIsNotAskedAgain) {
  const std::string src = std::string(IMPORTS) + "x = a(1); y = b(a(2)); z = ns.f(); w = a(3);";
  // Answers are handed out per request made, so 7 goes to ns.f(), the second request, and shows up
  // as the value of z.
  ScriptedCallback callback({load_failure("not found"), MacroValue::number(7)});
  PassRun run(src, callback);
  // a(1) fails to load, so a(2), b(...) and a(3) are not asked; module "n" is unaffected.
  EXPECT_THAT(callback.describe_calls(), ElementsAre("m:a(1)", "n:f()"));
  // One error stands for all four calls to m, and it carries the span of the import, not that of
  // a(1).
  EXPECT_THAT(run.describe_errors(), ElementsAre("LoadError(not found): " + import_of(src, "m")));
  EXPECT_EQ(run.code(), reprint("x = null; y = null; z = 7; w = null;"));
}

TEST(MacroExecutionFailure, ReportedAtTheCallAndLaterCallsStillRun) {
  const std::string src = std::string(IMPORTS) + "a(1);\nb(f(), 2);\nns.g();\na(1);\n";
  // Three answers serve four calls: b(f(), 2) is refused while its argument is evaluated and uses
  // none, so bad goes to ns.g().
  ScriptedCallback callback(
      {execution_failure("boom"), execution_failure("bad"), execution_failure("boom")});
  PassRun run(src, callback);
  EXPECT_THAT(callback.describe_calls(), ElementsAre("m:a(1)", "n:g()", "m:a(1)"));
  // The two boom errors have the same message but different spans, so both are kept. The final 1
  // given to at picks the second a(1).
  EXPECT_THAT(run.describe_errors(), ElementsAre("ExecutionError(boom): " + at(src, "a(1)"),
                                                 "EvaluationError: " + at(src, "f()"),
                                                 "ExecutionError(bad): " + at(src, "ns.g()"),
                                                 "ExecutionError(boom): " + at(src, "a(1)", 1)));
  // A refused call is replaced as a whole, so f() disappears along with b.
  EXPECT_EQ(run.code(), reprint("null; null; null; null;"));
}

TEST(MacroFailureKinds, AKindOtherThanExecutionCountsAsALoadFailure) {
  const std::string src = std::string(IMPORTS) + "a(); b();";
  ScriptedCallback callback({MacroAnswer(
      unexpected(MacroFailure{static_cast<MacroFailureKind>(3), "Invalid error kind"}))});
  PassRun run(src, callback);
  // b() is not requested: the failure has shut off module m, just as a Load failure does.
  EXPECT_EQ(callback.calls.size(), 1u);
  EXPECT_THAT(run.describe_errors(),
              ElementsAre("LoadError(Invalid error kind): " + import_of(src, "m")));
}

TEST(MacroArgumentEvaluation, TheFirstFailingArgumentIsReportedAndNothingIsCalled) {
  struct Case {
    const char* body;
    const char* blamed;  // text of the reported span, searched in the body
  };
  // An unknown name is blamed itself, while a constant is blamed at its initialiser or at the
  // write that withdrew it. A spread whose operand is known but is not an array blames the whole
  // call; a spread of an unknown name blames the name. In a(1, u, v) evaluation stops at u, so v
  // is not reported.
  const Case cases[] = {
      {"let x = 1; a(x);", "x"},
      {"a(1, u, v);", "u"},
      {"a(...u);", "u"},
      {"const s = 'xy'; a(...s);", "a(...s)"},
      {"a(1, ...{ k: 1 });", "a(1, ...{ k: 1 })"},
      {"a(-'x');", "-'x'"},
      {"a(() => 1);", "() => 1"},
      {"const v = f(); a(v);", "f()"},
      {"const o = { k: 1 }; o.k = 2; a(o);", "o.k = 2"},
      {"ns.f(1n);", "1n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string src = std::string(IMPORTS) + c.body;
    ScriptedCallback callback;
    PassRun run(src, callback);
    EXPECT_THAT(callback.calls, IsEmpty());
    std::size_t body_at = std::string_view(IMPORTS).size();
    // The last occurrence is the one meant: in let x = 1; a(x); it is the argument at index 13,
    // not the declaration at 4.
    std::size_t blamed_at = body_at + std::string_view(c.body).rfind(c.blamed);
    EXPECT_THAT(run.describe_errors(), ElementsAre("EvaluationError: " + std::string(c.blamed) +
                                                   "@" + std::to_string(blamed_at)));
  }
}

TEST(MacroErrorDeduplication, EqualErrorsAreReportedOnce) {
  // The three calls that use v fail for the same reason at the same place, f(), so they add up to
  // one error. The two calls a(2) fail with the same message at different offsets and stay
  // separate.
  const std::string src = std::string(IMPORTS) +
                          "const v = f();\n"
                          "a(v); b(v); ns.g([v]);\n"
                          "a(2); a(2);\n";
  ScriptedCallback callback({execution_failure("same"), execution_failure("same")});
  PassRun run(src, callback);
  EXPECT_THAT(run.describe_errors(), ElementsAre("EvaluationError: " + at(src, "f()"),
                                                 "ExecutionError(same): " + at(src, "a(2)"),
                                                 "ExecutionError(same): " + at(src, "a(2)", 1)));
}

TEST(MacroErrorDeduplication, ComparesVariantSpanAndMessage) {
  MacroErrorList list;
  // The spans differ just in their end, so a comparison by start alone would not pass.
  js::Span s1{10, 20};
  js::Span s2{10, 21};
  EXPECT_TRUE(list.record(EvaluationError{s1}));
  EXPECT_FALSE(list.record(EvaluationError{s1}));
  EXPECT_TRUE(list.record(EvaluationError{s2}));
  EXPECT_TRUE(list.record(ExecutionError{"m", s1}));
  EXPECT_FALSE(list.record(ExecutionError{"m", s1}));
  EXPECT_TRUE(list.record(ExecutionError{"other", s1}));
  // Same message and span as an execution error recorded above, but another variant, so it counts
  // as new.
  EXPECT_TRUE(list.record(LoadError{"m", s1}));
  EXPECT_FALSE(list.record(LoadError{"m", s1}));
  EXPECT_TRUE(list.record(js::ParseError{"Unexpected token", s1}));
  EXPECT_FALSE(list.record(js::ParseError{"Unexpected token", s1}));
  EXPECT_TRUE(list.record(js::ParseError{"Unexpected token", s2}));
  // Eleven errors were offered and four were repeats, which leaves seven.
  EXPECT_EQ(list.size(), 7u);
  std::vector<MacroError> taken = list.take();
  EXPECT_EQ(taken.size(), 7u);
  // The errors are handed over in the order they were first recorded, so the first and last
  // entries are the first and last accepted ones.
  EXPECT_EQ(taken[0], MacroError(EvaluationError{s1}));
  EXPECT_EQ(taken[6], MacroError(js::ParseError{"Unexpected token", s2}));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.record(EvaluationError{s1}));  // a taken list starts afresh
}

TEST(MacroReturnedFunction, TextThatIsNotAnExpressionIsAParseErrorInTheExpansion) {
  const std::string src = std::string(IMPORTS) + "x = a(); y = b();";
  // m() {} has the form of a method and cannot stand as an expression; function () {} can, also as
  // an array element. b is still called after the first answer is rejected, so a parse error does
  // not shut off module m.
  ScriptedCallback callback({MacroValue::function("m() {}"),
                             MacroValue::array({MacroValue::function("function () {}")})});
  PassRun run(src, callback);
  ASSERT_EQ(run.errors().size(), 1u);
  const auto* parse = std::get_if<js::ParseError>(&run.errors()[0]);
  ASSERT_NE(parse, nullptr);
  EXPECT_FALSE(parse->message.empty());
  // The span lies in a source of its own, whose name already has one pair of angle brackets; where
  // adds the outer pair for a source that is not the input.
  EXPECT_EQ(run.where(parse->span), "<<macro expansion>>");
  EXPECT_EQ(run.code(), reprint("x = null; y = [function () {}];"));
}

TEST(MacroErrorDiagnostics, MessagesAndSpans) {
  js::Span span{3, 9};
  // Load and execution errors put a fixed prefix before their message, a parse error passes its
  // message through unchanged, and an evaluation error holds no message, just a span.
  const std::pair<MacroError, std::string> cases[] = {
      {EvaluationError{span}, "Could not statically evaluate macro argument"},
      {LoadError{"not found", span}, "Error loading macro: not found"},
      {ExecutionError{"boom", span}, "Error evaluating macro: boom"},
      {js::ParseError{"Expected an expression", span}, "Expected an expression"},
  };
  for (const auto& [error, message] : cases) {
    EXPECT_EQ(macro_error_message(error), message);
    EXPECT_EQ(macro_error_span(error), span);
    js::Diagnostic d = macro_error_diagnostic(error);
    EXPECT_EQ(d, js::Diagnostic::error(message, span));
  }
}

// Deep nesting goes on fresh stack segments instead of overflowing: a macro call at the bottom
// of a very deep expression, with a very deep argument, answered by a very deep value.
void check_deep_program() {
  // The text becomes 20000 nested calls of f around one call of a, whose argument is 20000 nested
  // arrays with the innermost one empty.
  constexpr int DEPTH = 20000;
  std::string src = std::string(IMPORTS) + "x = ";
  for (int i = 0; i < DEPTH; ++i) src += "f(1, ";
  src += "a(";
  for (int i = 0; i < DEPTH; ++i) src += "[";
  for (int i = 0; i < DEPTH; ++i) src += "]";
  src += ")";
  for (int i = 0; i < DEPTH; ++i) src += ")";
  src += ";";
  ScriptedCallback callback;
  std::size_t argument_depth = 0;
  // With respond set, the callback does not render the call as text. The deep argument is walked
  // by a loop, which needs no stack per level.
  callback.respond = [&](const RecordedCall& c) -> MacroAnswer {
    const MacroValue* v = &c.arguments.at(0);
    while (v->is_array() && !v->as_array().empty()) {
      v = &v->as_array()[0];
      ++argument_depth;
    }
    MacroValue deep = MacroValue::number(1);
    // Each round wraps the value built so far, ending with 1 inside 20000 arrays.
    for (int i = 0; i < DEPTH; ++i) {
      MacroValue::Array wrapper;  // not an initializer list, which would copy
      wrapper.push_back(std::move(deep));
      deep = MacroValue::array(std::move(wrapper));
    }
    return deep;
  };
  PassRun run(src, callback);
  EXPECT_THAT(run.errors(), IsEmpty());
  EXPECT_EQ(callback.calls.size(), 1u);
  // The walk stops at the innermost array because it is empty, so 20000 pairs of brackets allow
  // 19999 steps down.
  EXPECT_EQ(argument_depth, static_cast<std::size_t>(DEPTH - 1));
  std::string code = run.code();
  // Looks for the whole answer as one unbroken run, which also requires the printer to put no
  // spaces or line breaks between the brackets.
  EXPECT_NE(code.find(std::string(DEPTH, '[') + "1" + std::string(DEPTH, ']')), std::string::npos);
}

TEST(MacroPassDepth, DeepExpressionsAndValues) {
  check_deep_program();
}

// Pool workers may run with stacks far smaller than the main thread's.
TEST(MacroPassDepth, DeepExpressionsOnASmallThreadStack) {
  // pthreads are used directly because std::thread offers no way to choose the stack size; here it
  // is set to 262144 bytes.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  // The program is built, printed and destroyed inside this call, so the destructors of the deep
  // values run on the small stack as well. The lambda captures nothing, which lets it convert to
  // the function pointer pthread_create expects.
  auto body = [](void*) -> void* {
    check_deep_program();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, nullptr), 0);
  // Joining here keeps the expectations made on that thread within this test.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace
}  // namespace varlo::macros::testing
