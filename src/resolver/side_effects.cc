/*
 * Finds the closest package.json at or above a file's directory and asks it whether the file has
 * side effects. The search and the load both report to `invalidations`, and every path that finds
 * no usable package answers true, except a failed load, which returns its error.
 */
#include "resolver/side_effects.h"

#include "varlo/resolver/package_aliases.h"
#include "varlo/resolver/package_json.h"
#include "varlo/resolver/search_upward.h"
#include "varlo/resolver/track_load.h"

namespace varlo::resolver_binding {

Result<bool, resolver::ResolverError> side_effects_of(const resolver::Resolver& core,
                                                      const resolver::InternedPath& file,
                                                      resolver::Invalidations& invalidations,
                                                      NearestPackage* nearest) {
  NearestPackage unused;
  NearestPackage& found = nearest ? *nearest : unused;
  // Clears whatever the caller's struct held, so early returns leave it as known with no package.
  found = NearestPackage{};
  const resolver::InternedPath* dir = file.parent();
  if (dir == nullptr) return true;
  const auto package_json = resolver::search_upward(core, *dir, "package.json", invalidations);
  if (!package_json) return true;
  const resolver::PackageJsonLoad* load =
      resolver::load_package_json(*package_json, core.path_cache());
  // Only a load of this same file already running on this thread gives nothing; the answer
  // then keeps the default.
  if (load == nullptr) {
    found.known = false;
    return true;
  }
  // Comes before the error check so that a failed load is tracked too.
  resolver::track_load(*package_json, *load, invalidations);
  if (!load->has_value()) return unexpected(load->error());
  found.package = load->value().get();
  return resolver::has_side_effects(*load->value(), file.path());
}

}  // namespace varlo::resolver_binding
