// Converting between UTF-8 and UTF-16 for strings handed to and taken from JavaScript in bulk.
#pragma once

#include <string>
#include <string_view>

namespace varlo::napi {

// Appends `bytes` as UTF-16, replacing each maximal ill-formed UTF-8 subsequence with U+FFFD.
// Returns false when a replacement was needed (the text is still appended).
bool append_utf16(std::u16string& out, std::string_view bytes);

// Replaces `out` with `units` as UTF-8, each unpaired surrogate written as U+FFFD (what the
// engine's own UTF-8 writer does), reusing `out`'s storage.
void assign_utf8(std::string& out, std::u16string_view units);

}  // namespace varlo::napi
