#include "resolver/resolver_class.h"

#include <memory>

#include "napi/call.h"
#include "napi/throw.h"
#include "resolver/js_resolver_options.h"
#include "resolver/native_resolver.h"
#include "resolver/resolve_call.h"
#include "resolver/resolve_options.h"

namespace varlo::resolver_binding {

namespace {

// Per-environment state of the class, owned by the constructor function object.
struct ClassData {
  std::unique_ptr<ResultBuilder> builder;
};

void finalize_class_data(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<ClassData*>(data);
}

void finalize(napi_env /*env*/, void* data, void* /*hint*/) {
  delete static_cast<NativeResolver*>(data);
}

BResult<void> construct(napi_env env, napi_callback_info info) {
  VARLO_NAPI_TRY(const auto args, napi::get_call_args<3>(env, info));
  napi_value new_target = nullptr;
  VARLO_TRY_VOID(napi::check(napi_get_new_target(env, info, &new_target)));
  if (new_target == nullptr) {
    return unexpected(napi::BindingError::invalid_arg(
        "Class constructor `Resolver` cannot be invoked without `new`"));
  }
  VARLO_NAPI_TRY(const std::string project_root, napi::to_string(env, args.argv[0]));
  VARLO_NAPI_TRY(JsResolverOptions options, to_js_resolver_options(env, args.argv[1]));
  VARLO_NAPI_TRY(std::unique_ptr<NativeResolver> native,
                 build_native_resolver(project_root, std::move(options)));
  const napi_status status = napi_wrap(env, args.self, native.get(), finalize, nullptr, nullptr);
  if (status != napi_ok) {
    return unexpected(napi::BindingError(status, "Failed to initialize class `constructor`"));
  }
  native.release();  // owned by the JavaScript object from now on; freed by finalize
  return {};
}

napi_value constructor(napi_env env, napi_callback_info info) {
  auto done = construct(env, info);
  if (!done) napi::throw_error(env, std::move(done).error());
  return nullptr;
}

BResult<const NativeResolver*> unwrap(napi_env env, napi_value self) {
  void* data = nullptr;
  const napi_status status = napi_unwrap(env, self, &data);
  if (status != napi_ok || data == nullptr) {
    return unexpected(napi::BindingError(
        status == napi_ok ? napi_invalid_arg : status,
        "Failed to unwrap exclusive reference of `Resolver` type from napi value"));
  }
  return static_cast<const NativeResolver*>(data);
}

BResult<napi_value> resolve(napi_env env, napi_callback_info info) {
  VARLO_NAPI_TRY(const auto args, napi::get_call_args<2>(env, info));
  VARLO_NAPI_TRY(const NativeResolver* const native, unwrap(env, args.self));
  const auto* data = static_cast<const ClassData*>(args.data);
  VARLO_NAPI_TRY(const ResolveOptions options, to_resolve_options(env, args.argv[0]));
  return resolve_call(env, *native, *data->builder, options);
}

template <BResult<napi_value> (*Method)(napi_env, napi_callback_info)>
napi_value entry(napi_env env, napi_callback_info info) {
  auto result = Method(env, info);
  if (!result) {
    napi::throw_error(env, std::move(result).error());
    return nullptr;
  }
  return result.value();
}

}  // namespace

BResult<napi_value> define_resolver_class(napi_env env) {
  auto data = std::make_unique<ClassData>();
  VARLO_NAPI_TRY(data->builder, ResultBuilder::create(env));
  napi_value cls = nullptr;
  VARLO_TRY_VOID(napi::check(
      napi_define_class(env, "Resolver", NAPI_AUTO_LENGTH, constructor, nullptr, 0, nullptr, &cls),
      "Failed to define class `Resolver`"));
  // The methods go on the prototype as plain functions rather than class members: a class
  // member refuses a foreign `this` before the call reaches native code, while a plain
  // function lets the unwrap report that case with its own error.
  napi_value prototype = nullptr;
  VARLO_TRY_VOID(napi::check(napi_get_named_property(env, cls, "prototype", &prototype),
                             "Failed to define class `Resolver`"));
  napi_value resolve_fn = nullptr;
  VARLO_TRY_VOID(napi::check(napi_create_function(env, "resolve", NAPI_AUTO_LENGTH, entry<resolve>,
                                                  data.get(), &resolve_fn),
                             "Failed to define class `Resolver`"));
  constexpr auto kMethod =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  const napi_property_descriptor methods[] = {
      {"resolve", nullptr, nullptr, nullptr, nullptr, resolve_fn, kMethod, nullptr},
  };
  VARLO_TRY_VOID(napi::check(napi_define_properties(env, prototype, std::size(methods), methods),
                             "Failed to define class `Resolver`"));
  VARLO_TRY_VOID(
      napi::check(napi_add_finalizer(env, cls, data.get(), finalize_class_data, nullptr, nullptr),
                  "Failed to define class `Resolver`"));
  data.release();  // freed with the class
  return cls;
}

}  // namespace varlo::resolver_binding
