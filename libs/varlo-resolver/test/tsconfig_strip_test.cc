/*
 * Checks strip_json_comments against a table of small texts: comments and trailing commas must
 * become spaces, newlines stay, and string contents are left alone. Each row is one parameterized
 * test that strips a copy of the input and compares the result byte for byte.
 */
#include "varlo/resolver/tsconfig_strip.h"

#include <gtest/gtest.h>

#include <string>

namespace varlo::resolver {
namespace {

// Takes its argument by value because strip_json_comments edits the string in place.
std::string strip(std::string s) {
  strip_json_comments(s);
  return s;
}

struct StripCase {
  const char* name;
  std::string in;
  std::string out;
};

class TsconfigStripTest : public testing::TestWithParam<StripCase> {};

TEST_P(TsconfigStripTest, BlanksExactlyTheRemovedBytes) {
  const StripCase& c = GetParam();
  std::string got = strip(c.in);
  EXPECT_EQ(got, c.out);
  EXPECT_EQ(got.size(), c.in.size());
}

// A comma goes only when a closing bracket follows, past whitespace and comments: "[1, // c\n]"
// loses the comma and the four comment bytes. A lone slash is blanked and ends the work, so the
// later comma and comment in "[1 /2, // c\n]" survive.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsconfigStripTest,
    testing::Values(
        StripCase{"line_comment_keeps_newline", "{// c\n\"a\":1}", "{    \n\"a\":1}"},
        StripCase{"hash_comment", "# top\n{}", "     \n{}"},
        StripCase{"block_comment", "{/* x\ny */\"a\":1}", "{    \n    \"a\":1}"},
        StripCase{"block_closed_by_double_star", "/* a **/1", "        1"},
        StripCase{"unclosed_block_runs_to_end", "1/* abc", "1      "},
        StripCase{"slashes_inside_string_kept", R"({"u":"http://x/*y*/#z"})",
                  R"({"u":"http://x/*y*/#z"})"},
        StripCase{"escaped_quote_in_string", R"({"a":"\"//"})", R"({"a":"\"//"})"},
        StripCase{"trailing_comma_object", "{\"a\":1,}", "{\"a\":1 }"},
        StripCase{"trailing_comma_array_with_ws", "[1,2 ,\n\t]", "[1,2  \n\t]"},
        StripCase{"trailing_comma_before_comment", "[1, // c\n]", "[1      \n]"},
        StripCase{"trailing_comma_before_block_comment", "{\"a\":1,/*x*/}", "{\"a\":1      }"},
        StripCase{"comma_before_string_kept", R"({"a":1, "b//":2})", R"({"a":1, "b//":2})"},
        StripCase{"inner_comma_kept", "[1,2]", "[1,2]"},
        StripCase{"lone_slash_stops_removal", "[1 /2, // c\n]", "[1  2, // c\n]"},
        StripCase{"lone_slash_at_end", "1/", "1 "},
        StripCase{"utf8_in_comment_per_byte", "1//\xC3\xA9\n", "1    \n"},
        StripCase{"unclosed_string", "\"abc // x", "\"abc // x"}, StripCase{"empty", "", ""}),
    [](const testing::TestParamInfo<StripCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace varlo::resolver
