#include "varlo/resolver/small_vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace varlo::resolver {
namespace {

// Long enough never to fit a string's own small buffer, so a lost or doubled element shows
// under the sanitizers.
std::string value(size_t i) {
  return std::string(40, 'x') + std::to_string(i);
}

TEST(SmallVector, HoldsItsElementsInsideAndOnTheHeapAlike) {
  for (const size_t count : {0u, 1u, 3u, 4u, 5u, 9u, 40u}) {
    SmallVector<std::string, 4> v;
    for (size_t i = 0; i < count; ++i) v.push_back(value(i));
    ASSERT_EQ(v.size(), count);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(v[i], value(i)) << count;
    EXPECT_EQ(v.view().size(), count);
  }
}

TEST(SmallVector, AppendsItsOwnElementWhileGrowing) {
  SmallVector<std::string, 2> v;
  v.push_back(value(0));
  v.push_back(v[0]);  // fills the inline storage
  v.push_back(v[1]);  // moves to the heap while copying an element of the old storage
  v.push_back(v[2]);
  v.push_back(v[3]);  // grows again, from the heap
  ASSERT_EQ(v.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(v[i], value(0));
}

TEST(SmallVector, ClearKeepsTheStorageAndTakeMovesTheElementsOut) {
  SmallVector<std::shared_ptr<int>, 2> v;
  auto counted = std::make_shared<int>(7);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5; ++i) v.push_back(counted);
    EXPECT_EQ(counted.use_count(), 6);
    if (round == 1) {
      std::vector<std::shared_ptr<int>> out = v.take();
      EXPECT_EQ(out.size(), 5u);
      EXPECT_EQ(counted.use_count(), 6);  // moved, not copied
    } else {
      v.clear();
    }
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(counted.use_count(), 1);
  }
}

}  // namespace
}  // namespace varlo::resolver
