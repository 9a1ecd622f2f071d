// How a specifier was written.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varlo::resolver {

enum class SpecifierType : uint8_t {
  Esm = 0,       // an ECMAScript import
  CommonJS = 1,  // a require call: taken literally
  Url = 2,       // a URL reference from HTML or CSS
};

// "esm", "commonjs" or "url".
std::string_view specifier_type_text(SpecifierType type);
// The type named by one of those texts; nothing for any other text ("custom" included).
std::optional<SpecifierType> parse_specifier_type(std::string_view text);

}  // namespace varlo::resolver
