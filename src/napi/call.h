// Argument fetching of an entry point, the first step of every JavaScript call.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>

#include "napi/binding_error.h"
#include "napi/value.h"

namespace varlo::napi {

template <size_t N>
struct CallArgs {
  napi_value self = nullptr;
  // Missing arguments read as undefined; extra ones are ignored.
  std::array<napi_value, N> argv{};
  // The data pointer given when the function was created.
  void* data = nullptr;
};

template <size_t N>
BResult<CallArgs<N>> get_call_args(napi_env env, napi_callback_info info) {
  CallArgs<N> out;
  size_t argc = N;
  const napi_status status =
      napi_get_cb_info(env, info, &argc, out.argv.data(), &out.self, &out.data);
  if (status != napi_ok) {
    return unexpected(BindingError(status, "Failed to initialize napi function call."));
  }
  return out;
}

}  // namespace varlo::napi
