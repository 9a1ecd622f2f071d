/*
 * Runs the complete transform on small programs and checks the printed code, the source map and
 * the rendered error text. Programs without macros go through run and code_of; those with macros
 * go through run_with, which passes a callback. ScriptedMacros is that callback: it hands out
 * prepared answers in call order and logs each request, so a test can check both what was asked
 * and what came out. Printed code is mostly compared whole, while maps and error reports are
 * searched for fragments.
 */
#include "varlo/macros/transform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace varlo::macros {
namespace {

using js::SourceType;

// Sets no macro callback, and fixes the report theme so that message texts can be searched for.
Result<TransformResult, TransformFailure> run(SourceType type, std::string code,
                                              std::string filename = "input.js") {
  TransformInput input;
  input.type = type;
  input.filename = std::move(filename);
  input.code = std::move(code);
  return run_transform(input, TransformSettings{js::ReportTheme::Ascii});
}

// Returns an empty string after a failed transform, having recorded the failure with its message.
// ASSERT macros cannot be used here because they need a function returning void.
std::string code_of(SourceType type, std::string code) {
  auto result = run(type, std::move(code));
  EXPECT_TRUE(result) << (result ? "" : result.error().message);
  return result ? result.value().code : std::string();
}

// JSX is accepted in Js as well as Jsx, but not in Ts, where a leading angle bracket starts a type
// assertion; Tsx takes both JSX and types. Type annotations are refused in Js. Import attributes
// parse with either the with or the assert keyword.
TEST(TransformSyntax, KindsChooseTheGrammar) {
  struct Case {
    SourceType type;
    const char* code;
    bool ok;
  };
  const Case cases[] = {
      {SourceType::Js, "const a = <b x=\"1\" />;", true},
      {SourceType::Jsx, "const a = <b />;", true},
      {SourceType::Ts, "const a: number = 1;", true},
      {SourceType::Ts, "const a = <b />;", false},
      {SourceType::Tsx, "const a: number = 1; const b = <c />;", true},
      {SourceType::Js, "const a: number = 1;", false},
      {SourceType::Js, "import a from './a.json' with { type: 'json' };", true},
      {SourceType::Ts, "import a from './a.json' assert { type: 'json' };", true},
  };
  for (const Case& c : cases) {
    auto result = run(c.type, c.code);
    EXPECT_EQ(static_cast<bool>(result), c.ok) << c.code;
  }
}

TEST(TransformSyntax, ErrorNamesFileLineAndColumnAndMessage) {
  auto result = run(SourceType::Js, "let a = 1;\nlet b = ;\n", "dir/some file.js");
  ASSERT_FALSE(result);
  const std::string& message = result.error().message;
  // Line and column both count from 1 in reports: the stray semicolon is the ninth character of
  // the second line.
  EXPECT_NE(message.find("dir/some file.js:2:9"), std::string::npos) << message;
  EXPECT_NE(message.find("let b = ;"), std::string::npos) << message;
}

TEST(TransformOutput, ReprintsScriptsAndModulesWithComments) {
  // The code is printed afresh from the tree, so spacing is normalised and the missing semicolon
  // added, while the trailing comment stays on its line.
  EXPECT_EQ(code_of(SourceType::Js, "let   x=1 // one\n"), "let x = 1; // one\n");
  EXPECT_EQ(code_of(SourceType::Js, "import a from 'a'\nexport { a }"),
            "import a from 'a';\nexport { a };\n");
}

TEST(TransformOutput, ShebangIsTheFirstLine) {
  const std::string code = code_of(SourceType::Js, "#!/usr/bin/env node\nrun();\n");
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(code.rfind("#!/usr/bin/env node\n", 0), 0u) << code;
}

TEST(TransformOutput, AttributesAreWrittenWithWith) {
  const std::string code =
      code_of(SourceType::Js, "import a from './a.json' assert { type: 'json' };");
  // The older keyword is accepted on input but never copied to the output, whichever one the
  // source used.
  EXPECT_NE(code.find("with"), std::string::npos) << code;
  EXPECT_EQ(code.find("assert"), std::string::npos) << code;
}

TEST(TransformMap, ListsTheInputOnceWithoutContent) {
  auto result = run(SourceType::Ts, "let a: string = 'x';\nfoo(a);\n", "src/a.ts");
  ASSERT_TRUE(result);
  const std::string& map = result.value().map;
  EXPECT_NE(map.find("\"version\":3"), std::string::npos) << map;
  EXPECT_NE(map.find("\"sources\":[\"src/a.ts\"]"), std::string::npos) << map;
  EXPECT_EQ(map.find("sourcesContent"), std::string::npos) << map;

  // An empty program is not an error. It maps nothing, and its source list is empty rather than
  // naming the input.
  auto empty = run(SourceType::Js, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value().code, "");
  EXPECT_NE(empty.value().map.find("\"sources\":[]"), std::string::npos) << empty.value().map;
}

// Answers each call from a script of answers, in order, and records what it was asked.
class ScriptedMacros final : public MacroCallback {
 public:
  explicit ScriptedMacros(std::vector<MacroAnswer> answers) : answers_(std::move(answers)) {}
  MacroAnswer call(std::string_view source, std::string_view name, std::vector<MacroValue> args,
                   std::uint32_t line, std::uint32_t column) override {
    // Logged as source#name/argument count@line:column, so one string comparison covers the whole
    // request.
    asked.push_back(std::string(source) + "#" + std::string(name) + "/" +
                    std::to_string(args.size()) + "@" + std::to_string(line) + ":" +
                    std::to_string(column));
    // Once the script runs out, further calls get undefined instead of reading past the end. They
    // are still logged, so a test can notice them.
    if (next_ >= answers_.size()) return MacroValue::undefined();
    // Each answer is moved out and used once, since the index advances with every call.
    return std::move(answers_[next_++]);
  }
  std::vector<std::string> asked;

