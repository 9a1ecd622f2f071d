// Deeply nested input parses on grown stack segments instead of overflowing the native stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

#include "varlo/js/parser.h"

namespace varlo::js {
namespace {

std::string nest(std::string_view open, std::string_view middle, std::string_view close, int n) {
  std::string s;
  s.reserve((open.size() + close.size()) * n + middle.size());
  for (int i = 0; i < n; ++i) s += open;
  s += middle;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

bool parses(const std::string& code, SourceType type = SourceType::Js) {
  AstContext cx;
  return parse_program(code, 1, cx, ParseOptions::for_type(type)).has_value();
}

constexpr int DEPTH = 100000;

// Parses on a thread whose stack is far too small for any unguarded recursion over the depths
// used here, so a walk that misses the guard fails loudly whatever its frame size.
bool parses_on_small_stack(const std::string& code, SourceType type = SourceType::Js) {
  struct Job {
    const std::string* code;
    SourceType type;
    bool ok;
  } job{&code, type, false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    Job* j = static_cast<Job*>(p);
    j->ok = parses(*j->code, j->type);
    return nullptr;
  };
  int rc = pthread_create(&thread, &attr, run, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    ADD_FAILURE() << "could not start a thread";
    return false;
  }
  pthread_join(thread, nullptr);
  return job.ok;
}

TEST(DeepNesting, BracketsParensBlocksAndObjects) {
  EXPECT_TRUE(parses(nest("[", "", "]", DEPTH)));
  EXPECT_TRUE(parses(nest("(", "1", ")", DEPTH)));
  EXPECT_TRUE(parses(nest("{", "", "}", DEPTH)));
  EXPECT_TRUE(parses("x = " + nest("{a:", "1", "}", DEPTH)));
  EXPECT_TRUE(parses("x = " + nest("- ", "1", "", DEPTH)));
  EXPECT_TRUE(parses("x = " + nest("a ? b : ", "c", "", DEPTH)));
  EXPECT_TRUE(parses("x = " + nest("() => ", "1", "", DEPTH)));
  EXPECT_TRUE(parses(nest("if (a) ", ";", "", DEPTH)));
}

TEST(DeepNesting, TypesAndJsx) {
  EXPECT_TRUE(parses("let x: " + nest("A<", "B", ">", DEPTH), SourceType::Ts));
  EXPECT_TRUE(parses("let x: " + nest("(", "B", ")", DEPTH), SourceType::Ts));
  EXPECT_TRUE(parses("x = " + nest("<a>", "", "</a>", DEPTH), SourceType::Jsx));
}

std::string repeat(std::string_view part, int n) {
  std::string s;
  s.reserve(part.size() * n);
  for (int i = 0; i < n; ++i) s += part;
  return s;
}

TEST(DeepNesting, BindingPatternsAndAssignmentTargets) {
  auto ok = [](const std::string& code, SourceType type = SourceType::Js) {
    return parses_on_small_stack(code, type);
  };
  // The parsed pattern is walked again for its bound names and for redeclarations.
  EXPECT_TRUE(ok("var " + nest("[", "z", "]", DEPTH) + " = 1"));
  EXPECT_TRUE(ok("let " + nest("{a:", "z", "}", DEPTH) + " = 1"));
  EXPECT_TRUE(ok("let [" + repeat("...[", DEPTH) + "z" + repeat("]", DEPTH) + "] = 1"));
  EXPECT_TRUE(ok("try {} catch (" + nest("[", "e", "]", DEPTH) + ") {}"));
  EXPECT_TRUE(ok("function f(" + nest("[", "z", "]", DEPTH) + ") {}"));
  EXPECT_TRUE(ok("function f(" + nest("[", "z", "]", DEPTH) + ") {}", SourceType::Ts));
  EXPECT_TRUE(ok("(" + nest("[", "z", "]", DEPTH) + ") => 1"));
  EXPECT_TRUE(ok("export const " + nest("[", "z", "]", DEPTH) + " = 1"));
  // Literals reinterpreted as assignment targets.
  EXPECT_TRUE(ok(nest("[", "z", "]", DEPTH) + " = 1"));
  EXPECT_TRUE(ok("[" + repeat("...[", DEPTH) + "z" + repeat("]", DEPTH) + "] = 1"));
  EXPECT_TRUE(ok("(" + nest("{a:", "z", "}", DEPTH) + " = 1)"));
  EXPECT_TRUE(ok("for (" + nest("[", "z", "]", DEPTH) + " of y);"));
  EXPECT_TRUE(ok(nest("(", "z", ")", DEPTH) + " = 1"));
  EXPECT_TRUE(ok("z" + repeat("!", DEPTH) + " = 1", SourceType::Ts));
  EXPECT_TRUE(ok(nest("(", "z", " as any)", DEPTH) + " = 1", SourceType::Ts));
  // Duplicates are still found at depth.
  EXPECT_FALSE(ok("let " + nest("[", "z, z", "]", DEPTH) + " = 1"));
}

TEST(DeepNesting, DottedNamesAndChainedHeads) {
  auto ok = [](const std::string& code, SourceType type = SourceType::Js) {
    return parses_on_small_stack(code, type);
  };
  std::string dotted = repeat("A.", DEPTH) + "A";
  EXPECT_TRUE(ok("namespace " + dotted + " {}", SourceType::Ts));
  EXPECT_TRUE(ok("declare module " + dotted + " {}", SourceType::Ts));
  EXPECT_TRUE(ok("x = <" + dotted + "></" + dotted + ">", SourceType::Jsx));
  EXPECT_FALSE(ok("x = <" + dotted + "></" + dotted + ".B>", SourceType::Jsx));
  EXPECT_TRUE(ok("x = " + repeat("new ", DEPTH) + "X"));
  EXPECT_TRUE(ok("x = " + repeat("class extends ", DEPTH) + "X" + repeat(" {}", DEPTH)));
  EXPECT_TRUE(ok("x = " + nest("a ** ", "a", "", DEPTH)));
}

TEST(DeepNesting, LabelChainsAreCheckedByName) {
  // Each label of a long chain is checked against the enclosing ones by name, not by a scan
  // of the whole chain (which made 80,000 labels take seconds).
  constexpr int kLabels = 200000;
  std::string chain;
  for (int i = 0; i < kLabels; ++i) chain += "l" + std::to_string(i) + ": ";
  EXPECT_TRUE(
      parses(chain + "for (;;) { break l0; continue l" + std::to_string(kLabels - 1) + "; }"));
  auto message = [](const std::string& code) -> std::string {
    AstContext cx;
    auto r = parse_program(code, 1, cx, ParseOptions::for_type(SourceType::Js));
    return r ? std::string("ok") : r.error().message;
  };
  EXPECT_EQ(message(chain + "l7: ;"), "Label 'l7' has already been declared");
  EXPECT_EQ(message(chain + "{ continue l0; }"),
            "A 'continue' statement can only jump to a label of an enclosing iteration statement");
  EXPECT_EQ(message(chain + "x = function () { break l0; };"), "Undefined label 'l0'");
  struct Case {
    const char* code;
    const char* expected;
  };
  for (const Case& c : {
           // A function body starts a fresh label set; the outer label returns after it.
           Case{"a: { x = function () { a: for (;;) break a; }; break a; }", "ok"},
           Case{"a: { x = () => { a: ; }; a: ; }", "Label 'a' has already been declared"},
           Case{"a: ; a: ; b: { a: ; }", "ok"},
           Case{"a: { b: ; break b; }", "Undefined label 'b'"},
           Case{"x = () => { break a; }; a: ;", "Undefined label 'a'"},
           // Candidates that are parsed, given up and parsed again keep the label set right.
           Case{"x = (function () { a: ; }) ? (b) : c; a: ;", "ok"},
           Case{"a: for (;;) x = (b = function () { a: ; }) => { continue a; };",
                "Undefined label 'a'"},
       }) {
    EXPECT_EQ(message(c.code), c.expected) << c.code;
  }
}

TEST(DeepNesting, RegularExpressionGroups) {
  EXPECT_TRUE(parses_on_small_stack("x = /" + nest("(", "a", ")", DEPTH) + "/"));
  EXPECT_TRUE(parses_on_small_stack("x = /" + nest("(?:", "a", ")", DEPTH) + "/u"));
  EXPECT_FALSE(parses_on_small_stack("x = /" + nest("(", "a", ")", DEPTH) + ")/"));
}

TEST(DeepNesting, NestedArrowCandidatesAreTriedOnce) {
  // Each `(x = (` could start an arrow head; retrying every level from every enclosing attempt
  // would take 2^depth steps.
  EXPECT_TRUE(parses("y = " + nest("(a = ", "1", ")", 200)));
  EXPECT_TRUE(parses("y = " + nest("(a = ", "1", ")", 200), SourceType::Tsx));
  // Type-argument candidates too; only termination matters here, not the verdict.
  (void)parses("y = " + nest("f<(a = ", "1", ")>", 200), SourceType::Ts);
  EXPECT_FALSE(parses("y = " + nest("(a = ", "1", "", 200)));
}

TEST(DeepNesting, UnterminatedNestingFailsWithAnError) {
  AstContext cx;
  std::string code(DEPTH, '[');
  auto r = parse_program(code, 1, cx, ParseOptions::for_type(SourceType::Js));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "Expected ']', got '<eof>'");
}

TEST(DeepNesting, WorksOnAThreadWithASmallStack) {
  // Worker threads of the transform pool have ordinary (smaller) stacks.
  bool ok = false;
  std::thread t([&] { ok = parses(nest("[", "", "]", DEPTH)); });
  t.join();
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace varlo::js
