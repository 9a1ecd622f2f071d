#include "resolver/resolver_class.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "napi/call.h"
#include "napi/throw.h"
#include "resolver/get_invalidations.h"
#include "resolver/js_resolver_options.h"
#include "resolver/native_resolver.h"
#include "resolver/resolve_call.h"
#include "resolver/resolve_options.h"

namespace varlo::resolver_binding {

namespace {

// Per-environment state of the class, owned by the constructor function object.
struct ClassData {
  ResultPacker packer;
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

// The general path of `resolve`: (resolver, options), every field read through Node-API.
BResult<napi_value> resolve(napi_env env, napi_callback_info info) {
  VARLO_NAPI_TRY(const auto args, napi::get_call_args<2>(env, info));
  VARLO_NAPI_TRY(const NativeResolver* const native, unwrap(env, args.argv[0]));
  auto* data = static_cast<ClassData*>(args.data);
  VARLO_NAPI_TRY(const ResolveOptions options, to_resolve_options(env, args.argv[1]));
  return resolve_call(env, *native, data->packer, options);
}

// The fast path of `resolve`: (resolver, filename, specifierType, parent, packageConditions),
// the first three already known to be strings.
BResult<napi_value> resolve_fields(napi_env env, napi_callback_info info) {
  VARLO_NAPI_TRY(const auto args, napi::get_call_args<5>(env, info));
  VARLO_NAPI_TRY(const NativeResolver* const native, unwrap(env, args.argv[0]));
  auto* data = static_cast<ClassData*>(args.data);
  VARLO_NAPI_TRY(const ResolveOptions options, to_resolve_options(env, &args.argv[1], 4));
  return resolve_call(env, *native, data->packer, options);
}

// The failing field of `resolve`: (resolver, index, value) for the first field whose value is
// not a string. Reports the same error as reading it natively would, after the same unwrap.
BResult<napi_value> resolve_field_error(napi_env env, napi_callback_info info) {
  VARLO_NAPI_TRY(const auto args, napi::get_call_args<3>(env, info));
  VARLO_NAPI_TRY(const NativeResolver* const native, unwrap(env, args.argv[0]));
  (void)native;
  VARLO_NAPI_TRY(const uint32_t index, napi::to_u32(env, args.argv[1]));
  std::array<napi_value, 4> values{};
  VARLO_NAPI_TRY(napi_value text, napi::make_string(env, ""));
  for (uint32_t i = 0; i < index && i < values.size(); ++i) values[i] = text;
  values[std::min<size_t>(index, values.size() - 1)] = args.argv[2];
  auto options = to_resolve_options(env, values.data(), std::min<size_t>(index + 1, 4));
  if (!options) return unexpected(std::move(options).error());
  return unexpected(napi::BindingError::generic("Invalid resolve options"));
}

// `resolve` itself is a small JavaScript function over the three native ones: the engine reads
// the option fields far faster than Node-API property reads, and it reads them in the same
// order, stopping at the first one that is not a string; anything but a plain object goes to
// the native reader with its exact errors.
// The native functions return the packed result (packed_result.h), decoded here.
constexpr std::string_view kResolveSourceHead = R"JS(
(function (fields, fieldError, whole) {
  'use strict';
  const decode = )JS";
constexpr std::string_view kResolveSourceTail = R"JS(;
  // Packed answers the native side marked repeatable, per resolver, specifier type, parent and
  // filename (calls without packageConditions only).
  const answers = new WeakMap();
  const remember = (self, specifierType, parent, filename, packed) => {
    let byType = answers.get(self);
    if (byType === undefined) answers.set(self, (byType = new Map()));
    let byParent = byType.get(specifierType);
    if (byParent === undefined) byType.set(specifierType, (byParent = new Map()));
    let byName = byParent.get(parent);
    if (byName === undefined) byParent.set(parent, (byName = new Map()));
    byName.set(filename, packed);
  };
  return function resolve(options) {
    if (typeof options !== 'object' || options === null) return decode(whole(this, options));
    const filename = options.filename;
    if (typeof filename !== 'string') return fieldError(this, 0, filename);
    const specifierType = options.specifierType;
    if (typeof specifierType !== 'string') return fieldError(this, 1, specifierType);
    const parent = options.parent;
    if (typeof parent !== 'string') return fieldError(this, 2, parent);
    const packageConditions = options.packageConditions;
    if (packageConditions !== undefined) {
      return decode(fields(this, filename, specifierType, parent, packageConditions));
    }
    const known = answers.get(this)?.get(specifierType)?.get(parent)?.get(filename);
    if (known !== undefined) return decode(known);
    const packed = fields(this, filename, specifierType, parent, undefined);
    if ((packed.charCodeAt(1) & 8) !== 0) remember(this, specifierType, parent, filename, packed);
    return decode(packed);
  };
})
)JS";

template <BResult<napi_value> (*Method)(napi_env, napi_callback_info)>
napi_value entry(napi_env env, napi_callback_info info) {
  auto result = Method(env, info);
  if (!result) {
    napi::throw_error(env, std::move(result).error());
    return nullptr;
  }
  return result.value();
}

BResult<napi_value> make_resolve_function(napi_env env, ClassData* data) {
  constexpr std::string_view kFailure = "Failed to define class `Resolver`";
  napi_value natives[3] = {};
  VARLO_TRY_VOID(napi::check(napi_create_function(env, "resolveFields", NAPI_AUTO_LENGTH,
                                                  entry<resolve_fields>, data, &natives[0]),
                             kFailure));
  VARLO_TRY_VOID(napi::check(napi_create_function(env, "resolveFieldError", NAPI_AUTO_LENGTH,
                                                  entry<resolve_field_error>, data, &natives[1]),
                             kFailure));
  VARLO_TRY_VOID(napi::check(napi_create_function(env, "resolveOptions", NAPI_AUTO_LENGTH,
                                                  entry<resolve>, data, &natives[2]),
                             kFailure));
  std::string script(kResolveSourceHead);
  script.append(kDecodeResultSource);
  script.append(kResolveSourceTail);
  VARLO_NAPI_TRY(napi_value source, napi::make_string(env, script));
  napi_value factory = nullptr;
  VARLO_TRY_VOID(napi::check(napi_run_script(env, source, &factory), kFailure));
  VARLO_NAPI_TRY(napi_value undefined, napi::make_undefined(env));
  napi_value resolve_fn = nullptr;
  VARLO_TRY_VOID(
      napi::check(napi_call_function(env, undefined, factory, 3, natives, &resolve_fn), kFailure));
  return resolve_fn;
}

}  // namespace

BResult<napi_value> define_resolver_class(napi_env env) {
  auto data = std::make_unique<ClassData>();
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
  VARLO_NAPI_TRY(napi_value resolve_fn, make_resolve_function(env, data.get()));
  VARLO_NAPI_TRY(napi_value get_invalidations_fn, make_get_invalidations_function(env));
  constexpr auto kMethod =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  const napi_property_descriptor methods[] = {
      {"resolve", nullptr, nullptr, nullptr, nullptr, resolve_fn, kMethod, nullptr},
      {"getInvalidations", nullptr, nullptr, nullptr, nullptr, get_invalidations_fn, kMethod,
       nullptr},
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
