/*
 * Converts specifier types to their lower-case names and back; the two functions must keep the
 * same spellings for a round trip to work, and unknown text parses to nullopt.
 */
#include "varlo/resolver/specifier_type.h"

namespace varlo::resolver {

std::string_view specifier_type_text(SpecifierType type) {
  switch (type) {
    case SpecifierType::Esm:
      return "esm";
    case SpecifierType::CommonJS:
      return "commonjs";
    case SpecifierType::Url:
      return "url";
  }
  return "esm";
}

std::optional<SpecifierType> parse_specifier_type(std::string_view text) {
  if (text == "esm") return SpecifierType::Esm;
  if (text == "commonjs") return SpecifierType::CommonJS;
  if (text == "url") return SpecifierType::Url;
  return std::nullopt;
}

}  // namespace varlo::resolver
