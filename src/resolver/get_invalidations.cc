/*
 * Implements the JavaScript method that reports which file changes and creations should invalidate
 * a build-time file. A call passes through the Node-API entry point, which turns a failed result
 * into a JavaScript exception, to an inner function that unwraps the resolver, reads the path and
 * runs the walk on the resolver's core and its dev-dependency cache. The lists found become a
 * plain object, while a walk error takes its own route, because it is thrown with a `cause`
 * attached.
 */
#include "resolver/get_invalidations.h"

#include <string>
#include <utility>

#include "napi/call.h"
#include "napi/throw.h"
#include "napi/value.h"
#include "resolver/js_invalidations.h"
#include "resolver/native_resolver.h"
#include "varlo/dev_dep/dev_dep_walk.h"

namespace varlo::resolver_binding {

namespace {

using napi::BResult;

BResult<const NativeResolver*> unwrap_resolver(napi_env env, napi_value self) {
  void* data = nullptr;
  const napi_status status = napi_unwrap(env, self, &data);
  // A successful status with a null pointer is also refused; it is reported as napi_invalid_arg,
  // since napi_ok would not describe a failure.
  if (status != napi_ok || data == nullptr) {
    return unexpected(napi::BindingError(
        status == napi_ok ? napi_invalid_arg : status,
        "Failed to unwrap exclusive reference of `Resolver` type from napi value"));
  }
  // napi_unwrap does not hand over ownership: the pointer is borrowed and must not be deleted
  // here.
  return static_cast<const NativeResolver*>(data);
}

// Builds the object one property at a time; the first Node-API failure returns at once and the
// half-filled object is dropped.
BResult<napi_value> result_to_js(napi_env env, const resolver::Invalidations::Lists& lists) {
  VARLO_NAPI_TRY(napi_value object, napi::make_object(env));
  VARLO_NAPI_TRY(napi_value change, change_list_to_js(env, lists.file_change));
  VARLO_TRY_VOID(napi::set_property(env, object, "invalidateOnFileChange", change));
  VARLO_NAPI_TRY(napi_value create, create_list_to_js(env, lists.file_create));
  VARLO_TRY_VOID(napi::set_property(env, object, "invalidateOnFileCreate", create));
  VARLO_NAPI_TRY(napi_value startup, napi::make_bool(env, lists.startup));
  VARLO_TRY_VOID(napi::set_property(env, object, "invalidateOnStartup", startup));
  return object;
}

// "Failed to resolve invalidations" with its code, and a `cause` Error that names the file and
// what went wrong there. Thrown here; the caller then returns nothing.
napi::BindingError throw_walk_error(napi_env env, const dev_dep::WalkError& walk_error) {
  // The fallback result: it carries the same message without a cause, and is returned whenever the
  // richer error can't be built or thrown.
  napi::BindingError error = napi::BindingError::generic("Failed to resolve invalidations");
  bool pending = false;
  // A JavaScript file-system callback that threw leaves its exception pending; that one is
  // rethrown unchanged.
  if (napi_is_exception_pending(env, &pending) != napi_ok || pending) return error;
  napi_value value =
      napi::error_value(env, napi::BindingError::generic("Failed to resolve invalidations"));
  auto message = napi::make_string_lossy(env, walk_error.to_string());
  napi_value cause = nullptr;
  // The order of the tests matters: `message` is read only after it is known to hold a value, and
  // `cause` only after napi_create_error has set it.
  if (value == nullptr || !message ||
      napi_create_error(env, nullptr, message.value(), &cause) != napi_ok ||
      !napi::set_property(env, value, "cause", cause) || napi_throw(env, value) != napi_ok) {
    return error;
  }
  // The status says that an exception is already waiting in the environment, and the reason stays
  // empty because the message is on the thrown object.
  return napi::BindingError(napi_pending_exception, "");
}

BResult<napi_value> get_invalidations(napi_env env, napi_callback_info info) {
  VARLO_NAPI_TRY(const auto args, napi::get_call_args<1>(env, info));
  VARLO_NAPI_TRY(const NativeResolver* const native, unwrap_resolver(env, args.self));
  VARLO_NAPI_TRY(const std::string path, napi::to_string(env, args.argv[0]));

  auto lists = dev_dep::walk_invalidations(native->core, native->dev_dep_cache, path);
  // The walk error is thrown inside this call, while its details are still at hand; what travels
  // on is only a BindingError.
  if (!lists) return unexpected(throw_walk_error(env, lists.error()));
  return result_to_js(env, **lists);
}

// Node-API callbacks can't return a BResult, so this wrapper does the translation: the value on
// success, or a throw and nullptr on failure.
napi_value get_invalidations_method(napi_env env, napi_callback_info info) {
  auto result = get_invalidations(env, info);
  if (!result) {
    napi::throw_error(env, std::move(result).error());
    return nullptr;
  }
  return result.value();
}

}  // namespace

napi::BResult<napi_value> make_get_invalidations_function(napi_env env) {
  napi_value fn = nullptr;
  // The function carries no data pointer; the resolver is taken from `this` on each call.
  VARLO_TRY_VOID(napi::check(napi_create_function(env, "getInvalidations", NAPI_AUTO_LENGTH,
                                                  get_invalidations_method, nullptr, &fn),
                             "Failed to define class `Resolver`"));
  return fn;
}

}  // namespace varlo::resolver_binding
