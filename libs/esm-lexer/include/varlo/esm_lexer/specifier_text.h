// The text of a lexed specifier, with JavaScript string escapes decoded.
#pragma once

#include <string>
#include <string_view>

#include "varlo/esm_lexer/lexed_import.h"

namespace varlo::esm_lexer {

// Returns the specifier of `record`: the raw bytes for `Meta` and unsafe `Call` records, the
// unescaped contents of the literal otherwise. The result points into `source` when no escape
// needs decoding (no allocation), and into `scratch` otherwise; it stays valid until either
// changes. A malformed escape yields the raw text without delimiters.
std::string_view specifier_text(const LexedImport& record, std::string_view source,
                                std::string& scratch);

// Decodes the escapes of a JavaScript string literal's contents into `out` (cleared first).
// Returns false, leaving `out` unspecified, when an escape is malformed.
bool unescape_js_string(std::string_view raw, std::string& out);

}  // namespace varlo::esm_lexer
