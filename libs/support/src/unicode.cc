/*
 * Answers character and property-name queries by binary search in the generated tables, so each
 * table must stay sorted.
 */
#include "varlo/support/unicode.h"

#include "unicode_tables.h"

namespace varlo::support::unicode {

namespace data = unicode_data;

bool is_id_start(char32_t c) {
  return data::in_ranges(data::ID_START, c);
}
bool is_id_continue(char32_t c) {
  return data::in_ranges(data::ID_CONTINUE, c);
}

GeneralCategory general_category(char32_t c) {
  // Without this, values past the last code point would take the category of the table's last run.
  if (c > 0x10FFFF) return GeneralCategory::Cn;
  return static_cast<GeneralCategory>(data::run_of(data::CATEGORY_RUNS, c).category);
}

bool is_wide(char32_t c) {
  return data::in_ranges(data::WIDE, c);
}

bool is_lone_property_name(std::string_view name) {
  // General category values may also stand alone.
  return data::in_sorted(data::BINARY_PROPERTY_NAMES, name) || is_general_category_value(name);
}
bool is_general_category_value(std::string_view value) {
  return data::in_sorted(data::GENERAL_CATEGORY_VALUES, value);
}
bool is_script_value(std::string_view value) {
  return data::in_sorted(data::SCRIPT_VALUES, value);
}

}  // namespace varlo::support::unicode
