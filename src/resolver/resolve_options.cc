#include "resolver/resolve_options.h"

#include "napi/options_reader.h"

namespace varlo::resolver_binding {

BResult<ResolveOptions> to_resolve_options(napi_env env, napi_value value) {
  const napi::OptionsReader reader(env, value, "ResolveOptions");
  ResolveOptions out;
  VARLO_NAPI_TRY(out.filename, reader.required("filename", napi::to_string));
  VARLO_NAPI_TRY(out.specifier_type, reader.required("specifierType", napi::to_string));
  VARLO_NAPI_TRY(out.parent, reader.required("parent", napi::to_string));
  VARLO_NAPI_TRY(out.package_conditions,
                 reader.optional("packageConditions", napi::to_string_array));
  return out;
}

}  // namespace varlo::resolver_binding
