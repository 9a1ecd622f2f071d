#include "varlo/macros/transform.h"

#include <gtest/gtest.h>

#include <string>

namespace varlo::macros {
namespace {

using js::SourceType;

Result<TransformResult, TransformFailure> run(SourceType type, std::string code,
                                              std::string filename = "input.js") {
  TransformInput input;
  input.type = type;
  input.filename = std::move(filename);
  input.code = std::move(code);
  return run_transform(input, TransformSettings{js::ReportTheme::ASCII});
}

std::string code_of(SourceType type, std::string code) {
  auto result = run(type, std::move(code));
  EXPECT_TRUE(result) << (result ? "" : result.error().message);
  return result ? result.value().code : std::string();
}

TEST(TransformSyntax, KindsChooseTheGrammar) {
  struct Case {
    SourceType type;
    const char* code;
    bool ok;
  };
  const Case cases[] = {
      {SourceType::JS, "const a = <b x=\"1\" />;", true},
      {SourceType::JSX, "const a = <b />;", true},
      {SourceType::TS, "const a: number = 1;", true},
      {SourceType::TS, "const a = <b />;", false},
      {SourceType::TSX, "const a: number = 1; const b = <c />;", true},
      {SourceType::JS, "const a: number = 1;", false},
      {SourceType::JS, "import a from './a.json' with { type: 'json' };", true},
      {SourceType::TS, "import a from './a.json' assert { type: 'json' };", true},
  };
  for (const Case& c : cases) {
    auto result = run(c.type, c.code);
    EXPECT_EQ(static_cast<bool>(result), c.ok) << c.code;
  }
}

TEST(TransformSyntax, ErrorNamesFileLineAndColumnAndMessage) {
  auto result = run(SourceType::JS, "let a = 1;\nlet b = ;\n", "dir/some file.js");
  ASSERT_FALSE(result);
  const std::string& message = result.error().message;
  EXPECT_NE(message.find("dir/some file.js:2:9"), std::string::npos) << message;
  EXPECT_NE(message.find("let b = ;"), std::string::npos) << message;
}

TEST(TransformOutput, ReprintsScriptsAndModulesWithComments) {
  EXPECT_EQ(code_of(SourceType::JS, "let   x=1 // one\n"), "let x = 1; // one\n");
  EXPECT_EQ(code_of(SourceType::JS, "import a from 'a'\nexport { a }"),
            "import a from 'a';\nexport { a };\n");
}

TEST(TransformOutput, ShebangIsTheFirstLine) {
  const std::string code = code_of(SourceType::JS, "#!/usr/bin/env node\nrun();\n");
  EXPECT_EQ(code.rfind("#!/usr/bin/env node\n", 0), 0u) << code;
}

TEST(TransformOutput, AttributesAreWrittenWithWith) {
  const std::string code =
      code_of(SourceType::JS, "import a from './a.json' assert { type: 'json' };");
  EXPECT_NE(code.find("with"), std::string::npos) << code;
  EXPECT_EQ(code.find("assert"), std::string::npos) << code;
}

TEST(TransformMap, ListsTheInputOnceWithoutContent) {
  auto result = run(SourceType::TS, "let a: string = 'x';\nfoo(a);\n", "src/a.ts");
  ASSERT_TRUE(result);
  const std::string& map = result.value().map;
  EXPECT_NE(map.find("\"version\":3"), std::string::npos) << map;
  EXPECT_NE(map.find("\"sources\":[\"src/a.ts\"]"), std::string::npos) << map;
  EXPECT_EQ(map.find("sourcesContent"), std::string::npos) << map;

  auto empty = run(SourceType::JS, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value().code, "");
  EXPECT_NE(empty.value().map.find("\"sources\":[]"), std::string::npos) << empty.value().map;
}

}  // namespace
}  // namespace varlo::macros
