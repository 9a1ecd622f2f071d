#include "resolver/resolver_class.h"

#include <memory>

#include "napi/call.h"
#include "napi/throw.h"
#include "resolver/js_resolver_options.h"
#include "resolver/native_resolver.h"

namespace varlo::resolver_binding {

namespace {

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

}  // namespace

BResult<napi_value> define_resolver_class(napi_env env) {
  napi_value cls = nullptr;
  VARLO_TRY_VOID(napi::check(
      napi_define_class(env, "Resolver", NAPI_AUTO_LENGTH, constructor, nullptr, 0, nullptr, &cls),
      "Failed to define class `Resolver`"));
  return cls;
}

}  // namespace varlo::resolver_binding
