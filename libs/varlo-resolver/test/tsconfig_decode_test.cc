// Strict decoding of tsconfig.json text (after comment blanking), with its exact messages.
#include <gtest/gtest.h>

#include <string>

#include "varlo/resolver/serialized_tsconfig.h"
#include "varlo/resolver/tsconfig_strip.h"

namespace varlo::resolver {
namespace {

// Takes the text by value because the comments are stripped in place; the decoder itself then sees
// none.
Result<SerializedTsConfigWrapper, support::JsonError> decode(std::string text) {
  strip_json_comments(text);
  return decode_tsconfig(text);
}

TEST(TsconfigDecodeTest, ReadsTheOptionsWithCommentsAndTrailingCommas) {
  auto r = decode(R"(// top
{
  /* options */
  "compilerOptions": {
    "baseUrl": "./src", # hash comment
    "paths": {"@/*": ["./src/*", "./gen/*",], "x": [],},
    "moduleSuffixes": [".ios", ""],
    "strict": true,
  },
  "extends": ["./base", "@tsconfig/node20/tsconfig.json"],
  "include": ["src/**/*"],
})");
  ASSERT_TRUE(r) << r.error().to_string();
  const SerializedTsConfig& o = r->compiler_options;
  EXPECT_EQ(o.base_url, std::optional<std::string>("./src"));
  ASSERT_TRUE(o.paths);
  ASSERT_EQ(o.paths->size(), 2u);
  EXPECT_EQ(to_text((*o.paths)[0].key).view(), "@/*");
  EXPECT_EQ((*o.paths)[0].targets, (std::vector<std::string>{"./src/*", "./gen/*"}));
  // A key with an empty list is kept as an entry without targets; it is not dropped as if it were
  // absent.
  EXPECT_TRUE((*o.paths)[1].targets.empty());
  // The empty suffix is a real element, and it matters to resolution: it stands for the name
  // without a suffix.
  EXPECT_EQ(o.module_suffixes, (std::optional<std::vector<std::string>>({".ios", ""})));
  ASSERT_EQ(r->extends.size(), 2u);
  // The entries are parsed into specifiers while decoding, so "./base" and
  // "@tsconfig/node20/tsconfig.json" already differ in kind here.
  EXPECT_EQ(r->extends[0].kind(), Specifier::Kind::Relative);
  EXPECT_EQ(r->extends[1].kind(), Specifier::Kind::Package);
}

// For these three options null and a missing key give the same empty optional. That does not hold
// for "extends", where null is an error (see extends_null below).
TEST(TsconfigDecodeTest, NullMeansAbsentAndMissingKeysDefault) {
  auto r =
      decode(R"({"compilerOptions": {"baseUrl": null, "paths": null, "moduleSuffixes": null}})");
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_FALSE(r->compiler_options.base_url);
  EXPECT_FALSE(r->compiler_options.paths);
  EXPECT_FALSE(r->compiler_options.module_suffixes);
  EXPECT_TRUE(r->extends.empty());
  auto empty = decode("{}");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->compiler_options.paths);
}

// A lone string in "extends" becomes a list of one.
TEST(TsconfigDecodeTest, SingleExtendsStringAndRepeatedPathsKey) {
  auto r = decode(R"({"extends": "./base.json",
    "compilerOptions": {"paths": {"a/*": ["1"], "b": ["2"], "a/*": ["3"]}}})");
  ASSERT_TRUE(r) << r.error().to_string();
  ASSERT_EQ(r->extends.size(), 1u);
  ASSERT_EQ(r->compiler_options.paths->size(), 2u);
  // The first place and the last value.
  EXPECT_EQ(to_text((*r->compiler_options.paths)[0].key).view(), "a/*");
  EXPECT_EQ((*r->compiler_options.paths)[0].targets, std::vector<std::string>{"3"});
}

// One text that must be rejected. The name becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct BadCase {
  const char* name;
  const char* text;
  const char* message;  // the description, before " at line"
  // Counted from 1, at the place where the decoder gives up.
  uint32_t line;
};

class TsconfigDecodeErrorTest : public ::testing::TestWithParam<BadCase> {};

// One bad value rejects the whole text; no partly filled result comes back.
TEST_P(TsconfigDecodeErrorTest, FailsTheWholeFile) {
  const BadCase& c = GetParam();
  auto r = decode(c.text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, c.message);
  EXPECT_EQ(r.error().line, c.line);
  // rfind with position 0 can match only at the start, so this checks that the full text begins
  // with the message and leaves the position after it open.
  EXPECT_EQ(r.error().to_string().rfind(c.message, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TsconfigDecodeErrorTest,
    ::testing::Values(
        BadCase{"top_level_array", "[]",
                "invalid type: sequence, expected struct SerializedTsConfigWrapper", 1},
        BadCase{"top_level_number", "5",
                "invalid type: integer `5`, expected struct SerializedTsConfigWrapper", 1},
        BadCase{"options_string", "{\"compilerOptions\": \"x\"}",
                "invalid type: string \"x\", expected struct SerializedTsConfig", 1},
        BadCase{"base_url_number", "{\n\"compilerOptions\": {\n\"baseUrl\": 5}}",
                "invalid type: integer `5`, expected a string", 3},
        BadCase{"paths_array", "{\"compilerOptions\": {\"paths\": []}}",
                "invalid type: sequence, expected a map", 1},
        BadCase{"paths_value_string", "{\"compilerOptions\": {\"paths\": {\"a\": \"b\"}}}",
                "invalid type: string \"b\", expected a sequence", 1},
        BadCase{"paths_element_number", "{\"compilerOptions\": {\"paths\": {\"a\": [1]}}}",
                "invalid type: integer `1`, expected a string", 1},
        BadCase{"paths_bad_key", "{\"compilerOptions\": {\"paths\": {\"\": []}}}",
                "Invalid specifier", 1},
        BadCase{"paths_scope_key", "{\"compilerOptions\": {\"paths\": {\"@scope\": []}}}",
                "Invalid specifier", 1},
        BadCase{"suffixes_string", "{\"compilerOptions\": {\"moduleSuffixes\": \".ios\"}}",
                "invalid type: string \".ios\", expected a sequence", 1},
        BadCase{"extends_number", "{\"extends\": 5}",
                "data did not match any variant of untagged enum StringOrArray", 1},
        BadCase{"extends_null", "{\"extends\": null}",
                "data did not match any variant of untagged enum StringOrArray", 1},
        BadCase{"extends_bad_element", "{\"extends\": [\"./a\", 1]}",
                "data did not match any variant of untagged enum StringOrArray", 1},
        BadCase{"extends_empty_text", "{\"extends\": \"\"}",
                "data did not match any variant of untagged enum StringOrArray", 1},
        BadCase{"duplicate_options", "{\"compilerOptions\": {}, \"compilerOptions\": {}}",
                "duplicate field `compilerOptions`", 1},
        BadCase{"duplicate_base_url",
                "{\"compilerOptions\": {\"baseUrl\": \"a\",\n\"baseUrl\": \"b\"}}",
                "duplicate field `baseUrl`", 2},
        BadCase{"syntax_in_unknown_key", "{\"include\": [1 2]}", "expected `,` or `]`", 1},
        BadCase{"unclosed", "{\"compilerOptions\": {", "EOF while parsing an object", 1},
        BadCase{"lone_slash", "{\"a\": 1 / 2}", "expected `,` or `}`", 1},
        BadCase{"trailing_characters", "{} x", "trailing characters", 1}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace varlo::resolver
