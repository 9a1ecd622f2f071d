// GCC 12 reports false maybe-uninitialized warnings inside std::regex under sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "varlo/support/glob.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace varlo::support {
namespace {

// Turns the captured byte ranges, end exclusive, into strings. An empty result can mean no match,
// a match without wildcards or a negated pattern, so callers that need to know which pass
// `matched`.
std::vector<std::string> capture_texts(std::string_view pattern, std::string_view text,
                                       bool* matched = nullptr) {
  std::vector<GlobCapture> caps;
  bool m = glob_match_with_captures(pattern, text, caps);
  if (matched) *matched = m;
  std::vector<std::string> out;
  for (const auto& c : caps) out.emplace_back(text.substr(c.begin, c.end - c.begin));
  return out;
}

TEST(GlobMatch, Syntax) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"a.js", "a.js", true},
      {"a.js", "a.jsx", false},
      {"*.js", "a.js", true},
      {"*.js", "src/a.js", false},  // * stays within a segment
      {"*", "", true},
      {"**/*.js", "a.js", true},  // **/ also matches zero segments
      {"**/*.js", "x/y/a.js", true},
      {"src/**/a.js", "src/a.js", true},
      {"src/**/a.js", "src/x/y/a.js", true},
      {"src/**/a.js", "srcx/a.js", false},
      {"src/**", "src/x/y", true},
      {"src/**", "src", false},
      {"a**b", "axxb", true},  // ** inside a segment is a plain star
      {"a**b", "ax/xb", false},
      {"?.js", "a.js", true},
      {"?.js", "ab.js", false},
      {"a?b", "a/b", false},
      {"?", "\xC3\xA9", true},  // one character, not one byte
      {"[abc].js", "b.js", true},
      {"[abc].js", "d.js", false},
      {"[a-c]", "b", true},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[^a]", "b", true},
      {"[^a]", "a", false},
      {"a[!x]b", "a/b", false},  // classes never match a slash
      {"[]a]", "]", true},
      {"[\\]]", "]", true},
      {"[\xC3\xA9]", "\xC3\xA9", true},
      {"[", "[", true},  // unclosed class is literal
      {"a[b", "a[b", true},
      {"{a,b}.js", "b.js", true},
      {"{a,b}.js", "c.js", false},
      {"{,x}a", "a", true},
      {"{a,{b,c}d}", "cd", true},
      {"{a,{b,c}d}", "c", false},
      {"{src,lib}/**/*.css", "lib/x/y.css", true},
      {"{a,b", "{a,b", true},  // unclosed brace is literal
      {"a,b", "a,b", true},
      {"a}", "a}", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\{a,b\\}", "{a,b}", true},
      {"a\\", "a\\", true},
      {"!*.js", "a.css", true},
      {"!*.js", "a.js", false},
      {"!!*.js", "a.js", true},
      {"\\!a", "!a", true},
      {"", "", true},
      {"", "a", false},
      {"a/b", "a/b/", false},  // whole text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  }
}

TEST(GlobMatch, CapturesEachWildcardInPatternOrder) {
  // "**" takes "a/b", the first group "the", "?" the single "n", "*" the remaining "eedle" and the
  // last group "txt". The slash after "**" belongs to no capture.
  EXPECT_EQ(capture_texts("some/**/{the,crazy}/?*.{png,txt}", "some/a/b/the/needle.txt"),
            (std::vector<std::string>{"a/b", "the", "n", "eedle", "txt"}));
  EXPECT_EQ(capture_texts("ui-*", "ui-core"), (std::vector<std::string>{"core"}));
  // Taking as little as possible still has to let the whole text match: stopping at "a" would
  // leave ".b.js" for ".js", so the star grows to "a.b".
  EXPECT_EQ(capture_texts("src/*.js", "src/a.b.js"), (std::vector<std::string>{"a.b"}));
  // Lazy: the first star takes as little as it can.
  EXPECT_EQ(capture_texts("*-*", "a-b-c"), (std::vector<std::string>{"a", "b-c"}));
  // Zero segments give an empty capture.
  EXPECT_EQ(capture_texts("**/x", "x"), (std::vector<std::string>{""}));
  EXPECT_EQ(capture_texts("a/**", "a/b/c"), (std::vector<std::string>{"b/c"}));
  // A brace group is one capture; the wildcards inside it are not numbered.
  EXPECT_EQ(capture_texts("{a*,b}/[xy]", "abc/y"), (std::vector<std::string>{"abc", "y"}));
  // Starts as the opposite of the expected result, so the check below also shows that the helper
  // wrote to it.
  bool matched = true;
  EXPECT_TRUE(capture_texts("*.js", "a.css", &matched).empty());
  EXPECT_FALSE(matched);
  // A negated pattern matches because its inner pattern failed, so there is nothing to capture.
  EXPECT_TRUE(capture_texts("!*.js", "a.css", &matched).empty());
  EXPECT_TRUE(matched);
}

TEST(GlobMatch, CaptureRangesAreByteOffsets) {
  std::vector<GlobCapture> caps;
  // Each accented letter takes two bytes: the middle segment fills bytes 2 to 6, the slash is byte
  // 7 and the final "a" byte 8.
  ASSERT_TRUE(glob_match_with_captures("x/*/?", "x/\xC3\xA9t\xC3\xA9/a", caps));
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(caps[0], (GlobCapture{2, 7}));
  EXPECT_EQ(caps[1], (GlobCapture{8, 9}));
}

