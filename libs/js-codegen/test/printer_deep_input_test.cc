// Deep and long input prints as output linear in its size, without native recursion on its
// depth, with mappings that stay inside the printed text.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <string>
#include <vector>

#include "varlo/js/parser.h"
#include "varlo/js/printer.h"

namespace varlo::js {
namespace {

std::string nested(std::string_view open, std::string_view middle, std::string_view close, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += middle;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

struct Printed {
  std::string error;
  std::string code;
  std::vector<MappingPoint> mappings;
};

Printed print(const std::string& text, SourceType type) {
  Printed out;
  SourceRegistry reg;
  auto file = reg.add("in", SourceNameKind::RealPath, text);
  AstContext cx;
  CommentStore comments;
  auto program = parse_program(**file, cx, ParseOptions::for_type(type), &comments);
  if (!program) {
    out.error = "parse: " + program.error().message;
    return out;
  }
  auto printed = print_program(**program, reg, &comments);
  if (!printed) {
    out.error = "print: " + printed.error().message;
    return out;
  }
  out.code = std::move(printed->code);
  out.mappings = std::move(printed->mappings);
  return out;
}

// Runs `print` on a thread whose stack is far too small for recursion over the input's depth.
Printed print_on_small_stack(const std::string& text, SourceType type) {
  struct Job {
    const std::string* text;
    SourceType type;
    Printed out;
  } job{&text, type, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    Job* j = static_cast<Job*>(p);
    j->out = print(*j->text, j->type);
    return nullptr;
  };
  const int rc = pthread_create(&thread, &attr, run, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    job.out.error = "could not start a thread";
    return std::move(job.out);
  }
  pthread_join(thread, nullptr);
  return std::move(job.out);
}

// Every mapping points at a line of the output and a column inside that line (ASCII output, so
// UTF-16 columns are byte columns).
void expect_mappings_inside(const Printed& p) {
  std::vector<std::size_t> line_lengths;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= p.code.size(); ++i) {
    if (i == p.code.size() || p.code[i] == '\n') {
      line_lengths.push_back(i - start);
      start = i + 1;
    }
  }
  std::size_t outside = 0;
  for (const MappingPoint& m : p.mappings) {
    if (m.generated_line >= line_lengths.size() ||
        m.generated_column > line_lengths[m.generated_line]) {
      ++outside;
    }
  }
  EXPECT_EQ(outside, 0u);
}

TEST(PrinterDeepInput, OutputGrowsLinearlyWithNestingDepth) {
  // Every level on a line of its own, indented one step further, made output quadratic: 10,000
  // nested object literals (40 KB) printed as 400 MB.
  struct Case {
    const char* name;
    SourceType type;
    std::string open, middle, close;
    std::string prefix = "";
  } cases[] = {
      {"objects", SourceType::Js, "{a:", "1", "}", "x = "},
      {"blocks", SourceType::Js, "{", "", "}"},
      {"functions", SourceType::Js, "function f() {", "", "}"},
      {"arrows", SourceType::Js, "() => {", "", "}", "x = "},
      {"namespaces", SourceType::Ts, "namespace a {", "", "}"},
      {"if blocks", SourceType::Js, "if (a) {", "b();", "}"},
      {"object methods", SourceType::Js, "{a() { return {b:", "1", "}; }}", "x = "},
      {"type literals", SourceType::Ts, "{a:", "B", "}", "let x: "},
      {"switches", SourceType::Js, "switch (a) { case 1: ", "", "}"},
  };
  for (const Case& c : cases) {
    const std::string small = c.prefix + nested(c.open, c.middle, c.close, 2000);
    const std::string large = c.prefix + nested(c.open, c.middle, c.close, 4000);
    const Printed a = print(small, c.type);
    const Printed b = print(large, c.type);
    ASSERT_EQ(a.error, "") << c.name;
    ASSERT_EQ(b.error, "") << c.name;
    // Twice the input gives about twice the output, and never more than a fixed factor of it.
    EXPECT_LE(b.code.size(), 2 * a.code.size() + 4096) << c.name;
    EXPECT_LE(b.code.size(), 80 * large.size()) << c.name;
    EXPECT_LE(b.mappings.size(), 4 * large.size()) << c.name;
    expect_mappings_inside(b);
  }
}

TEST(PrinterDeepInput, DeepObjectsGoOnOneLineAndStillParseBack) {
  const std::string text = "x = " + nested("{a: 1, b:", "{}", "}", 3000) + ";";
  const Printed p = print(text, SourceType::Js);
  ASSERT_EQ(p.error, "");
  EXPECT_LE(p.code.size(), 2 * text.size());
  EXPECT_LE(std::count(p.code.begin(), p.code.end(), '\n'), 64);
  const Printed again = print(p.code, SourceType::Js);
  ASSERT_EQ(again.error, "");
  EXPECT_EQ(again.code, p.code);
  expect_mappings_inside(p);
}

TEST(PrinterDeepInput, LongNameChainsPrintWithoutRecursion) {
  constexpr int kSegments = 100000;
  std::string chain = "a";
  for (int i = 0; i < kSegments; ++i) chain += ".b";
  std::string import_chain;
  for (int i = 0; i < kSegments; ++i) import_chain += ".b";
  struct Case {
    SourceType type;
    std::string text;
  } cases[] = {
      {SourceType::Jsx, "x = <" + chain + " />;"},
      {SourceType::Jsx, "x = <" + chain + "></" + chain + ">;"},
      {SourceType::Ts, "let x: " + chain + ";"},
      {SourceType::Ts, "let x: typeof " + chain + ";"},
      {SourceType::Ts, "import x = " + chain + ";"},
      {SourceType::Ts, "export import x = " + chain + ";"},
      {SourceType::Ts, "interface I extends " + chain + " {}"},
      {SourceType::Ts, "class C implements " + chain + " {}"},
      {SourceType::Ts, "f<" + chain + ">();"},
      {SourceType::Ts, "let x: import(\"m\")" + import_chain + ";"},
      {SourceType::Ts, "let x: typeof import(\"m\")" + import_chain + ";"},
  };
  for (const Case& c : cases) {
    const Printed p = print_on_small_stack(c.text, c.type);
    ASSERT_EQ(p.error, "") << c.text.substr(0, 40);
    // The chain comes out as it went in.
    EXPECT_NE(p.code.find(import_chain.substr(0, 1000)), std::string::npos) << c.text.substr(0, 40);
    EXPECT_LE(p.code.size(), c.text.size() + 8) << c.text.substr(0, 40);
    expect_mappings_inside(p);
  }
}

}  // namespace
}  // namespace varlo::js
