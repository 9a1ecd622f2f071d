// The options object of one `resolve` call.
#pragma once

#include <node_api.h>

#include <optional>
#include <string>
#include <vector>

#include "napi/value.h"

namespace varlo::resolver_binding {

using napi::BResult;

struct ResolveOptions {
  std::string filename;
  std::string specifier_type;
  std::string parent;
  std::optional<std::vector<std::string>> package_conditions;
};

// Reads the fields one by one from the options object.
BResult<ResolveOptions> to_resolve_options(napi_env env, napi_value value);

// The same conversion for field values already read, in field order, by the caller (the
// JavaScript side of `resolve`). `count` values were read; the last one read is the first that
// is not a string when count < 4, and the conversion then fails exactly as field reading would.
BResult<ResolveOptions> to_resolve_options(napi_env env, const napi_value* values, size_t count);
// The same into `out`, reusing the storage of its texts. The first `known_strings` values are
// known to be strings (the caller has checked their type), so their type is not asked again.
BResult<void> read_resolve_options(napi_env env, const napi_value* values, size_t count,
                                   ResolveOptions& out, size_t known_strings = 0);

}  // namespace varlo::resolver_binding
