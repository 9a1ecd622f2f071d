/*
 * Checks that a Result holds either a value or an error, can carry a move-only value, and that
 * VARLO_TRY_VOID returns a failed call's error from the enclosing function.
 */
#include "varlo/support/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace varlo {
namespace {

Result<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return unexpected(std::string("not a digit"));
  return c - '0';
}

Result<void, std::string> both_digits(char a, char b) {
  // The digit is discarded; only failure matters here.
  VARLO_TRY_VOID(parse_digit(a));
  VARLO_TRY_VOID(parse_digit(b));
  return {};
}

TEST(Result, CarriesValueOrError) {
  auto ok = parse_digit('7');
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not a digit");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, MoveOnlyValues) {
  Result<std::unique_ptr<int>, int> r = std::make_unique<int>(3);
  // Without the move, value() could not hand over a unique_ptr, which cannot be copied.
  std::unique_ptr<int> p = std::move(r).value();
  EXPECT_EQ(*p, 3);
}

TEST(Result, TryPropagatesFirstError) {
  EXPECT_TRUE(both_digits('1', '2'));
  auto r = both_digits('1', 'z');
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "not a digit");
}

}  // namespace
}  // namespace varlo
