/*
 * Converts resolution answers and resolver errors into JavaScript objects. An answer becomes an
 * object with a `type` string and, where there is something to tell, a `value`. An error is first
 * brought into a generic tree of named fields, which is then walked recursively, so new error
 * fields of the existing value types need no change here. Paths are converted strictly and fail on
 * invalid UTF-8, whereas other text is repaired.
 */
#include "resolver/js_results.h"

#include <string>
#include <type_traits>

namespace varlo::resolver_binding {

namespace {

// The common start of the answer objects; `type` is set before the caller adds its own properties.
BResult<napi_value> typed_object(napi_env env, const char* type) {
  VARLO_NAPI_TRY(napi_value object, napi::make_object(env));
  VARLO_NAPI_TRY(napi_value text, napi::make_string(env, type));
  VARLO_TRY_VOID(napi::set_property(env, object, "type", text));
  return object;
}

// Picks the conversion by the alternative the variant holds. The final branch takes what is left,
// a pointer to a nested error object, so a new alternative needs its own branch before it.
BResult<napi_value> error_value_to_js(napi_env env, const resolver::JsErrorValue& value) {
  return std::visit(
      [env](const auto& v) -> BResult<napi_value> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, resolver::JsText>) {
          return napi::make_string_lossy(env, v.text);
        } else if constexpr (std::is_same_v<V, resolver::JsPath>) {
          // A repaired path would name a different file, so invalid UTF-8 fails the whole
          // conversion instead.
          return napi::make_path_string(env, v.bytes);
        } else if constexpr (std::is_same_v<V, uint64_t>) {
          napi_value out = nullptr;
          // JavaScript numbers are doubles: integers are exact up to 2^53, and 9007199254740993
          // would arrive as 9007199254740992.
          VARLO_TRY_VOID(napi::check(napi_create_double(env, static_cast<double>(v), &out)));
          return out;
        } else {
          // Recursion ends at objects whose fields hold no further objects.
          return error_object_to_js(env, *v);
        }
      },
      value);
}

}  // namespace

BResult<napi_value> resolution_to_js(napi_env env, const resolver::Resolution& resolution) {
  using Kind = resolver::Resolution::Kind;
  switch (resolution.kind()) {
    case Kind::Path: {
      const auto& path = std::get<resolver::Resolution::Path>(resolution.value);
      // The path is converted first, so invalid UTF-8 is reported before an object is created.
      VARLO_NAPI_TRY(napi_value value, napi::make_path_string(env, path.path));
      VARLO_NAPI_TRY(napi_value object, typed_object(env, "Path"));
      VARLO_TRY_VOID(napi::set_property(env, object, "value", value));
      return object;
    }
    case Kind::Builtin: {
      const auto& builtin = std::get<resolver::BuiltinModule>(resolution.value);
      VARLO_NAPI_TRY(napi_value object, typed_object(env, "Builtin"));
      // Here `value` is an object in its own right, filled completely before it is attached to the
      // outer one.
      VARLO_NAPI_TRY(napi_value value, napi::make_object(env));
      VARLO_NAPI_TRY(napi_value scheme, napi::make_string_lossy(env, builtin.scheme));
      VARLO_TRY_VOID(napi::set_property(env, value, "scheme", scheme));
      VARLO_NAPI_TRY(napi_value module, napi::make_string_lossy(env, builtin.module));
      VARLO_TRY_VOID(napi::set_property(env, value, "module", module));
      VARLO_TRY_VOID(napi::set_property(env, object, "value", value));
      return object;
    }
    case Kind::External:
      return typed_object(env, "External");
    case Kind::Empty:
      return typed_object(env, "Empty");
    case Kind::Global: {
      const auto& global = std::get<resolver::Resolution::Global>(resolution.value);
      VARLO_NAPI_TRY(napi_value object, typed_object(env, "Global"));
      VARLO_NAPI_TRY(napi_value value, napi::make_string_lossy(env, global.name));
      VARLO_TRY_VOID(napi::set_property(env, object, "value", value));
      return object;
    }
  }
  // Reached only when the kind matches none of the cases above; the result is then undefined, not
  // an error.
  return napi::make_undefined(env);
}

BResult<napi_value> error_object_to_js(napi_env env, const resolver::JsErrorObject& object) {
  VARLO_NAPI_TRY(napi_value out, napi::make_object(env));
  // Declared outside the loop so that its storage can be reused from field to field.
  std::string name;
  for (const resolver::JsErrorField& field : object.fields) {
    VARLO_NAPI_TRY(napi_value value, error_value_to_js(env, field.value));
    name.assign(field.name);  // Node-API wants a NUL-terminated property name
    // Node-API gets the name as a pointer, which stays valid for this call because `name` changes
    // only in the next round.
    VARLO_TRY_VOID(napi::set_property(env, out, name.c_str(), value));
  }
  return out;
}

BResult<napi_value> error_to_js(napi_env env, const resolver::ResolverError& error) {
  return error_object_to_js(env, resolver::to_js_form(error));
}

}  // namespace varlo::resolver_binding
