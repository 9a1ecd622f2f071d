// One hexadecimal digit's value, the boundaries of each range included.
#include "varlo/support/hex_digit.h"

#include <gtest/gtest.h>

namespace varlo::support {
namespace {

TEST(HexDigit, ValuesAndRejectedNeighbours) {
  struct Case {
    int c;
    int value;
  };
  const Case cases[] = {
      {'0', 0},   {'9', 9},  {'a', 10}, {'f', 15},
      {'A', 10},  {'F', 15}, {'/', -1}, {':', -1},
      {'`', -1},  {'g', -1}, {'@', -1}, {'G', -1},
      {' ', -1},  {0, -1},   {-1, -1},  {static_cast<char>(0xB0), -1},  // a signed char above 0x7F
      {0xB0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_digit_value(c.c), c.value) << c.c;
  static_assert(hex_digit_value('c') == 12);
}

}  // namespace
}  // namespace varlo::support
