// Resolver.prototype.getInvalidations: the dev-dependency walk of one build-time file.
#pragma once

#include <node_api.h>

#include "napi/value.h"

namespace varlo::resolver_binding {

// The method's function, named "getInvalidations" (this: a Resolver; one argument: the path
// of the file).
napi::BResult<napi_value> make_get_invalidations_function(napi_env env);

}  // namespace varlo::resolver_binding
