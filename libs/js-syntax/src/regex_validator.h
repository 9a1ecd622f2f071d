// Early errors of regular expression literals: the pattern must match the pattern grammar for
// its flags (with the web-compatibility grammar of Annex B when neither `u` nor `v` is given).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varlo::js {

struct RegexError {
  std::string message;
  std::uint32_t offset = 0;  // byte offset into the pattern
};

// Returns true when `pattern` is valid under `flags`; otherwise fills `error`.
bool validate_regex(std::string_view pattern, std::string_view flags, RegexError* error);

}  // namespace varlo::js
