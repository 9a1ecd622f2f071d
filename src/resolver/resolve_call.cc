#include "resolver/resolve_call.h"

#include <memory>
#include <span>
#include <string>

#include "resolver/file_facts.h"
#include "varlo/support/hash.h"

namespace varlo::resolver_binding {

namespace {

using Outcome = Result<resolver::ResolveResult, resolver::ResolverError>;

struct Answer {
  Outcome outcome;
  bool side_effects = true;
  uint32_t module_type = MODULE_TYPE_NONE;
};

const resolver::Resolution::Path* resolved_path(const Outcome& outcome) {
  if (!outcome) return nullptr;
  return std::get_if<resolver::Resolution::Path>(&outcome->resolution.value);
}

Answer answer(const NativeResolver& native, const ResolveOptions& options,
              resolver::SpecifierType type, resolver::Invalidations& invalidations) {
  const resolver::Resolver& core = native.core;
  const auto conditions = options.package_conditions
                              ? resolver::CallConditions::from_names(*options.package_conditions)
                              : resolver::CallConditions{};
  // A copy: a call made from a file-system callback may look up another importer meanwhile.
  const resolver::InternedPath from = native.importer(options.parent);
  Answer out{resolver::resolve_with_options(core, options.filename, from, type, invalidations,
                                            conditions)};
  const resolver::Resolution::Path* path = resolved_path(out.outcome);
  if (path == nullptr) return out;

  const resolver::InternedPath& file = path->file;
  const bool module_type = native.mode == MODE_NODE;
  // Only this binding attaches anything to the records of its own cache.
  const auto* facts = static_cast<const FileFacts*>(file.loaded_attachment());
  if (facts == nullptr && native.active_calls == 1) {
    facts = static_cast<const FileFacts*>(file.attachment(core.path_cache(), [&] {
      return std::make_unique<const FileFacts>(compute_file_facts(core, file, module_type));
    }));
  }
  FileFacts computed;
  if (facts == nullptr) {
    computed = compute_file_facts(core, file, module_type);
    facts = &computed;
  }
  facts->record_into(invalidations);
  if (facts->error) {
    out.outcome = unexpected(*facts->error);
    return out;
  }
  out.side_effects = facts->side_effects;
  out.module_type = facts->module_type;
  return out;
}

// The call's fields as one number: specifier type, importer and specifier text.
uint64_t call_fingerprint(const NativeResolver& native, const ResolveOptions& options,
                          resolver::SpecifierType type) {
  const uint64_t importer = native.importer(options.parent).hash();
  return support::combine(importer ^ static_cast<uint64_t>(type), options.filename);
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
  struct ActiveCall {
    const NativeResolver& native;
    explicit ActiveCall(const NativeResolver& n) : native(n) { ++native.active_calls; }
    ~ActiveCall() { --native.active_calls; }
  } active(native);
  // Only the outermost call: a nested one can meet a load still in progress.
  // The answer is stored for replay the second time the same call is made.
  const bool repeatable = native.answers_repeat && native.active_calls == 1 &&
                          native.seen_calls.seen_before(call_fingerprint(native, options, type));
  // A nested call (from a file-system callback) gets its own record: the outer one is in use.
  resolver::Invalidations nested;
  resolver::Invalidations& invalidations = native.active_calls == 1 ? native.call_record : nested;
  invalidations.clear();
  Answer result = answer(native, options, type, invalidations);

  ResultFields fields;
  fields.repeatable = repeatable;
  fields.change = invalidations.file_change_list();
  fields.create = invalidations.file_create_list();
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
