#include "napi/throw.h"

#include <string_view>

namespace varlo::napi {

napi_value error_value(napi_env env, BindingError&& error) {
  if (error.captured) {
    napi_value value = nullptr;
    if (error.captured.take(&value) == napi_ok && value != nullptr) {
      bool is_error = false;
      if (napi_is_error(env, value, &is_error) == napi_ok && is_error) return value;
    }
  }
  const std::string_view name = status_name(error.status);
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value result = nullptr;
  // Explicit lengths: a reason may carry NUL characters taken from user input.
  if (napi_create_string_utf8(env, name.data(), name.size(), &code) != napi_ok) return nullptr;
  if (napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message) != napi_ok) {
    return nullptr;
  }
  if (napi_create_error(env, code, message, &result) != napi_ok) return nullptr;
  return result;
}

void throw_error(napi_env env, BindingError&& error) {
  bool pending = false;
  const bool known = napi_is_exception_pending(env, &pending) == napi_ok;
  // A pending exception is the one that propagates. An error that only claims one is pending
  // while none is still raises an Error of its own, so that the failure cannot pass unseen.
  if (error.is_pending_exception() && (pending || !known)) return;
  if (pending) {
    napi_value exception = nullptr;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok && exception != nullptr) {
      napi_throw(env, exception);
    }
    return;
  }
  napi_value value = error_value(env, std::move(error));
  if (value != nullptr) napi_throw(env, value);
}

}  // namespace varlo::napi
