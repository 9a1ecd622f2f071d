/*
 * Pins down the macro value type and the helpers around it: kinds, truthiness, equality, ordered
 * objects, number text, text forms, and member and index access. Each test builds its own values
 * through the static factories and shares no state with the others. Most expectations compare
 * whole values with ==, so they lean on the equality rules that have a test of their own here. The
 * closing test nests a value 300000 levels deep to show that copying, comparing and destroying do
 * not recurse per level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "varlo/macros/macro_value.h"
#include "varlo/macros/text_form.h"
#include "varlo/macros/value_access.h"

namespace varlo::macros {
namespace {

using V = MacroValue;

// The numeric value of each kind is part of the expectation, so reordering the enumeration fails
// here even if the names stay. A function value is the one row without a typeof text.
TEST(MacroValue, TagsAndTypeofTexts) {
  struct Case {
    MacroValue value;
    int tag;
    const char* type_of;  // nullptr: none
  } cases[] = {
      {V::undefined(), 0, "undefined"},
      {V::null(), 1, "object"},
      {V::boolean(true), 2, "boolean"},
      {V::number(1.5), 3, "number"},
      {V::string("s"), 4, "string"},
      {V::regex("a+", "g"), 5, "object"},
      {V::array(), 6, "object"},
      {V::object(), 7, "object"},
      {V::function("() => 1"), 8, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.value.kind()), c.tag);
    auto t = c.value.typeof_text();
    if (c.type_of) {
      // A fatal check, because the next line dereferences the optional.
      ASSERT_TRUE(t.has_value()) << c.tag;
      EXPECT_EQ(*t, c.type_of);
    } else {
      EXPECT_FALSE(t.has_value());
    }
  }
}

TEST(MacroValue, Truthiness) {
  EXPECT_FALSE(V::undefined().is_truthy());
  EXPECT_FALSE(V::null().is_truthy());
  EXPECT_FALSE(V::boolean(false).is_truthy());
  EXPECT_FALSE(V::number(0).is_truthy());
  EXPECT_FALSE(V::number(-0.0).is_truthy());
  // NaN counts as truthy here, which differs from JavaScript, while both zeros are falsy.
  EXPECT_TRUE(V::number(std::nan("")).is_truthy());
  EXPECT_FALSE(V::string("").is_truthy());
  // Truthiness of a string depends on whether it is empty, not on the number it spells.
  EXPECT_TRUE(V::string("0").is_truthy());
  EXPECT_TRUE(V::regex("", "").is_truthy());
  EXPECT_TRUE(V::array().is_truthy());
  EXPECT_TRUE(V::object().is_truthy());
  EXPECT_TRUE(V::function("f").is_truthy());
}

TEST(MacroValue, CopiesAreDeep) {
  MacroObject inner;
  inner.insert_or_assign("b", V::number(1));
  MacroObject outer;
  outer.insert_or_assign("a", V::object(inner));
  V original = V::object(outer);
  V copy = original;
  // The write goes two levels down through the copy. If copies shared the inner object, the
  // original would read 2 instead of 1 on the next line.
  copy.as_object().find("a")->as_object().insert_or_assign("b", V::number(2));
  EXPECT_EQ(original.as_object().find("a")->as_object().find("b")->as_number(), 1);
  EXPECT_NE(original, copy);
}

TEST(MacroValue, EqualityTellsNaNAndNegativeZeroApart) {
  // Comparing the doubles with plain == would give the opposite answer on this line and the next.
  // The stricter rule lets round-trip tests use EXPECT_EQ on values that hold NaN or negative
  // zero.
  EXPECT_EQ(V::number(std::nan("")), V::number(std::nan("")));
  EXPECT_NE(V::number(0.0), V::number(-0.0));
  EXPECT_EQ(V::array({V::number(std::nan(""))}), V::array({V::number(std::nan(""))}));
  // The kind takes part in equality, so equal text under two different kinds is still unequal.
  EXPECT_NE(V::string("1"), V::number(1));
  EXPECT_NE(V::string("f"), V::function("f"));
}

TEST(MacroObject, KeepsFirstInsertionPositionAndUniqueKeys) {
  MacroObject o;
  o.insert_or_assign("a", V::number(1));
  o.insert_or_assign("b", V::number(2));
  // Assigning to an existing key replaces its value in place: "a" stays in slot 0 with 3 instead
  // of 1, and the size stays 2.
  o.insert_or_assign("a", V::number(3));
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o.begin()[0].key, "a");
  EXPECT_EQ(o.begin()[0].value.as_number(), 3);
  EXPECT_EQ(o.begin()[1].key, "b");
  EXPECT_EQ(o.find("c"), nullptr);
}

TEST(MacroObject, LargeObjectsStayOrderedAndFindEveryKey) {
  // Past the linear-search size the object switches to a hash index; order and lookups hold.
  MacroObject o;
  for (int i = 0; i < 1000; ++i) o.insert_or_assign("k" + std::to_string(i), V::number(i));
  // These overwrites (k0, k3, up to k999) run after the object has grown large, so they must find
  // the existing entries through the index. A missed lookup would append a duplicate and push the
  // size past 1000.
  for (int i = 0; i < 1000; i += 3) o.insert_or_assign("k" + std::to_string(i), V::number(-i));
  ASSERT_EQ(o.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    const V* v = o.find("k" + std::to_string(i));
    ASSERT_NE(v, nullptr) << i;
    // For example, k3 was overwritten and holds -3, while k4 still holds 4.
    EXPECT_EQ(v->as_number(), i % 3 == 0 ? -i : i);
    EXPECT_EQ(o.begin()[i].key, "k" + std::to_string(i));
  }
  // A copy needs lookups that work on its own entries, so both a present and an absent key are
  // tried on it as well as equality.
  MacroObject copy = o;
  EXPECT_EQ(copy, o);
  EXPECT_NE(copy.find("k999"), nullptr);
  EXPECT_EQ(copy.find("k1000"), nullptr);
}

// Numbers are written in plain decimal notation at any magnitude, so 1e21 and 1e-7 are spelled out
// where JavaScript would switch to an exponent. Negative zero keeps its sign, but NaN loses it.
// The digits are the fewest that read back to the same double, which is why 0.1 + 0.2 shows all
// 17.
TEST(NumberText, ShortestRoundTripWithoutExponent) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-42, "-42"},
      {1.5, "1.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {123456789012345680000.0, "123456789012345680000"},
      {1.2345e-10, "0.00000000012345"},
      {-1.5e-5, "-0.000015"},
      {100, "100"},
      {2.5e3, "2500"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
  // The smallest positive double: 323 zeros after the point and then the 5, which makes 324
  // decimal places.
  EXPECT_EQ(number_text(5e-324), "0." + std::string(323, '0') + "5");
  std::string max = number_text(std::numeric_limits<double>::max());
  // The largest double is about 1.8e308, so it has 309 digits before the point: 17 significant
  // ones and then 292 zeros, checked by the two lines below.
  EXPECT_EQ(max.size(), 309u);
  EXPECT_EQ(max.substr(0, 17), "17976931348623157");
  EXPECT_EQ(max.find_first_not_of('0', 17), std::string::npos);
}

TEST(NumberText, EveryTextReadsBackToTheSameDouble) {
  // Round trip over a spread of magnitudes, including values whose shortest form needs 17 digits.
  std::uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    // A xorshift step. The fixed seed yields the same sequence on every run, so a failure can be
    // repeated, and reading the raw bits as a double spreads the samples over the whole exponent
    // range.
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // Infinities have no digits to check, and a NaN would fail the comparison below because it is
    // unequal to itself.
    if (!std::isfinite(d)) continue;
    std::string text = number_text(d);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
  }
}

// The function appends to the string it is given and reports whether the value has a text form, so
// the results of the four accepted calls run together.
TEST(TextForm, OnlyBoolNumberAndStringHaveOne) {
  std::string out;
  EXPECT_TRUE(append_text_form(out, V::boolean(true)));
  EXPECT_TRUE(append_text_form(out, V::boolean(false)));
  EXPECT_TRUE(append_text_form(out, V::number(1.5)));
  EXPECT_TRUE(append_text_form(out, V::string("x")));
  EXPECT_EQ(out, "truefalse1.5x");
  for (const V& v :
       {V::undefined(), V::null(), V::regex("a", ""), V::array(), V::object(), V::function("f")}) {
    EXPECT_FALSE(append_text_form(out, v));
  }
  // A refused value must leave the output untouched, not merely return false.
  EXPECT_EQ(out, "truefalse1.5x");
}

TEST(ValueAccess, MemberReadsObjectEntriesAndStringByteLength) {
  MacroObject o;
  o.insert_or_assign("a", V::number(1));
  EXPECT_EQ(member_access(V::object(o), "a"), V::number(1));
  EXPECT_FALSE(member_access(V::object(o), "b"));
  // Length counts UTF-8 bytes: h is 1, the accented letter 2 and llo 3, giving 6, where JavaScript
  // would say 5.
  EXPECT_EQ(member_access(V::string("h\xC3\xA9llo"), "length"), V::number(6));
  EXPECT_FALSE(member_access(V::string("abc"), "size"));
  // Arrays expose no length through member access, even though strings do.
  EXPECT_FALSE(member_access(V::array({V::number(1)}), "length"));
  EXPECT_FALSE(member_access(V::null(), "a"));
}

TEST(ValueAccess, IndexRules) {
  const double nan = std::nan("");
  MacroObject o;
  o.insert_or_assign("1", V::string("x"));
  o.insert_or_assign("a", V::number(1));
  o.insert_or_assign("1.5", V::string("y"));
  V arr = V::array({V::number(1), V::number(2)});
  struct Case {
    V value;
    V key;
    std::optional<V> expected;
  } cases[] = {
      {V::string("abc"), V::number(1), V::string("b")},
      {V::string("abc"), V::number(1.9), V::string("b")},
      {V::string("abc"), V::number(-3), V::string("a")},
      {V::string("abc"), V::number(nan), V::string("a")},
      {V::string("abc"), V::number(3), std::nullopt},
      {V::string("\xC3\xA9"), V::number(0), std::nullopt},  // first byte of a two-byte character
      {V::string("\xC3\xA9"), V::number(1), std::nullopt},  // continuation byte
      {V::string("a\xC3\xA9z"), V::number(3), V::string("z")},
      {V::string("abc"), V::string("length"), V::number(3)},
      {V::string("abc"), V::string("0"), std::nullopt},
      {arr, V::number(-1), V::number(1)},
      {arr, V::number(1.9), V::number(2)},
      {arr, V::number(2), std::nullopt},
      {arr, V::number(1e300), std::nullopt},
      {arr, V::string("length"), std::nullopt},
      {arr, V::string("0"), std::nullopt},
      {V::object(o), V::string("a"), V::number(1)},
      {V::object(o), V::number(1), V::string("x")},
      {V::object(o), V::number(1.5), V::string("y")},
      {V::object(o), V::number(2), std::nullopt},
      {V::object(o), V::boolean(true), std::nullopt},
      {V::null(), V::number(0), std::nullopt},
      {V::number(5), V::number(0), std::nullopt},
  };
  // Row number in the table above, counted from 0, to identify a failing case.
  int i = 0;
  for (const auto& c : cases) {
    auto got = index_access(c.value, c.key);
    EXPECT_EQ(got, c.expected) << "case " << i;
    ++i;
  }
}

// Converting a double that does not fit into an integer is undefined behaviour in C++, so the
// function has to handle NaN, infinities and huge values before any cast. Too large becomes the
// maximum index, which no real array reaches.
TEST(ValueAccess, IndexFromNumberTruncatesAndSaturates) {
  EXPECT_EQ(index_from_number(-0.5), 0u);
  EXPECT_EQ(index_from_number(std::nan("")), 0u);
  EXPECT_EQ(index_from_number(2.999), 2u);
  EXPECT_EQ(index_from_number(std::numeric_limits<double>::infinity()),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(index_from_number(1e30), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace varlo::macros

namespace varlo::macros {
namespace {

// A copy, comparison or destructor that called itself for each level would need 300000 nested
// stack frames here.
TEST(MacroValue, DeepValuesCopyCompareAndDieWithoutExhaustingTheStack) {
  constexpr int kDepth = 300000;
  MacroValue value = MacroValue::string("leaf");
  for (int i = 0; i < kDepth; ++i) {
    // Alternates the two container kinds so that both take part in the deep chain. The leaf goes
    // into an object first, and since the last step is odd the outermost layer is an array.
    if (i % 2) {
      MacroValue::Array wrap;
      // Moving keeps each step cheap. Copying would duplicate the whole chain built so far at
      // every level, about 45 billion level copies in total.
      wrap.push_back(std::move(value));
      value = MacroValue::array(std::move(wrap));
    } else {
      MacroObject wrap;
      wrap.insert_or_assign("k", std::move(value));
      value = MacroValue::object(std::move(wrap));
    }
  }
  MacroValue copy = value;
  EXPECT_EQ(copy, value);
  copy = MacroValue::null();  // assignment destroys the old deep value
  EXPECT_NE(copy, value);
}

}  // namespace
}  // namespace varlo::macros
