/*
 * Converts the arguments of one `resolve` call into a ResolveOptions, either by field name from an
 * options object or by position from an array of values. The positional overload that returns a
 * record delegates to read_resolve_options, which fills a record the caller supplies and so can
 * reuse its strings. Both routes finish with the same length check. The specifier type is only
 * read as text here; to_specifier_type judges it later, in resolve_call.
 */
#include "resolver/resolve_options.h"

#include <string>
#include <utility>

#include "napi/options_reader.h"

namespace varlo::resolver_binding {

namespace {

// Longer texts are refused before any work: no real specifier or path comes near, and a
// hostile one would otherwise be copied into every candidate path, invalidation and error.
constexpr size_t kMaxTextBytes = size_t{1} << 20;

// The limit is inclusive: 1048576 bytes pass and 1048577 fail. The pairs hold pointers, so
// measuring copies neither text.
BResult<void> check_lengths(const ResolveOptions& options) {
  for (const auto& [name, text] :
       {std::pair{"filename", &options.filename}, std::pair{"parent", &options.parent}}) {
    if (text->size() > kMaxTextBytes) {
      return unexpected(napi::BindingError::invalid_arg(
          std::string("ResolveOptions.") + name + " is " + std::to_string(text->size()) +
          " bytes long; at most " + std::to_string(kMaxTextBytes) + " are accepted"));
    }
  }
  return {};
}

}  // namespace

BResult<ResolveOptions> to_resolve_options(napi_env env, napi_value value) {
  const napi::OptionsReader reader(env, value, "ResolveOptions");
  ResolveOptions out;
  VARLO_NAPI_TRY(out.filename, reader.required("filename", napi::to_string));
  VARLO_NAPI_TRY(out.specifier_type, reader.required("specifierType", napi::to_string));
  VARLO_NAPI_TRY(out.parent, reader.required("parent", napi::to_string));
  VARLO_NAPI_TRY(out.package_conditions,
                 reader.optional("packageConditions", napi::to_string_array));
  VARLO_TRY_VOID(check_lengths(out));
  return out;
}

BResult<ResolveOptions> to_resolve_options(napi_env env, const napi_value* values, size_t count) {
  ResolveOptions out;
  VARLO_TRY_VOID(read_resolve_options(env, values, count, out));
  return out;
}

BResult<void> read_resolve_options(napi_env env, const napi_value* values, size_t count,
                                   ResolveOptions& out, size_t known_strings) {
  static constexpr const char* kFields[] = {"filename", "specifierType", "parent",
                                            "packageConditions"};
  // A reused record may still hold the conditions of an earlier call, and with `count` 3 the loop
  // never reaches index 3 to replace them.
  out.package_conditions.reset();
  std::string* const texts[] = {&out.filename, &out.specifier_type, &out.parent};
  for (size_t i = 0; i < count && i < 4; ++i) {
    // `i < 3` keeps the index inside `texts` even if `known_strings` is 4; the conditions always
    // take the branch below.
    if (i < known_strings && i < 3) {
      auto read = napi::read_string_into(env, values[i], *texts[i]);
      if (!read) return unexpected(std::move(read).error().on_field("ResolveOptions", kFields[i]));
      continue;
    }
    if (i == 3) {
      // Optional; without a type question first, so an empty list costs one Node-API call.
      auto conditions = napi::to_optional_string_array(env, values[i]);
      if (!conditions) {
        return unexpected(std::move(conditions).error().on_field("ResolveOptions", kFields[i]));
      }
      out.package_conditions = std::move(conditions).value();
      break;
    }
    // The type is asked first so that undefined is reported as a missing field rather than as a
    // failed conversion.
    VARLO_NAPI_TRY(const napi_valuetype type, napi::type_of(env, values[i]));
    if (type == napi_undefined) return unexpected(napi::OptionsReader::missing(kFields[i]));
    if (type == napi_string) {
      auto read = napi::read_string_into(env, values[i], *texts[i]);
      if (!read) return unexpected(std::move(read).error().on_field("ResolveOptions", kFields[i]));
      continue;
    }
    auto text = napi::to_string(env, values[i]);
    if (!text) return unexpected(std::move(text).error().on_field("ResolveOptions", kFields[i]));
    *texts[i] = std::move(text).value();
  }
  // Three values suffice, leaving the conditions unset. With two, `out.parent` would still be
  // whatever the record held before.
  if (count < 3) {
    // The caller only stops early at a value that fails; reaching here means it did not.
    return unexpected(napi::BindingError::generic("Incomplete resolve options"));
  }
  VARLO_TRY_VOID(check_lengths(out));
  return {};
}

}  // namespace varlo::resolver_binding
