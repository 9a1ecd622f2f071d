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

BResult<ResolveOptions> to_resolve_options(napi_env env, napi_value value);

}  // namespace varlo::resolver_binding
