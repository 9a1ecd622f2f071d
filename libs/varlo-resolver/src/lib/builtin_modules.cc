/*
 * Exact lookup over the whole list: a prefixed or subpath name must itself be listed.
 */
#include "varlo/resolver/builtin_modules.h"

namespace varlo::resolver {

bool is_builtin(std::string_view name) {
  for (std::string_view entry : BUILTIN_MODULES) {
    if (entry.size() == name.size() && entry == name) return true;
  }
  return false;
}

}  // namespace varlo::resolver
