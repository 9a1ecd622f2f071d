// UTF-8 checks shared by the specifier parser, the file system and the binding layer (paths
// are bytes; JavaScript strings need valid UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace varlo::resolver::utf8 {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid(std::string_view bytes);

// The length of the well-formed sequence starting at bytes[i], or 0 when it is malformed.
size_t sequence_length(std::string_view bytes, size_t i);

// `bytes` with every maximal malformed subsequence replaced by U+FFFD.
std::string to_lossy(std::string_view bytes);

}  // namespace varlo::resolver::utf8
