/*
 * Splits an already percent-decoded target at each "/" and reports whether some component is ".."
 * or spells node_modules in any letter case.
 */
#include "target_path.h"

namespace varlo::resolver::package_json_detail {

namespace {
bool iequals_node_modules(std::string_view c) {
  constexpr std::string_view kName = "node_modules";
  if (c.size() != kName.size()) return false;
  for (size_t i = 0; i < c.size(); ++i) {
    char ch = c[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != kName[i]) return false;
  }
  return true;
}
}  // namespace

bool has_forbidden_component(std::string_view decoded) {
  size_t i = 0;
  // The bound includes size() so the last component is tested: in "a/.." the second pass starts at
  // 2 and sees "..".
  while (i <= decoded.size()) {
    size_t slash = decoded.find('/', i);
    if (slash == std::string_view::npos) slash = decoded.size();
    std::string_view c = decoded.substr(i, slash - i);
    if (c == ".." || iequals_node_modules(c)) return true;
    i = slash + 1;
  }
  return false;
}

}  // namespace varlo::resolver::package_json_detail
