// A JavaScript value kept to be called later as a function, and the synchronous call of it.
#pragma once

#include <node_api.h>

#include <span>

#include "napi/reference.h"
#include "napi/value.h"

namespace varlo::napi {

// Holds any value given where a callback is expected. Objects and functions are kept through
// a persistent reference; a primitive (null, a number, ...) cannot be referenced, so only its
// type is kept and every call fails with the type mismatch.
class FunctionHandle {
 public:
  FunctionHandle() = default;
  static BResult<FunctionHandle> create(napi_env env, napi_value value);

  napi_env env() const { return env_; }

  // Calls the function with `undefined` as `this`. A JavaScript exception is taken and
  // cleared: it comes back as GenericFailure whose reason is the exception's string form, and
  // also as `captured` so that a caller may rethrow the very value.
  BResult<napi_value> call(std::span<const napi_value> args) const;

 private:
  napi_env env_ = nullptr;
  Reference ref_;
  napi_valuetype primitive_type_ = napi_undefined;
};

}  // namespace varlo::napi
