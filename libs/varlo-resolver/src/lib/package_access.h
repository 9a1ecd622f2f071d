// The questions the driver asks of a loaded package.json, in one place.
#pragma once

#include <string_view>

#include "varlo/resolver/package_aliases.h"
#include "varlo/resolver/package_exports.h"
#include "varlo/resolver/package_json.h"

namespace varlo::resolver {

inline const InternedPath& package_json_path(const PackageJson& package) {
  return package.path;
}
inline std::string_view package_name(const PackageJson& package) {
  return package.name;
}
inline bool package_has_exports(const PackageJson& package) {
  return !package.exports.is_none();
}

}  // namespace varlo::resolver
