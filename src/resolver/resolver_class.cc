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
#include "resolver/packed_layout.h"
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

// The resolver's handle for the fast path: (resolver) gives an external value for its native
// record. Reading an external is far cheaper than unwrapping the object on every call. The
// JavaScript side keeps the handle only as long as the resolver itself (a WeakMap keyed by it),
// so the record outlives every use of it.
BResult<napi_value> resolver_handle(napi_env env, napi_callback_info info) {
  VARLO_NAPI_TRY(const auto args, napi::get_call_args<1>(env, info));
  VARLO_NAPI_TRY(const NativeResolver* const native, unwrap(env, args.argv[0]));
  napi_value handle = nullptr;
  VARLO_TRY_VOID(napi::check(
      napi_create_external(env, const_cast<NativeResolver*>(native), nullptr, nullptr, &handle)));
  return handle;
}

// The fast path of `resolve`: (handle, filename, specifierType, parent, packageConditions),
// the handle from resolver_handle and the three texts already known to be strings.
BResult<napi_value> resolve_fields(napi_env env, napi_callback_info info) {
  VARLO_NAPI_TRY(const auto args, napi::get_call_args<5>(env, info));
  void* record = nullptr;
  VARLO_TRY_VOID(napi::check(napi_get_value_external(env, args.argv[0], &record)));
  const auto* const native = static_cast<const NativeResolver*>(record);
  auto* data = static_cast<ClassData*>(args.data);
  // A call made from inside a file-system callback reads into its own options: the outer
  // call's are in use.
  ResolveOptions nested;
  ResolveOptions& options = native->active_calls == 0 ? native->call_options : nested;
  VARLO_TRY_VOID(read_resolve_options(env, &args.argv[1], 4, options, 3));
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

template <BResult<napi_value> (*Method)(napi_env, napi_callback_info)>
napi_value entry(napi_env env, napi_callback_info info) {
  auto result = Method(env, info);
  if (!result) {
    napi::throw_error(env, std::move(result).error());
    return nullptr;
  }
  return result.value();
}

// The packed layout table (packed_layout.h) as [group, name, value] triples.
BResult<napi_value> make_layout(napi_env env) {
  napi_value table = nullptr;
  VARLO_TRY_VOID(napi::check(napi_create_array(env, &table)));
  uint32_t index = 0;
  for (const packed::Entry& e : packed::kLayout) {
    napi_value row = nullptr;
    VARLO_TRY_VOID(napi::check(napi_create_array(env, &row)));
    VARLO_NAPI_TRY(napi_value group, napi::make_string(env, e.group));
    VARLO_NAPI_TRY(napi_value name, napi::make_string(env, e.name));
    napi_value value = nullptr;
    VARLO_TRY_VOID(napi::check(napi_create_uint32(env, e.value, &value)));
    VARLO_TRY_VOID(napi::check(napi_set_element(env, row, 0, group)));
    VARLO_TRY_VOID(napi::check(napi_set_element(env, row, 1, name)));
    VARLO_TRY_VOID(napi::check(napi_set_element(env, row, 2, value)));
    VARLO_TRY_VOID(napi::check(napi_set_element(env, table, index++, row)));
  }
  return table;
}

// What lib/resolve.js builds `resolve` from: { handle, fields, fieldError, whole, layout }.
BResult<napi_value> make_resolve_natives(napi_env env, ClassData* data) {
  constexpr std::string_view kFailure = "Failed to define class `Resolver`";
  napi_value natives = nullptr;
  VARLO_TRY_VOID(napi::check(napi_create_object(env, &natives), kFailure));
  struct Native {
    const char* name;
    napi_callback callback;
  };
  const Native functions[] = {
      {"handle", entry<resolver_handle>},
      {"fields", entry<resolve_fields>},
      {"fieldError", entry<resolve_field_error>},
      {"whole", entry<resolve>},
  };
  for (const Native& f : functions) {
    napi_value fn = nullptr;
    VARLO_TRY_VOID(napi::check(
        napi_create_function(env, f.name, NAPI_AUTO_LENGTH, f.callback, data, &fn), kFailure));
    VARLO_TRY_VOID(napi::check(napi_set_named_property(env, natives, f.name, fn), kFailure));
  }
  VARLO_NAPI_TRY(napi_value layout, make_layout(env));
  VARLO_TRY_VOID(napi::check(napi_set_named_property(env, natives, "layout", layout), kFailure));
  return natives;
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
  VARLO_NAPI_TRY(napi_value natives, make_resolve_natives(env, data.get()));
  VARLO_NAPI_TRY(napi_value get_invalidations_fn, make_get_invalidations_function(env));
  constexpr auto kMethod =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  const napi_property_descriptor methods[] = {
      {"getInvalidations", nullptr, nullptr, nullptr, nullptr, get_invalidations_fn, kMethod,
       nullptr},
  };
  VARLO_TRY_VOID(napi::check(napi_define_properties(env, prototype, std::size(methods), methods),
                             "Failed to define class `Resolver`"));
  // index.js takes these away and puts `resolve` (lib/resolve.js) on the prototype.
  const napi_property_descriptor natives_property = {
      "natives", nullptr, nullptr, nullptr, nullptr, natives, napi_configurable, nullptr};
  VARLO_TRY_VOID(napi::check(napi_define_properties(env, cls, 1, &natives_property),
                             "Failed to define class `Resolver`"));
  VARLO_TRY_VOID(
      napi::check(napi_add_finalizer(env, cls, data.get(), finalize_class_data, nullptr, nullptr),
                  "Failed to define class `Resolver`"));
  data.release();  // freed with the class
  return cls;
}

}  // namespace varlo::resolver_binding
