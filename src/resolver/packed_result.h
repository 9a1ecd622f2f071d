// The result of `resolve` travels from native code to JavaScript as one packed string (layout
// in packed_layout.h), decoded by lib/packed-result.js into the result object: one string
// creation per call instead of a Node-API call for every text, property and array element, and
// every result object gets the same shape. It is a one-byte string when every text is ASCII
// (the usual case, written without widening), else a two-byte one.
#pragma once

#include <node_api.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "napi/value.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolution.h"
#include "varlo/resolver/resolver_error.h"

namespace varlo::resolver_binding {

using napi::BResult;

struct ResultFields {
  const resolver::Resolution* resolution = nullptr;  // nullptr: the call failed
  const std::string* query = nullptr;
  bool side_effects = true;
  const resolver::ResolverError* error = nullptr;
  uint32_t module_type = 0;
  std::span<const resolver::InternedPath> change;
  std::span<const resolver::FileCreateInvalidation> create;
  // The same call will always get this same result (flag 8 of the packed header).
  bool repeatable = false;
};

class ResultPacker {
 public:
  // A resolved path, or a path inside the error, that is not UTF-8 fails with "path contains
  // invalid UTF-8 characters"; paths in the invalidation lists have ill-formed UTF-8 repaired.
  BResult<napi_value> pack(napi_env env, const ResultFields& fields);

 private:
  // Reused between calls: resolve runs on the JavaScript thread only, and nothing calls back
  // into it while a result is packed.
  std::string bytes_;
  std::u16string units_;
};

}  // namespace varlo::resolver_binding
