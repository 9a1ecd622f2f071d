/*
 * Writes signed integers as base64 VLQ, the number format of source map mappings, and reads them
 * back. A digit carries five value bits, lowest group first, and its sixth bit says that more
 * digits follow. The sign is bit 0 of the whole number.
 */
#include "varlo/js/vlq.h"

namespace varlo::js {

namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void append_vlq(std::string& out, std::int64_t value) {
  // 16 is shifted to 32 and written as gB; -1 becomes 3 and is written as D.
  std::uint64_t v = value < 0 ? ((static_cast<std::uint64_t>(-(value + 1)) + 1) << 1) | 1
                              : static_cast<std::uint64_t>(value) << 1;
  do {
    unsigned digit = v & 31;
    v >>= 5;
    if (v != 0) digit |= 32;
    out.push_back(BASE64[digit]);
  } while (v != 0);
}

std::optional<std::int64_t> read_vlq(std::string_view text, std::size_t& i) {
  std::uint64_t v = 0;
  int shift = 0;
  while (true) {
    if (i >= text.size()) return std::nullopt;
    const int digit = base64_value(text[i++]);
    if (digit < 0) return std::nullopt;
    v |= static_cast<std::uint64_t>(digit & 31) << shift;
    shift += 5;
    if ((digit & 32) == 0) break;
    if (shift > 35) return std::nullopt;
  }
  const bool negative = v & 1;
  const std::uint64_t magnitude = v >> 1;
  // Only -2147483648 to 2147483647 is accepted, a narrower range than append_vlq takes.
  if (magnitude > 0x80000000u || (!negative && magnitude > 0x7FFFFFFFu)) return std::nullopt;
  return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace varlo::js
