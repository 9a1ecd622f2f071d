// Builds the result object of `resolve` in one call of a small JavaScript function. Every text
// of the result travels in one packed UTF-16 string that the function slices, so a result costs
// one string creation and one call instead of a Node-API call per text, property and element,
// and every result object gets the same shape.
#pragma once

#include <node_api.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "napi/reference.h"
#include "napi/value.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolution.h"

namespace varlo::resolver_binding {

using napi::BResult;

class ResultBuilder {
 public:
  // Compiles the builder function in the environment (once per class definition).
  static BResult<std::unique_ptr<ResultBuilder>> create(napi_env env);

  struct Fields {
    const resolver::Resolution* resolution = nullptr;  // nullptr: the call failed
    const std::string* query = nullptr;
    bool side_effects = true;
    napi_value error = nullptr;  // undefined on success
    uint32_t module_type = 0;
    const std::vector<resolver::InternedPath>* change = nullptr;
    const std::vector<resolver::FileCreateInvalidation>* create = nullptr;
  };

  // {resolution, invalidateOnFileChange, invalidateOnFileCreate, [query], sideEffects, error,
  // moduleType}. A resolved path that is not UTF-8 fails with "path contains invalid UTF-8
  // characters"; paths in the lists have ill-formed UTF-8 repaired.
  BResult<napi_value> build(napi_env env, const Fields& fields) const;

 private:
  napi::Reference function_;
  // Reused packing buffer: resolve runs on the JavaScript thread only, one call at a time,
  // and nothing calls back into it while a result is packed.
  mutable std::u16string packed_;
};

}  // namespace varlo::resolver_binding
