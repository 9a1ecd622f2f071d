// The JavaScript lists of an Invalidations record, shared by resolve and getInvalidations.
#pragma once

#include <node_api.h>

#include <vector>

#include "napi/value.h"
#include "varlo/resolver/invalidations.h"

namespace varlo::resolver_binding {

using napi::BResult;

// {filePath} | {fileName, aboveFilePath} | {glob}; paths with ill-formed UTF-8 repaired.
BResult<napi_value> create_invalidation_to_js(napi_env env,
                                              const resolver::FileCreateInvalidation& entry);

// An array of path strings (ill-formed UTF-8 repaired).
BResult<napi_value> change_list_to_js(napi_env env,
                                      const std::vector<resolver::InternedPath>& paths);
BResult<napi_value> create_list_to_js(napi_env env,
                                      const std::vector<resolver::FileCreateInvalidation>& entries);

}  // namespace varlo::resolver_binding
