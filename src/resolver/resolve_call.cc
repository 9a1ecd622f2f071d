#include "resolver/resolve_call.h"

#include <span>
#include <string>

#include "resolver/side_effects.h"

namespace varlo::resolver_binding {

namespace {

constexpr uint32_t MODULE_TYPE_NONE = 0;
constexpr uint32_t MODULE_TYPE_COMMONJS = 1;
constexpr uint32_t MODULE_TYPE_ESM = 2;

using Outcome = Result<resolver::ResolveResult, resolver::ResolverError>;

struct Answer {
  Outcome outcome;
  bool side_effects = true;
  uint32_t module_type = MODULE_TYPE_NONE;
};

const std::string* resolved_path(const Outcome& outcome) {
  if (!outcome) return nullptr;
  const auto* path = std::get_if<resolver::Resolution::Path>(&outcome->resolution.value);
  return path ? &path->path : nullptr;
}

Answer answer(const NativeResolver& native, const ResolveOptions& options,
              resolver::SpecifierType type, resolver::Invalidations& invalidations) {
  const resolver::Resolver& core = native.core;
  const auto conditions = options.package_conditions
                              ? resolver::CallConditions::from_names(*options.package_conditions)
                              : resolver::CallConditions{};
  Answer out{resolver::resolve_with_options(core, options.filename, options.parent, type,
                                            invalidations, conditions)};
  const std::string* path = resolved_path(out.outcome);
  if (path == nullptr) return out;

  const resolver::InternedPath file = core.path_cache().intern(*path);
  auto side_effects = side_effects_of(core, file, invalidations);
  if (!side_effects) {
    out.outcome = unexpected(std::move(side_effects).error());
    return out;
  }
  out.side_effects = side_effects.value();

  if (native.mode == MODE_NODE) {
    auto module_type = resolver::resolve_module_type(core, file, invalidations);
    if (!module_type) {
      out.outcome = unexpected(std::move(module_type).error());
      out.side_effects = true;
      return out;
    }
    out.module_type = module_type.value() == resolver::ModuleType::Module ? MODULE_TYPE_ESM
                                                                          : MODULE_TYPE_COMMONJS;
  }
  return out;
}

}  // namespace

BResult<resolver::SpecifierType> to_specifier_type(std::string_view text) {
  if (text == "custom") {
    return unexpected(napi::BindingError::invalid_arg("Unsupported specifier type: custom"));
  }
  if (auto type = resolver::parse_specifier_type(text)) return *type;
  return unexpected(
      napi::BindingError::invalid_arg("Invalid specifier type: " + std::string(text)));
}

BResult<napi_value> resolve_call(napi_env env, const NativeResolver& native, ResultPacker& packer,
                                 const ResolveOptions& options) {
  VARLO_NAPI_TRY(const resolver::SpecifierType type, to_specifier_type(options.specifier_type));
  resolver::Invalidations invalidations;
  Answer result = answer(native, options, type, invalidations);
  const resolver::Invalidations::Lists lists = invalidations.take();

  ResultFields fields;
  fields.change = &lists.file_change;
  fields.create = &lists.file_create;
  if (result.outcome) {
    fields.resolution = &result.outcome->resolution;
    if (result.outcome->query) fields.query = &*result.outcome->query;
    fields.side_effects = result.side_effects;
    fields.module_type = result.module_type;
  } else {
    fields.error = &result.outcome.error();
  }
  return packer.pack(env, fields);
}

}  // namespace varlo::resolver_binding
