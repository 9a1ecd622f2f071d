#include "varlo/resolver/unique_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace varlo::resolver {
namespace {

// Every value lands in few hash classes, so equal hashes of different values are common.
struct CollidingHash {
  size_t operator()(const std::string& s) const { return s.size() % 3; }
};

// `prefix` followed by the number (appended, which g++ 12 does not mistake for an overlap).
std::string numbered(const char* prefix, size_t i) {
  std::string out(prefix);
  out += std::to_string(i);
  return out;
}

TEST(UniqueList, KeepsFirstOccurrencesInOrderAcrossTheIndexThreshold) {
  for (const size_t count : {1u, 15u, 16u, 17u, 40u, 300u}) {
    UniqueList<std::string, CollidingHash> list;
    std::vector<std::string> expected;
    for (size_t i = 0; i < count; ++i) {
      const std::string value = numbered("v", i);
      EXPECT_TRUE(list.insert(value)) << count << " " << value;
      expected.push_back(value);
      // Every earlier value is found again, whichever way the list is searched now.
      EXPECT_FALSE(list.insert(expected[i / 2])) << count << " " << i;
    }
    for (const std::string& value : expected) EXPECT_FALSE(list.insert(value));
    EXPECT_EQ(std::vector<std::string>(list.items().begin(), list.items().end()), expected)
        << count;
  }
}

TEST(UniqueList, TakeAndClearEmptyTheListForReuse) {
  for (const bool take : {true, false}) {
    UniqueList<std::string, CollidingHash> list;
    for (size_t i = 0; i < 20; ++i) list.insert(numbered("a", i));
    if (take) {
      EXPECT_EQ(list.take().size(), 20u);
    } else {
      list.clear();
    }
    EXPECT_TRUE(list.empty()) << take;
    // Nothing of the first run is remembered, below or above the index threshold.
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < 20; ++i) EXPECT_TRUE(list.insert(numbered("b", i))) << take;
      EXPECT_TRUE(list.insert("a3")) << take;
      EXPECT_FALSE(list.insert("a3")) << take;
      EXPECT_EQ(list.size(), 21u) << take;
      EXPECT_EQ(list.items().back(), "a3") << take;
      list.clear();
    }
  }
}

}  // namespace
}  // namespace varlo::resolver
