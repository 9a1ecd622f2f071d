// Whether a resolved file may have side effects, by its nearest package.json.
#pragma once

#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolver.h"

namespace varlo::resolver_binding {

// true outside any package; the package's "sideEffects" answer otherwise. A package.json that
// fails to load is the error of the whole answer.
Result<bool, resolver::ResolverError> side_effects_of(const resolver::Resolver& core,
                                                      const resolver::InternedPath& file,
                                                      resolver::Invalidations& invalidations);

}  // namespace varlo::resolver_binding
