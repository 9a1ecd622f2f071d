// Terminal display width of text, as editors and terminals count columns.
#pragma once

#include <cstdint>
#include <string_view>

namespace varlo::js {

// Columns one code point takes: 4 for a tab, 2 for East Asian wide and fullwidth characters,
// 0 for combining marks, format characters and controls, 1 for everything else.
std::uint32_t display_width(char32_t code_point);

// Sum of the widths of the code points of UTF-8 `text`; an invalid byte counts as one column.
std::uint32_t display_width(std::string_view text);

// Decodes one code point of UTF-8 at `text[i]`, advancing `i`; an invalid or truncated sequence
// yields U+FFFD and consumes one byte, so every byte is visited exactly once.
char32_t decode_utf8(std::string_view text, std::size_t& i);

}  // namespace varlo::js
