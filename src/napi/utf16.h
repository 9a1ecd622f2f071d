// Appending UTF-8 text to a UTF-16 buffer, for strings handed to JavaScript in bulk.
#pragma once

#include <string>
#include <string_view>

namespace varlo::napi {

// Appends `bytes` as UTF-16, replacing each maximal ill-formed UTF-8 subsequence with U+FFFD.
// Returns false when a replacement was needed (the text is still appended).
bool append_utf16(std::u16string& out, std::string_view bytes);

}  // namespace varlo::napi
