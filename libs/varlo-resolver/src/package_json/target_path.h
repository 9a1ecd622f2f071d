// Checks shared by the load-time exports walk and target resolution.
#pragma once

#include <string_view>

namespace varlo::resolver::package_json_detail {

// Whether a decoded "./" target has a ".." component or a "node_modules" component (ASCII
// case-insensitive); "." and empty components are ignored.
bool has_forbidden_component(std::string_view decoded);

// The text before its first "?" or "#".
inline std::string_view cut_query(std::string_view text) {
  // A plain loop: find_first_of calls memchr once per byte of the text.
  size_t i = 0;
  while (i < text.size() && text[i] != '?' && text[i] != '#') ++i;
  return text.substr(0, i);
}

}  // namespace varlo::resolver::package_json_detail