TEST(GlobMatch, PathologicalPatternsFinish) {
  std::string text(20000, 'a');
  // The text has no "b", so a matcher that retried each star in turn would go through a vast
  // number of splits before giving up.
  EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*b", text));
  EXPECT_TRUE(glob_match("*a*a*a*a*a*a*a*a*", text));
  std::string dirs;
  for (int i = 0; i < 2000; ++i) dirs += "a/";
  EXPECT_FALSE(glob_match("**/a/**/a/**/a/**/a/**/b", dirs + "a"));
  // Twenty groups of one or two letters give 2^20 combinations, many of them adding up to exactly
  // 30, and each fails only at the final "b".
  EXPECT_FALSE(
      glob_match("{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}"
                 "{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}{a,aa}b",
                 std::string(30, 'a')));
  std::string many_stars;
  for (size_t i = 0; i < kGlobMaxWildcards + 1; ++i) many_stars += "*a";
  EXPECT_FALSE(glob_match(many_stars, "aaaa"));  // over the limit: never matches
}

// An independent reading of the same syntax as an ECMAScript regular expression with lazy
// quantifiers, whose first match has the same preference order.
std::string to_regex(const std::string& p) {
  // Handles just the syntax that the random test's atoms can produce: no escapes, negation or
  // unclosed brackets. Capturing groups are opened only at depth 0, so their numbers line up with
  // the glob's captures.
  std::string r;
  size_t i = 0;
  auto seg_start = [&](size_t k) { return k == 0 || p[k - 1] == '/'; };
  int depth = 0;
  while (i < p.size()) {
    char c = p[i];
    if (c == '*') {
      size_t run = i;
      while (run < p.size() && p[run] == '*') ++run;
      // A globstar is exactly two stars filling a segment outside braces. Adjacent atoms can join,
      // so "*" followed by "**" makes a run of three, which counts as a plain star.
      bool whole = run - i == 2 && seg_start(i) && (run == p.size() || p[run] == '/') && !depth;
      if (whole && run == p.size()) {
        r += "(.*)";
      } else if (whole) {
        r += "(?:(.*?)/)??";
        ++run;
      } else {
        r += depth ? "[^/]*?" : "([^/]*?)";
      }
      i = run;
    } else if (c == '?') {
      r += depth ? "[^/]" : "([^/])";
      ++i;
    } else if (c == '[') {
      // Starting two past the "[" steps over a leading "!" or a "]" that is the first member.
      size_t e = p.find(']', i + 2);
      std::string body = p.substr(i + 1, e - i - 1);
      // "[!a]" becomes "[^/a]", since a negated class would otherwise accept a slash.
      std::string cls = body[0] == '!' ? "[^/" + body.substr(1) + "]" : "[" + body + "]";
      r += depth ? cls : "(" + cls + ")";
      i = e + 1;
    } else if (c == '{') {
      // "{a,b*}" becomes "((?:a|b[^/]*?))": the inner group bounds the alternatives and the outer
      // one records the text.
      r += depth ? "(?:" : "((?:";
      ++depth;
      ++i;
    } else if (c == '}') {
      --depth;
      r += depth ? ")" : "))";
      ++i;
    } else if (c == ',' && depth) {
      r += "|";
      ++i;
    } else {
      if (c == '.' || c == '/') r += '\\';
      r += c;
      ++i;
    }
  }
  return r;
}

TEST(GlobMatch, AgreesWithARegularExpressionReading) {
  // The fixed seed gives the same sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  const char* atoms[] = {"a", "b", "/", "*", "**", "?", "[ab]", "[!a]", "{a,b*}", "{,a/}", "."};
  const char text_chars[] = {'a', 'b', '/', '.'};
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string pattern;
    int atoms_n = 1 + rng() % 6;
    for (int k = 0; k < atoms_n; ++k) pattern += atoms[rng() % std::size(atoms)];
    std::regex re(to_regex(pattern), std::regex::ECMAScript);
    for (int t = 0; t < 8; ++t) {
      std::string text;
      // Lengths run from 0 to 6, so empty texts are covered; short texts over four characters also
      // match often enough to compare captures.
      int len = rng() % 7;
      for (int k = 0; k < len; ++k) text += text_chars[rng() % 4];
      std::smatch m;
      bool expected = std::regex_match(text, m, re);
      bool got = false;
      auto caps = capture_texts(pattern, text, &got);
      ASSERT_EQ(got, expected) << pattern << " vs " << text << " regex " << to_regex(pattern);
      // Captures are compared only when both sides matched, since the assertion above has already
      // made the two results equal.
      if (!got) continue;
      // m[0] holds the whole match, hence the one extra entry. A difference in count stops the
      // test before the loop pairs up unrelated groups.
      ASSERT_EQ(caps.size() + 1, m.size()) << pattern;
      for (size_t k = 0; k < caps.size(); ++k) {
        // A group that took no part, such as a skipped globstar, gives an empty string here, which
        // equals the glob's empty capture.
        EXPECT_EQ(caps[k], m[k + 1].str()) << pattern << " vs " << text << " capture " << k;
      }
      ++compared;
    }
  }
  // Of the 24000 pairs tried, more than 1000 must match, or the capture comparison would have had
  // little to check.
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace varlo::support
