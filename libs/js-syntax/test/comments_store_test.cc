/*
 * Checks how a comment store files comments under a position and a side, and how it hands them
 * out. Taking passes on the untaken comments and marks them, so a second take yields nothing until
 * `reset_taken`; plain reads ignore the mark. Range calls include both ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varlo/js/comments.h"

namespace varlo::js {
namespace {

Comment line(std::string_view text, Pos start) {
  // The 2 counts the `//`, which `text` leaves out: `line("a", 1)` spans 1 to 4.
  return Comment{CommentKind::Line, Span{start, static_cast<Pos>(start + 2 + text.size())}, text,
                 false};
}

TEST(CommentStore, KeepsInsertionOrderPerKeyAndTakesOnce) {
  CommentStore store;
  store.add_leading(10, line("a", 1));
  store.add_leading(10, line("b", 5));
  store.add_trailing(10, line("t", 11));
  EXPECT_TRUE(store.has_leading(10));
  EXPECT_FALSE(store.has_leading(11));
  std::vector<std::string> seen;
  store.take_leading(10, [&](const Comment& c) { seen.emplace_back(c.text); });
  store.take_leading(10, [&](const Comment& c) { seen.emplace_back(c.text); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store.leading(10).size(), 2u);  // reading does not depend on taking
  EXPECT_FALSE(store.has_untaken_leading_in(0, 100));
  EXPECT_TRUE(store.has_untaken_trailing_in(10, 10));
  store.reset_taken();
  EXPECT_TRUE(store.has_untaken_leading_in(10, 10));
}

TEST(CommentStore, OutOfOrderAdditionsAreFoundByRange) {
  CommentStore store;
  store.add_leading(30, line("c", 20));
  store.add_leading(10, line("a", 1));
  store.add_leading(20, line("b", 11));
  store.add_leading(10, line("a2", 4));
  std::vector<std::string> seen;
  // The range selects by key, not by the comment's own span. Results come in key order, then
  // insertion order: a and a2 under 10, b under 20.
  store.take_leading_in(5, 25, [&](const Comment& c) { seen.emplace_back(c.text); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a2", "b"}));
  EXPECT_TRUE(store.has_untaken_leading_in(30, 30));
  EXPECT_FALSE(store.has_untaken_leading_in(0, 29));
}

TEST(CommentStore, EmptyStoreAnswersWithoutEntries) {
  CommentStore store;
  EXPECT_TRUE(store.empty());
  EXPECT_FALSE(store.has_trailing(1));
  EXPECT_TRUE(store.trailing(1).empty());
  int calls = 0;
  store.take_trailing_in(0, 0xFFFFFFFF, [&](const Comment&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace varlo::js
