// The numbers of the packed `resolve` result (packed_result.h) that its JavaScript decoder
// (lib/packed-result.js) must agree on. The binding hands this table to JavaScript, where a
// test compares it with the decoder's own copy.
//
// Layout, in units of the string (one-byte or two-byte, the same layout in both). A number is
// written seven bits per unit, lowest first, each unit but the last with NUMBER_MORE set, so
// every unit but a text's own is below 256; a text is its length (in units) as a number
// followed by its units.
//   header: resolution kind + 1 (0 for none); flags; module type; number of changed paths;
//           number of creation entries
//   texts:  the resolution's two texts; the query, when flagged; the changed paths; each
//           creation entry as a tag unit and its one or two texts
//   error:  when flagged, an object: its number of fields, then per field its name, a tag unit
//           and the value (a text, a number written as decimal text, or a nested object)
#pragma once

#include <cstdint>

#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolution.h"

namespace varlo::resolver_binding::packed {

struct Entry {
  const char* group;
  const char* name;
  uint16_t value;
};

// Set in every unit of a number but its last.
inline constexpr uint16_t NUMBER_MORE = 0x80;
// Header flags.
inline constexpr uint16_t FLAG_QUERY = 1;
inline constexpr uint16_t FLAG_SIDE_EFFECTS = 2;
inline constexpr uint16_t FLAG_ERROR = 4;
inline constexpr uint16_t FLAG_REPEATABLE = 8;
// Error field value tags.
inline constexpr uint16_t ERROR_TEXT = 0;
inline constexpr uint16_t ERROR_NUMBER = 1;
inline constexpr uint16_t ERROR_OBJECT = 2;

inline constexpr uint16_t kind_unit(resolver::Resolution::Kind k) {
  return static_cast<uint16_t>(static_cast<unsigned>(k) + 1);
}
inline constexpr uint16_t create_tag(resolver::FileCreateInvalidation::Kind k) {
  return static_cast<uint16_t>(k);
}

inline constexpr Entry kLayout[] = {
    {"resolution", "Path", kind_unit(resolver::Resolution::Kind::Path)},
    {"resolution", "Builtin", kind_unit(resolver::Resolution::Kind::Builtin)},
    {"resolution", "External", kind_unit(resolver::Resolution::Kind::External)},
    {"resolution", "Empty", kind_unit(resolver::Resolution::Kind::Empty)},
    {"resolution", "Global", kind_unit(resolver::Resolution::Kind::Global)},
    {"flag", "query", FLAG_QUERY},
    {"flag", "sideEffects", FLAG_SIDE_EFFECTS},
    {"flag", "error", FLAG_ERROR},
    {"flag", "repeatable", FLAG_REPEATABLE},
    {"create", "filePath", create_tag(resolver::FileCreateInvalidation::Kind::Path)},
    {"create", "fileName", create_tag(resolver::FileCreateInvalidation::Kind::FileName)},
    {"create", "glob", create_tag(resolver::FileCreateInvalidation::Kind::Glob)},
    {"errorValue", "text", ERROR_TEXT},
    {"errorValue", "number", ERROR_NUMBER},
    {"errorValue", "object", ERROR_OBJECT},
    {"number", "more", NUMBER_MORE},
};

}  // namespace varlo::resolver_binding::packed
