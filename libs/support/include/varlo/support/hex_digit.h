// The value of one hexadecimal digit, for every reader of escapes and percent-encoding.
#pragma once

namespace varlo::support {

// 0..15 for `0-9`, `a-f` and `A-F`; -1 for any other character (a `char` above 0x7F, whether
// signed or not, and negative values such as an end-of-input marker included).
constexpr int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace varlo::support
