/*
 * Keeps a JavaScript value and later calls it as a function, turning a thrown exception into a
 * returned error. Creation accepts any type of value, so a wrong type shows up at the first call
 * rather than when the handle is made.
 */
#include "napi/function_handle.h"

#include <string>

namespace varlo::napi {

BResult<FunctionHandle> FunctionHandle::create(napi_env env, napi_value value) {
  FunctionHandle out;
  out.env_ = env;
  VARLO_NAPI_TRY(const napi_valuetype type, type_of(env, value));
  if (type == napi_object || type == napi_function || type == napi_symbol ||
      type == napi_external) {
    VARLO_TRY_VOID(check(Reference::create(env, value, &out.ref_)));
  } else {
    out.primitive_type_ = type;
  }
  return out;
}

BResult<napi_value> FunctionHandle::call(std::span<const napi_value> args) const {
  // No reference means that a primitive was given, or that the handle was default constructed,
  // which reports Undefined.
  if (!ref_) {
    return unexpected(BindingError::invalid_arg(type_mismatch("Function", primitive_type_)));
  }
  napi_value function = nullptr;
  VARLO_TRY_VOID(check(ref_.value(&function)));
  // create() also references plain objects, symbols and externals, so callability is tested here.
  VARLO_TRY_VOID(expect_type(env_, function, napi_function));
  napi_value self = nullptr;
  VARLO_TRY_VOID(check(napi_get_undefined(env_, &self)));
  napi_value result = nullptr;
  const napi_status status =
      napi_call_function(env_, self, function, args.size(), args.data(), &result);
  if (status == napi_ok) return result;

  bool pending = false;
  napi_is_exception_pending(env_, &pending);
  if (!pending) return unexpected(BindingError(status, std::string()));
  napi_value exception = nullptr;
  // Clearing comes before the string conversion, because Node-API refuses to run JavaScript while
  // an exception is pending.
  VARLO_TRY_VOID(check(napi_get_and_clear_last_exception(env_, &exception)));
  BindingError error(napi_generic_failure, std::string());
  napi_value text = nullptr;
  if (napi_coerce_to_string(env_, exception, &text) == napi_ok) {
    auto reason = to_string(env_, text);
    if (reason) error.reason = std::move(reason).value();
  } else {
    // A value whose string conversion throws (for example a Symbol) leaves that second
    // exception pending; it must not escape either.
    napi_value ignored = nullptr;
    napi_get_and_clear_last_exception(env_, &ignored);
  }
  // If this fails, `captured` stays empty and error_value() builds a new Error from the reason
  // instead.
  Reference::create(env_, exception, &error.captured);
  return unexpected(std::move(error));
}

}  // namespace varlo::napi
