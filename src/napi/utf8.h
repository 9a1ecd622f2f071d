// UTF-8 validity and lossy repair of byte strings that leave native code as JavaScript text.
#pragma once

#include <string>
#include <string_view>

namespace varlo::napi {

bool is_valid_utf8(std::string_view bytes);

// Copies `bytes`, replacing each maximal ill-formed subsequence with U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace varlo::napi
