// Turning a BindingError into the JavaScript exception that an entry point raises.
#pragma once

#include <node_api.h>

#include "napi/binding_error.h"

namespace varlo::napi {

// Builds the Error value for `error`: the captured Error object itself when there is one,
// otherwise a new Error with `code` = status name and `message` = reason. Returns nullptr
// when even that fails.
napi_value error_value(napi_env env, BindingError&& error);

// Raises `error` in JavaScript. A pending exception always wins: it is left (or put back)
// in place and `error` is dropped.
void throw_error(napi_env env, BindingError&& error);

}  // namespace varlo::napi
