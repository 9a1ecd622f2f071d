/*
 * Converts labels of code points to Punycode and back. ASCII characters go first, then a hyphen if
 * there were any; each remaining code point is stored as a variable-length base-36 number saying
 * how far to advance through pairs of code point and insert position. Encoder and decoder must
 * step through the same states, so a change to adapt or threshold affects both.
 */
#include "punycode.h"

#include <cstdint>
#include <limits>

namespace varlo::support {

namespace {

constexpr std::uint32_t BASE = 36, T_MIN = 1, T_MAX = 26, SKEW = 38, DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72, INITIAL_N = 0x80;
constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();

// Turns the last delta into the next bias: each division by 35 needed to bring it down to 455 adds
// 36, so large deltas make later numbers expect more digits.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / DAMP : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((BASE - T_MIN) * T_MAX) / 2) {
    delta /= BASE - T_MIN;
    k += BASE;
  }
  return k + (BASE - T_MIN + 1) * delta / (delta + SKEW);
}

char digit_char(std::uint32_t d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 26;
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// This is k - bias clamped to 1..26: with bias 72, k = 36 and 72 give 1, and k = 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return T_MIN;
  if (k >= bias + T_MAX) return T_MAX;
  return k - bias;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string out;
  for (char32_t c : input) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
  }
  const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic;
  if (basic > 0) out.push_back('-');
  std::uint32_t n = INITIAL_N, delta = 0, bias = INITIAL_BIAS;
  const std::uint32_t total = static_cast<std::uint32_t>(input.size());
  if (input.size() > MAX / 2) return std::nullopt;
  while (handled < total) {
    std::uint32_t m = MAX;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // Tests by division, since the product on the next line could wrap.
    if ((m - n) > (MAX - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n) {
        if (++delta == 0) return std::nullopt;
      }
      if (c == n) {
        // For U+00FC alone, delta = 124 gives the digits 19, 3 and 0, written "tda".
        std::uint32_t q = delta;
        for (std::uint32_t k = BASE;; k += BASE) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t) break;
          out.push_back(digit_char(t + (q - t) % (BASE - t)));
          q = (q - t) / (BASE - t);
        }
        out.push_back(digit_char(q));
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::u32string out;
  std::size_t b = input.rfind('-');
  // A hyphen at index 0 counts as no delimiter; it is then read as a digit and rejected.
  if (b == std::string_view::npos) b = 0;
  for (std::size_t j = 0; j < b; ++j) {
    if (static_cast<unsigned char>(input[j]) >= 0x80) return std::nullopt;
    out.push_back(static_cast<unsigned char>(input[j]));
  }
  std::uint32_t n = INITIAL_N, i = 0, bias = INITIAL_BIAS;
  for (std::size_t in = b > 0 ? b + 1 : 0; in < input.size();) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = BASE;; k += BASE) {
      if (in >= input.size()) return std::nullopt;
      const int digit = digit_value(input[in++]);
      if (digit < 0) return std::nullopt;
      const auto d = static_cast<std::uint32_t>(digit);
      if (d > (MAX - i) / w) return std::nullopt;
      i += d * w;
      const std::uint32_t t = threshold(k, bias);
      if (d < t) break;
      if (w > MAX / (BASE - t)) return std::nullopt;
      w *= BASE - t;
    }
    const auto count = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, count, old_i == 0);
    if (i / count > MAX - n) return std::nullopt;
    // Each code point has count insert positions, so the quotient advances n and the remainder is
    // the position. For "tda", i = 124 and count = 1, so n becomes 252 at position 0.
    n += i / count;
    i %= count;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, n);
    ++i;
  }
  return out;
}

}  // namespace varlo::support
