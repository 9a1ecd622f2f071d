// @babel/parser (run in Node, with its JSX plugin) decides which JSX inputs are valid; our
// parser must agree on each of these inputs (JS and TSX settings).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "varlo/js/parser.h"
#include "varlo/support/json_string.h"

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

// Asks a reference parser for a verdict on each JSX snippet and requires ours to give the same
// one. The snippets go to a Node script as a JSON array in a temporary file, and its standard
// output comes back through a pipe. Verdicts are matched to snippets purely by position, so the
// script has to answer in input order. Only validity is compared, not trees or messages.
struct JsxCase {
  const char* code;
  bool tsx;
};

// The valid and invalid groups only guide the reader; the expected result always comes from the
// script.
const JsxCase CASES[] = {
    // valid
    {"<div />;", false},
    {"<div className=\"a\" id='b' data-x-y=\"1\" aria-label={x}>hi</div>;", false},
    {"<A.B.C />;", false},
    {"<svg:rect xlink:href=\"#a\" />;", false},
    {"<>a<b>{c}</b>{/* c */}</>;", false},
    {"<a {...props} b {...{ c }} />;", false},
    {"<a>{...children}</a>;", false},
    {"<a b=<c /> />;", false},
    {"<a>&amp; &#123; &#x41; &nbsp; &unknown; & a</a>;", false},
    {"<a>\n  text\n  {x}\n</a>;", false},
    {"x = cond ? <a /> : <b></b>;", false},
    {"f(<a />, <b />);", false},
    {"<a b={() => <c />} />;", false},
    {"<this.Component />;", false},
    {"<a-b c-d=\"e\"></a-b>;", false},
    {"<div>{`template ${x}`}</div>;", false},
    {"const C = () => <><A /></>;", false},
    {"<T,>(x: T) => <a>{x}</a>;", true},
    {"<A<string> b={1} />;", true},
    {"let x = <a>{y as any}</a>;", true},
    {"function f<T>() { return <div />; }", true},
    {"const a = <const T,>(x: T) => x;", true},
    // invalid
    {"<a></b>;", false},
    {"<a>;", false},
    {"<a b=c />;", false},
    {"<a b={} />;", false},
    {"<a.b></a>;", false},
    {"<></a>;", false},
    {"<a {b} />;", false},
    {"<a:b></a>;", false},
    {"<a>{</a>;", false},
    {"<a />>;", false},
};
// Not here: `>` and `}` in JSX text, and `<T>(x) => x` in TSX. @babel/parser 7 accepts them;
// the JSX specification and TypeScript reject them, and the TypeScript oracle test covers them.

TEST(JsxOracle, AgreesWithBabelsParser) {
  const fs::path script = fs::path(VARLO_TEST_DIR) / "test" / "babel_oracle.cjs";
  const fs::path babel =
      fs::path(VARLO_SOURCE_DIR) / "test/corpus/node_modules/@babel/parser/package.json";
  ASSERT_TRUE(fs::exists(babel))
      << "@babel/parser is missing from test/corpus: run scripts/setup.sh";
  // The process id keeps test processes that run at the same time from overwriting each other's
  // input.
  fs::path input =
      fs::temp_directory_path() / ("varlo_jsx_oracle_" + std::to_string(getpid()) + ".json");
  {
    // The inner scope closes the stream, which flushes the file before node opens it.
    std::ofstream out(input);
    out << "[";
    for (std::size_t i = 0; i < std::size(CASES); ++i) {
      std::string code;
      // Snippets contain quotes and line breaks, which must be escaped to keep the array valid
      // JSON.
      support::append_json_string(code, CASES[i].code);
      out << (i ? "," : "") << "{\"code\":" << code
          << ",\"typescript\":" << (CASES[i].tsx ? "true" : "false") << "}";
    }
    out << "]";
  }
  std::string cmd = "node '" + script.string() + "' '" + input.string() + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << "cannot run node";
  std::string result;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) result.append(buf, n);
  int status = pclose(pipe);
  // Comes after `pclose`, which waits for node to finish reading, and before the fatal check, so
  // the file is also removed when node fails.
  fs::remove(input);
  ASSERT_EQ(status, 0) << "node failed: " << result;
  std::vector<bool> verdicts;
  // The key with its quotes and colon is five characters long, so `at + 5` is where the value
  // starts. The output must have no space after the colon, or every verdict would read as false.
  for (std::size_t at = result.find("\"ok\":"); at != std::string::npos;
       at = result.find("\"ok\":", at + 1))
    verdicts.push_back(result.compare(at + 5, 4, "true") == 0);
  ASSERT_EQ(verdicts.size(), std::size(CASES));
  std::size_t valid = 0;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const JsxCase& c = CASES[i];
    AstContext cx;
    auto r = parse_program(c.code, 1, cx,
                           ParseOptions::for_type(c.tsx ? SourceType::Tsx : SourceType::Jsx));
    EXPECT_EQ(r.has_value(), verdicts[i])
        << (c.tsx ? "[tsx] " : "[jsx] ") << c.code
        << "\n  @babel/parser: " << (verdicts[i] ? "valid" : "invalid")
        << ", varlo: " << (r ? "valid" : "invalid (" + r.error().message + ")");
    valid += verdicts[i];
  }
  // Guards against a script that gives one answer to everything. With 32 cases the valid ones must
  // number 11 to 23; the table lists 22.
  EXPECT_GT(valid, 10u);
  EXPECT_LT(valid, std::size(CASES) - 8);
}

}  // namespace
}  // namespace varlo::js
