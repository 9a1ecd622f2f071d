// Writing text as a JSON string literal.
#pragma once

#include <string>
#include <string_view>

namespace varlo::support {

// Appends `text` to `out` as a JSON string literal (quotes included). Quotes, backslashes and
// control characters are escaped; well-formed UTF-8 is copied as it is, and each byte of a
// malformed sequence becomes `\ufffd`, so that the result is always valid JSON.
void append_json_string(std::string& out, std::string_view text);

}  // namespace varlo::support
