// Conversion of resolution answers and errors into their JavaScript objects.
#pragma once

#include <node_api.h>

#include "napi/value.h"
#include "varlo/resolver/resolution.h"
#include "varlo/resolver/resolver_error.h"
#include "varlo/resolver/resolver_error_js.h"

namespace varlo::resolver_binding {

using napi::BResult;

// {type: "Path", value} | {type: "Builtin", value: {scheme, module}} | {type: "External"} |
// {type: "Empty"} | {type: "Global", value}. Fails on a path that is not UTF-8.
BResult<napi_value> resolution_to_js(napi_env env, const resolver::Resolution& resolution);

// {type, ...fields}, nested errors in the same form. Fails on a path that is not UTF-8.
BResult<napi_value> error_to_js(napi_env env, const resolver::ResolverError& error);
BResult<napi_value> error_object_to_js(napi_env env, const resolver::JsErrorObject& object);

}  // namespace varlo::resolver_binding
