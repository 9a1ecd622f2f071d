// Registration entry of the add-on: puts the exports on the module object.
#include <node_api.h>

#include "lib/transform_binding.h"
#include "napi/throw.h"
#include "resolver/resolver_class.h"

namespace {

// Registers the `Resolver` class first, then the transform exports. On each failure an exception
// is thrown and null returned, so loading the add-on fails instead of handing out a half-filled
// module.
napi_value init(napi_env env, napi_value exports) {
  auto resolver_class = varlo::resolver_binding::define_resolver_class(env);
  if (!resolver_class) {
    varlo::napi::throw_error(env, std::move(resolver_class).error());
    return nullptr;
  }
  if (napi_set_named_property(env, exports, "Resolver", resolver_class.value()) != napi_ok) {
    varlo::napi::throw_error(
        env, varlo::napi::BindingError::generic("Failed to register class `Resolver`"));
    return nullptr;
  }
  auto transform = varlo::transform_binding::register_exports(env, exports);
  if (!transform) {
    varlo::napi::throw_error(env, std::move(transform).error());
    return nullptr;
  }
  return exports;
}

}  // namespace

// The macro declares the entry point that Node looks up and supplies `env` and `exports`.
NAPI_MODULE_INIT() {
  return init(env, exports);
}
