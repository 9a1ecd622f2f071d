// Records the conditions of reading a configuration file through its cache slot.
#pragma once

#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolver_error.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

// A loaded file adds a change condition on `path`; a missing or unreadable one (IOError) a
// create condition; any other failure (a JSON error, say) nothing. Returns `load` unchanged.
template <class T>
const Result<T, ResolverError>& track_load(const InternedPath& path,
                                           const Result<T, ResolverError>& load,
                                           Invalidations& invalidations) {
  if (load.has_value()) {
    invalidations.add_change(path);
  } else if (load.error().kind() == ResolverError::Kind::IOError) {
    invalidations.add_create_path(path);
  }
  return load;
}

}  // namespace varlo::resolver
