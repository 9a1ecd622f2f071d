// Property reads on macro values: `value.name` and `value[key]`, shared by the evaluator and
// destructuring. Strings are indexed and measured in UTF-8 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "varlo/macros/macro_value.h"

namespace varlo::macros {

// A Number used as an index: truncated toward zero to an unsigned integer; negative numbers and
// NaN become 0, numbers beyond the range saturate.
std::uint64_t index_from_number(double n);

// `value.name`: an Object's entry (copied), or a String's "length" in bytes. None otherwise,
// including a missing key and any property of an Array.
std::optional<MacroValue> member_access(const MacroValue& value, std::string_view name);

// `value[key]`:
// - String with Number: the one-byte character at that byte index (none when the byte there is
//   not a whole one-byte character, or out of range);
// - String with String "length": the byte length;
// - Array with Number: the element at the index, when in range;
// - Object with Number (its text form as key) or String: the entry, when present.
// None for every other combination (an Array's "length" included).
std::optional<MacroValue> index_access(const MacroValue& value, const MacroValue& key);

// The stored value that `value.name` / `value[key]` reads, without copying it; nullptr where the
// read gives a new value (a String's length or character) or fails.
const MacroValue* member_ref(const MacroValue& value, std::string_view name);
const MacroValue* index_ref(const MacroValue& value, const MacroValue& key);

}  // namespace varlo::macros
