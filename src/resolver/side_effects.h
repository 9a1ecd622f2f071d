// Whether a resolved file may have side effects, by its nearest package.json.
#pragma once

#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/package_json.h"
#include "varlo/resolver/resolver.h"

namespace varlo::resolver_binding {

// The nearest package.json above a file, as the side-effects search found it: `known` is false
// only when that file's load is already running on this thread, so nothing can be said of it.
struct NearestPackage {
  bool known = true;
  const resolver::PackageJson* package = nullptr;  // null outside any package
};

// true outside any package; the package's "sideEffects" answer otherwise. A package.json that
// fails to load is the error of the whole answer. `nearest`, when given, receives the package
// the answer came from, so another question about that package needs no search of its own.
Result<bool, resolver::ResolverError> side_effects_of(const resolver::Resolver& core,
                                                      const resolver::InternedPath& file,
                                                      resolver::Invalidations& invalidations,
                                                      NearestPackage* nearest = nullptr);

}  // namespace varlo::resolver_binding