 private:
  std::vector<MacroAnswer> answers_;
  std::size_t next_ = 0;
};

// The pointer is shared so that the caller can still read the log after the transform has
// finished. A null pointer means that no callback is given.
Result<TransformResult, TransformFailure> run_with(std::shared_ptr<MacroCallback> macros,
                                                   std::string code) {
  TransformInput input;
  input.type = SourceType::Js;
  input.filename = "m.js";
  input.code = std::move(code);
  input.macros = std::move(macros);
  return run_transform(input, TransformSettings{js::ReportTheme::Ascii});
}

// Wraps the failure so that it converts to the error side of an answer.
MacroAnswer fails(MacroFailureKind kind, std::string message) {
  return unexpected(MacroFailure{kind, std::move(message)});
}

TEST(TransformMacros, CallsAreReplacedAndTheImportRemoved) {
  auto macros = std::make_shared<ScriptedMacros>(
      std::vector<MacroAnswer>{MacroValue::number(5), MacroValue::string("x")});
  auto result = run_with(macros,
                         "import { a } from './m' with { type: 'macro' };\n"
                         "import * as ns from 'n' assert { type: 'macro' };\n"
                         "f(a(1, 2));\nns.b();\n");
  ASSERT_TRUE(result) << result.error().message;
  // Each call is replaced where it stood, as an argument or as a whole statement, and both import
  // lines disappear.
  EXPECT_EQ(result.value().code, "f(5);\n\"x\";\n");
  EXPECT_EQ(macros->asked, (std::vector<std::string>{"./m#a/2@3:2", "n#b/0@4:0"}));
}

TEST(TransformMacros, ScriptsAndModulesWithoutMacroImportsNeverCall) {
  auto macros = std::make_shared<ScriptedMacros>(std::vector<MacroAnswer>{});
  // The last program shows that an attribute alone is not enough: its type must be macro. One
  // callback serves all three runs, so a request from any of them would show in the log checked at
  // the end.
  for (const char* code : {"const a = 1; a(2);\n", "import { a } from './m';\na(1);\n",
                           "import { a } from './m' with { type: 'json' };\na(1);\n"}) {
    auto result = run_with(macros, code);
    ASSERT_TRUE(result) << code;
  }
  EXPECT_TRUE(macros->asked.empty());
}

// A failed call does not stop the walk, so the errors of several calls end up in one report. The
// second answer succeeds as a call, but its function text does not parse, and that error points
// into the expansion source instead of m.js.
TEST(TransformMacros, FailuresAreRenderedWithTheirMessagesInOrder) {
  auto macros = std::make_shared<ScriptedMacros>(std::vector<MacroAnswer>{
      fails(MacroFailureKind::Execution, "first failure"),
      MacroValue::function("function ( {"),
      fails(MacroFailureKind::Load, "cannot load"),
  });
  auto result = run_with(macros,
                         "import { a } from './m' with { type: 'macro' };\n"
                         "a();\na();\na();\na(x);\n");
  ASSERT_FALSE(result);
  const std::string& text = result.error().message;
  const std::size_t execution = text.find("Error evaluating macro: first failure");
  const std::size_t load = text.find("Error loading macro: cannot load");
  const std::size_t evaluation = text.find("Could not statically evaluate macro argument");
  // The positions must be known to exist before they are compared: npos is the largest size_t, so
  // a missing load error would otherwise pass as coming later.
  ASSERT_NE(execution, std::string::npos) << text;
  ASSERT_NE(load, std::string::npos) << text;
  EXPECT_GT(load, execution) << text;
  // After the failed load the module is not asked again, so `a(x)` is never evaluated.
  EXPECT_EQ(evaluation, std::string::npos) << text;
  EXPECT_NE(text.find("<macro expansion>"), std::string::npos) << text;
  // Position of the first a() call; the next line looks for the position of the import statement.
  EXPECT_NE(text.find("m.js:2:1"), std::string::npos) << text;
  EXPECT_NE(text.find("m.js:1:1"), std::string::npos) << text;
  // Four calls are written, but the fourth comes after the failed load.
  EXPECT_EQ(macros->asked.size(), 3u);
}

TEST(TransformMacros, WithoutACallbackEveryCallFailsWhereItIsWritten) {
  auto result =
      run_with(nullptr, "import { a } from './m' with { type: 'macro' };\nlet v = a();\n");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("Error evaluating macro: no macro runner was given"),
            std::string::npos)
      << result.error().message;
  EXPECT_NE(result.error().message.find("m.js:2:9"), std::string::npos) << result.error().message;
}

}  // namespace
}  // namespace varlo::macros
