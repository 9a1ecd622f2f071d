// The `transform` function and the `Type` enumeration on the module's exports.
#pragma once

#include <node_api.h>

#include "napi/value.h"

namespace varlo::transform_binding {

// Defines `transform` and `Type` on `exports`; a failure means the add-on cannot load.
napi::BResult<void> register_exports(napi_env env, napi_value exports);

}  // namespace varlo::transform_binding
