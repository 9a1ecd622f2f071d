// Deeply nested input parses on grown stack segments instead of overflowing the native stack.
#include <gtest/gtest.h>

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

bool parses(const std::string& code, SourceType type = SourceType::JS) {
  AstContext cx;
  return parse_program(code, 1, cx, ParseOptions::for_type(type)).has_value();
}

constexpr int DEPTH = 100000;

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
  EXPECT_TRUE(parses("let x: " + nest("A<", "B", ">", DEPTH), SourceType::TS));
  EXPECT_TRUE(parses("let x: " + nest("(", "B", ")", DEPTH), SourceType::TS));
  EXPECT_TRUE(parses("x = " + nest("<a>", "", "</a>", DEPTH), SourceType::JSX));
}

TEST(DeepNesting, NestedArrowCandidatesAreTriedOnce) {
  // Each `(x = (` could start an arrow head; retrying every level from every enclosing attempt
  // would take 2^depth steps.
  EXPECT_TRUE(parses("y = " + nest("(a = ", "1", ")", 200)));
  EXPECT_TRUE(parses("y = " + nest("(a = ", "1", ")", 200), SourceType::TSX));
  // Type-argument candidates too; only termination matters here, not the verdict.
  (void)parses("y = " + nest("f<(a = ", "1", ")>", 200), SourceType::TS);
  EXPECT_FALSE(parses("y = " + nest("(a = ", "1", "", 200)));
}

TEST(DeepNesting, UnterminatedNestingFailsWithAnError) {
  AstContext cx;
  std::string code(DEPTH, '[');
  auto r = parse_program(code, 1, cx, ParseOptions::for_type(SourceType::JS));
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
