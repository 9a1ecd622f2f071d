// The JavaScript `Resolver` class: its definition and entry points.
#pragma once

#include <node_api.h>

#include "napi/value.h"

namespace varlo::resolver_binding {

using napi::BResult;

// Defines the class (constructor plus its prototype methods) for the environment.
BResult<napi_value> define_resolver_class(napi_env env);

}  // namespace varlo::resolver_binding
