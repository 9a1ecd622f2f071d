/*
 * Pins down small value types and helpers of the resolver: condition names and their bits, the
 * node_modules inclusion setting, specifier type texts, and UTF-8 checking with lossy replacement.
 * The tests are independent and share no state. Condition and package names are matched exactly,
 * including case.
 */
#include <gtest/gtest.h>

#include "varlo/resolver/call_conditions.h"
#include "varlo/resolver/exports_condition.h"
#include "varlo/resolver/include_node_modules.h"
#include "varlo/resolver/specifier_type.h"
#include "varlo/support/utf8.h"

namespace varlo::resolver {
namespace {

TEST(ParseCondition, KnownNamesExactly) {
  EXPECT_EQ(parse_condition("import"), ExportsCondition::IMPORT);
  EXPECT_EQ(parse_condition("react-server"), ExportsCondition::REACT_SERVER);
  EXPECT_EQ(parse_condition("source"), ExportsCondition(0x20000));
  EXPECT_EQ(parse_condition("default"), ExportsCondition(0x800));
  EXPECT_EQ(parse_condition("Import"), std::nullopt);
  EXPECT_EQ(parse_condition("import "), std::nullopt);
  EXPECT_EQ(parse_condition(""), std::nullopt);
  // Walks the 18 single bits from 1 to 0x20000; each must have a name that parses back to it, and
  // together they must equal ALL. A condition added to ALL above that range fails the last check
  // until the loop bound is raised.
  uint32_t all = 0;
  for (uint32_t bit = 1; bit <= 0x20000; bit <<= 1) {
    auto name = condition_name(ExportsCondition(bit));
    ASSERT_FALSE(name.empty()) << bit;
    EXPECT_EQ(parse_condition(name), ExportsCondition(bit));
    all |= bit;
  }
  EXPECT_EQ(all, to_bits(ExportsCondition::ALL));
}

TEST(CallConditions, SortsKnownAndCustomNames) {
  // "edge" and "Edge" both land in the custom list in input order, since neither is a known name
  // and case is not folded.
  auto c = CallConditions::from_names(std::vector<std::string>{"worker", "edge", "import", "Edge"});
  EXPECT_EQ(c.conditions, ExportsCondition::WORKER | ExportsCondition::IMPORT);
  EXPECT_EQ(c.custom_conditions, (std::vector<std::string>{"edge", "Edge"}));
  EXPECT_FALSE(c.empty());
  EXPECT_TRUE(CallConditions{}.empty());
}

TEST(IncludeNodeModules, Variants) {
  EXPECT_TRUE(IncludeNodeModules{}.includes("x"));
  EXPECT_FALSE(IncludeNodeModules{false}.includes("x"));
  IncludeNodeModules list{IncludeNodeModules::Array{"a", "@s/b"}};
  EXPECT_TRUE(list.includes("a"));
  EXPECT_TRUE(list.includes("@s/b"));
  // The whole package name has to match, so the scoped entry "@s/b" does not cover "b".
  EXPECT_FALSE(list.includes("b"));
  EXPECT_FALSE(list.includes("A"));
  // A map names exceptions: "b" is absent and therefore included, whereas a list excludes what it
  // does not name.
  IncludeNodeModules map{IncludeNodeModules::Map{{"a", false}, {"c", true}}};
  EXPECT_FALSE(map.includes("a"));
  EXPECT_TRUE(map.includes("b"));
  EXPECT_TRUE(map.includes("c"));
}

TEST(SpecifierType, Texts) {
  EXPECT_EQ(parse_specifier_type("esm"), SpecifierType::Esm);
  EXPECT_EQ(parse_specifier_type("commonjs"), SpecifierType::CommonJS);
  EXPECT_EQ(parse_specifier_type("url"), SpecifierType::Url);
  EXPECT_EQ(parse_specifier_type("custom"), std::nullopt);
  EXPECT_EQ(specifier_type_text(SpecifierType::CommonJS), "commonjs");
}

}  // namespace
}  // namespace varlo::resolver

namespace varlo::resolver {
namespace {

TEST(Utf8, ValidityAndLossyReplacement) {
  struct C {
    std::string_view in;
    bool valid;
    std::string_view lossy;
  };
  // An invalid lead byte costs one U+FFFD and each stray continuation byte another, so \xC0\xAF
  // gives two. A valid start that is cut short counts as one unit: \xE2\x82 gives a single U+FFFD,
  // and the x after it is kept.
  for (const C& c :
       {C{"", true, ""},
        C{"plain ascii text, long enough for words", true,
          "plain ascii text, long enough for words"},
        C{"\xC3\xA9", true, "\xC3\xA9"}, C{"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
        C{"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        C{"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        C{"\xF4\x90\x80\x80", false,
          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        C{"a\xE2\x82", false, "a\xEF\xBF\xBD"},                 // cut short
        C{"\xE2\x82x", false, "\xEF\xBF\xBDx"}, C{"\xFF", false, "\xEF\xBF\xBD"}}) {
    EXPECT_EQ(support::is_valid_utf8(c.in), c.valid);
    EXPECT_EQ(support::utf8_lossy(c.in), c.lossy);
  }
}

}  // namespace
}  // namespace varlo::resolver
