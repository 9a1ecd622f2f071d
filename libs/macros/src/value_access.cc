/*
 * Reads members and elements out of evaluated macro values. The `_ref` functions return a pointer
 * into the value passed in, valid only while that value lives unchanged. The `_access` functions
 * return a copy, which lets them also answer for strings, whose characters and length are made on
 * the spot. A miss is nullptr or nullopt, and its meaning is left to the caller.
 */
#include "varlo/macros/value_access.h"

#include <cmath>
#include <limits>
#include <string>

#include "varlo/macros/text_form.h"

namespace varlo::macros {

std::uint64_t index_from_number(double n) {
  if (!(n > 0)) return 0;  // negative, zero and NaN
  // The bound is 2^64. Casting it, or infinity, to uint64_t would be undefined, so such numbers
  // become the maximum, which the callers' size checks reject.
  if (n >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(n);  // truncates toward zero
}

const MacroValue* member_ref(const MacroValue& value, std::string_view name) {
  if (value.is_object()) return value.as_object().find(name);
  return nullptr;
}

std::optional<MacroValue> member_access(const MacroValue& value, std::string_view name) {
  if (value.is_object()) {
    if (const MacroValue* v = value.as_object().find(name)) return *v;
    return std::nullopt;
  }
  if (value.is_string() && name == "length")
    return MacroValue::number(static_cast<double>(value.as_string().size()));
  return std::nullopt;
}

const MacroValue* index_ref(const MacroValue& value, const MacroValue& key) {
  if (value.is_array() && key.is_number()) {
    const auto& elements = value.as_array();
    std::uint64_t i = index_from_number(key.as_number());
    return i < elements.size() ? &elements[i] : nullptr;
  }
  if (value.is_object()) {
    if (key.is_string()) return value.as_object().find(key.as_string());
    if (key.is_number()) {
      std::string text;
      // Entries are stored under text keys, so index 1 finds the entry "1".
      append_number_text(text, key.as_number());
      return value.as_object().find(text);
    }
  }
  return nullptr;
}

std::optional<MacroValue> index_access(const MacroValue& value, const MacroValue& key) {
  if (value.is_string()) {
    const std::string& s = value.as_string();
    if (key.is_number()) {
      std::uint64_t i = index_from_number(key.as_number());
      // A byte from 0x80 up is part of a longer UTF-8 sequence and would not be valid text alone.
      if (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        return MacroValue::string(std::string(1, s[i]));
      return std::nullopt;
    }
    if (key.is_string() && key.as_string() == "length")
      return MacroValue::number(static_cast<double>(s.size()));
    return std::nullopt;
  }
  if (const MacroValue* v = index_ref(value, key)) return *v;
  return std::nullopt;
}

}  // namespace varlo::macros
