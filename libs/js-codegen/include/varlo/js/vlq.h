// Base64 variable-length quantities, the number encoding of source-map "mappings".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varlo::js {

// Appends `value` as a base64 VLQ (sign in the lowest bit, five bits per digit).
void append_vlq(std::string& out, std::int64_t value);

// Reads one VLQ at `text[i]`, advancing `i`; nullopt on a bad digit, a truncated number or a
// value outside 32 bits.
std::optional<std::int64_t> read_vlq(std::string_view text, std::size_t& i);

}  // namespace varlo::js
