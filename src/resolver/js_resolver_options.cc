/*
 * Converts the options objects passed from JavaScript into plain C++ structs. Each field is read
 * by name through an OptionsReader together with a converter for its type, and the first field
 * that fails ends the conversion with its error. Only shapes and number ranges are checked at this
 * stage; the meaning of values such as the mode is judged when the resolver is built.
 */
#include "resolver/js_resolver_options.h"

#include "napi/options_reader.h"

namespace varlo::resolver_binding {

namespace {

constexpr const char* kIncludeNodeModulesKinds =
    "expect Boolean, Array of String or Object of Boolean, got: ";

// Reads an object as name and flag pairs, in the order in which JavaScript lists the property
// names.
BResult<std::vector<std::pair<std::string, bool>>> to_package_map(napi_env env, napi_value value) {
  napi_value names = nullptr;
  // Inherited enumerable properties are listed too, so names from the prototype chain also count
  // as packages.
  VARLO_TRY_VOID(napi::check(napi_get_property_names(env, value, &names)));
  uint32_t length = 0;
  VARLO_TRY_VOID(napi::check(napi_get_array_length(env, names, &length)));
  std::vector<std::pair<std::string, bool>> out;
  out.reserve(length);
  for (uint32_t i = 0; i < length; ++i) {
    napi_value name = nullptr;
    VARLO_TRY_VOID(napi::check(napi_get_element(env, names, i, &name)));
    VARLO_NAPI_TRY(std::string key, napi::to_string(env, name));
    napi_value entry = nullptr;
    VARLO_TRY_VOID(napi::check(napi_get_property(env, value, name, &entry)));
    auto flag = napi::to_bool(env, entry);
    if (!flag) {
      napi::BindingError error = std::move(flag).error();
      // Names the offending entry: for the key `a`, the reason ends in " for package `a`".
      error.reason += " for package `" + key + "`";
      return unexpected(std::move(error));
    }
    out.emplace_back(std::move(key), flag.value());
  }
  return out;
}

// Gives OptionsReader a converter with the same environment-and-value parameters as the other
// converters passed to it.
BResult<napi::FunctionHandle> to_function_handle(napi_env env, napi_value value) {
  return napi::FunctionHandle::create(env, value);
}

}  // namespace

BResult<IncludeNodeModulesOption> to_include_node_modules(napi_env env, napi_value value) {
  VARLO_NAPI_TRY(const napi_valuetype type, napi::type_of(env, value));
  IncludeNodeModulesOption out;
  if (type == napi_boolean) {
    VARLO_NAPI_TRY(const bool flag, napi::to_bool(env, value));
    out.emplace<bool>(flag);
    return out;
  }
  // This must come before the object test, because Node-API reports an array's type as napi_object
  // and a list of names would otherwise be read as a map with the keys 0, 1 and so on.
  VARLO_NAPI_TRY(const bool array, napi::is_array(env, value));
  if (array) {
    auto names = napi::to_string_array(env, value);
    if (!names) return unexpected(std::move(names).error());
    out.emplace<std::vector<std::string>>(std::move(names.value()));
    return out;
  }
  if (type == napi_object) {
    auto map = to_package_map(env, value);
    if (!map) return unexpected(std::move(map).error());
    out.emplace<std::vector<std::pair<std::string, bool>>>(std::move(map.value()));
    return out;
  }
  // Null ends up here as well, since it has a type of its own: the reason then closes with "got:
  // Null".
  return unexpected(napi::BindingError::invalid_arg(std::string(kIncludeNodeModulesKinds) +
                                                    std::string(napi::type_name(type))));
}

BResult<JsFileSystemOptions> to_js_file_system_options(napi_env env, napi_value value) {
  // Rejects other types before the reader looks up properties on the value.
  VARLO_TRY_VOID(napi::expect_type(env, value, napi_object));
  const napi::OptionsReader reader(env, value, "JsFileSystemOptions");
  JsFileSystemOptions out;
  // The order of these reads decides which error is reported when several functions are missing:
  // "read" first, then "readLink", then "kind".
  VARLO_NAPI_TRY(out.read, reader.required("read", to_function_handle));
  VARLO_NAPI_TRY(out.read_link, reader.required("readLink", to_function_handle));
  VARLO_NAPI_TRY(out.kind, reader.required("kind", to_function_handle));
  // Accepted for symmetry with the resolver options; validated, then without effect.
  VARLO_NAPI_TRY(const auto ignored,
                 reader.optional("includeNodeModules", to_include_node_modules));
  (void)ignored;
  return out;
}

BResult<JsResolverOptions> to_js_resolver_options(napi_env env, napi_value value) {
  const napi::OptionsReader reader(env, value, "JsResolverOptions");
  JsResolverOptions out;
  // The nested object is converted in full here, so a fault inside `fs` is reported before a fault
  // in the fields below.
  VARLO_NAPI_TRY(out.fs, reader.optional("fs", to_js_file_system_options));
  VARLO_NAPI_TRY(out.include_node_modules,
                 reader.optional("includeNodeModules", to_include_node_modules));
  // Any unsigned 32-bit number passes; bits outside the known conditions are masked off when the
  // resolver is built.
  VARLO_NAPI_TRY(out.conditions, reader.optional("conditions", napi::to_u32));
  VARLO_NAPI_TRY(out.module_dir_resolver, reader.optional("moduleDirResolver", to_function_handle));
  // The range check is for 8 bits alone: 255 passes here and is refused later as "Invalid mode".
  VARLO_NAPI_TRY(out.mode, reader.required("mode", napi::to_u8));
  VARLO_NAPI_TRY(out.entries, reader.optional("entries", napi::to_u8));
  VARLO_NAPI_TRY(out.extensions, reader.optional("extensions", napi::to_string_array));
  // Required, unlike `typescript`, whose absence stays visible as an empty optional.
  VARLO_NAPI_TRY(out.package_exports, reader.required("packageExports", napi::to_bool));
  VARLO_NAPI_TRY(out.typescript, reader.optional("typescript", napi::to_bool));
  return out;
}

}  // namespace varlo::resolver_binding
