// Conversion of macro values between the native side and JavaScript, both directions. Runs on
// the JavaScript thread only.
#pragma once

#include <node_api.h>

#include <string>

#include "napi/value.h"
#include "varlo/macros/macro_value.h"
#include "varlo/support/result.h"

namespace varlo::macro_bridge {

// The text every value that has no macro form (symbol, bigint, external, or a structure too deep
// or cyclic) is rejected with.
inline constexpr std::string_view UNCONVERTIBLE_VALUE =
    "Could not convert value returned from macro to AST.";

// An argument value as JavaScript sees it: primitives as such, regular expressions through the
// global `RegExp` constructor, arrays and plain objects built fresh.
napi::BResult<napi_value> to_js(napi_env env, const macros::MacroValue& value);

// The value a macro returned. Fails with a reason to report (UNCONVERTIBLE_VALUE, or the text
// of a Node-API failure or of an exception thrown by a getter, which is cleared).
Result<macros::MacroValue, std::string> from_js(napi_env env, napi_value value);

}  // namespace varlo::macro_bridge
