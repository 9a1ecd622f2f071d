/*
 * Writes numbers, booleans and strings as plain text appended to a caller's string. Finite numbers
 * are never given an exponent: the shortest digits that round-trip are taken from std::to_chars
 * and the decimal point is then placed by hand.
 */
#include "varlo/macros/text_form.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace varlo::macros {

void append_number_text(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (value == 0) {
    // Both zeros compare equal to 0, so the sign bit is what tells them apart.
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  // Shortest round-trip digits in scientific form, d[.ddd]e±x, then laid out without exponent.
  char buf[64];
  // For 1234.5 this gives `1.2345e+03`: the digits are 12345, the exponent is 3 and the point goes
  // after digit 4.
  auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  int exponent = 0;
  {
    std::string_view e = sci.substr(e_pos + 1);
    bool neg_exp = !e.empty() && e.front() == '-';
    if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
    for (char c : e) exponent = exponent * 10 + (c - '0');
    if (neg_exp) exponent = -exponent;
  }

  bool negative = false;
  if (!mantissa.empty() && mantissa.front() == '-') {
    negative = true;
    mantissa.remove_prefix(1);
  }
  char digits[32];
  std::size_t n = 0;
  for (char c : mantissa)
    if (c != '.') digits[n++] = c;
  while (n > 1 && digits[n - 1] == '0') --n;

  if (negative) out += '-';
  // The decimal point goes after digit number `point` (counted from the first digit).
  long point = static_cast<long>(exponent) + 1;
  if (point <= 0) {
    out += "0.";
    // 0.00012 has digits 12 and point -3, so three zeros come before the digits.
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, n);
  } else if (static_cast<std::size_t>(point) >= n) {
    out.append(digits, n);
    // 1500 has digits 15 and point 4, so two zeros fill up the integer part.
    out.append(static_cast<std::size_t>(point) - n, '0');
  } else {
    out.append(digits, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits + point, n - static_cast<std::size_t>(point));
  }
}

std::string number_text(double value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

// Returns false for the remaining kinds and leaves `out` untouched, so the caller can still choose
// another way to handle the value.
bool append_text_form(std::string& out, const MacroValue& value) {
  switch (value.kind()) {
    case MacroValueKind::Bool:
      out += value.as_bool() ? "true" : "false";
      return true;
    case MacroValueKind::Number:
      append_number_text(out, value.as_number());
      return true;
    case MacroValueKind::String:
      out += value.as_string();
      return true;
    default:
      return false;
  }
}

}  // namespace varlo::macros
