// UTF-8 encoding, validation and lossy repair, shared by every reader of text (paths are bytes;
// JavaScript strings, JSON and source maps need well-formed UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varlo::support {

// Appends the UTF-8 form of code point `cp` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, std::uint32_t cp);

// The length of the well-formed sequence starting at bytes[i], or 0 when it is malformed
// (overlong forms, surrogates, values above U+10FFFF, truncated sequences).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);

// The code point of the well-formed sequence of `length` bytes at bytes[i] (a length that
// utf8_sequence_length gave).
char32_t utf8_code_point(std::string_view bytes, std::size_t i, std::size_t length);

// Whether `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal malformed subsequence replaced by U+FFFD, as the WHATWG decoder does.
std::string utf8_lossy(std::string_view bytes);

}  // namespace varlo::support
