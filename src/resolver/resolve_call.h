// One call of Resolver.prototype.resolve after its arguments were read.
#pragma once

#include <node_api.h>

#include "resolver/native_resolver.h"
#include "resolver/packed_result.h"
#include "resolver/resolve_options.h"

namespace varlo::resolver_binding {

// Fails with "Unsupported specifier type: custom" or "Invalid specifier type: <text>".
BResult<resolver::SpecifierType> to_specifier_type(std::string_view text);

// Resolves, adds side effects and (mode 2) the module type, and packs the result for the
// JavaScript decoder. Resolution failures are part of the result; only Node-API and UTF-8
// failures are errors.
BResult<napi_value> resolve_call(napi_env env, const NativeResolver& native, ResultPacker& packer,
                                 const ResolveOptions& options);

}  // namespace varlo::resolver_binding
