/*
 * Builds a configured resolver from converted JavaScript options. The file system is chosen first,
 * either JavaScript functions or the native one, and placed behind a cache; the mode then sets a
 * full group of defaults, and options that were given replace or adjust them. A JavaScript
 * directory callback is wrapped so that its failures look like a missing package. The order
 * matters, since defaults applied later would wipe out the caller's settings.
 */
#include "resolver/native_resolver.h"

#include <array>
#include <thread>

#include "napi/handle_scope.h"
#include "resolver/js_file_system.h"
#include "varlo/resolver/native_file_system.h"

namespace varlo::resolver_binding {

namespace {

using resolver::ExportsCondition;
using resolver::Fields;
using resolver::Flags;

// Keeps the low 18 bits: 0x40001 becomes 1.
constexpr uint32_t CONDITION_MASK = 0x3ffff;
// Keeps the low 7 bits: 0xff becomes 0x7f, and 0x80 becomes 0, which leaves no entry field
// selected.
constexpr uint8_t ENTRIES_MASK = 0x7f;
// EXPORTS is part of this group, so turning TypeScript on also turns package exports on.
constexpr Flags TYPESCRIPT_FLAGS = Flags::TSCONFIG | Flags::EXPORTS | Flags::DIR_INDEX |
                                   Flags::OPTIONAL_EXTENSIONS | Flags::TYPESCRIPT_EXTENSIONS |
                                   Flags::EXPORTS_OPTIONAL_EXTENSIONS;

// Overwrites flags, entries, extensions and conditions as a group. Any mode other than
// MODE_BUNDLER gets the second group, so the caller must have rejected unknown modes first.
void apply_mode_defaults(resolver::Resolver& core, uint8_t mode) {
  core.index_file = "index";
  core.include_node_modules = std::make_shared<const resolver::IncludeNodeModules>();
  if (mode == MODE_BUNDLER) {
    core.flags = Flags::ALL;
    core.entries = Fields::MAIN | Fields::MODULE | Fields::SOURCE | Fields::BROWSER;
    core.extensions = {"mjs", "js", "jsx", "cjs", "json"};
    core.conditions = ExportsCondition::NONE;
  } else {
    core.flags = Flags::EXPORTS | Flags::DIR_INDEX | Flags::OPTIONAL_EXTENSIONS;
    core.entries = Fields::MAIN;
    core.extensions = {"js", "json", "node"};
    core.conditions = ExportsCondition::NODE;
  }
}

// Takes the option by value so that its strings can be moved out rather than copied.
resolver::IncludeNodeModules to_core(IncludeNodeModulesOption option) {
  resolver::IncludeNodeModules out;
  if (auto* flag = std::get_if<bool>(&option)) {
    out.value = *flag;
  } else if (auto* names = std::get_if<std::vector<std::string>>(&option)) {
    out.value = std::move(*names);
  } else {
    resolver::IncludeNodeModules::Map map;
    for (auto& [name, include] : std::get<std::vector<std::pair<std::string, bool>>>(option)) {
      // A repeated name keeps its last flag: `a` true followed by `a` false leaves false.
      map.insert_or_assign(std::move(name), include);
    }
    out.value = std::move(map);
  }
  return out;
}

// Asks JavaScript for a package's directory. Every failure (a throw, a value that is not an
// absolute path, a Node-API failure, a call off the JavaScript thread) means the package is not
// found; an exception is consumed here and never reaches the caller of resolve.
resolver::ModuleDirResolver module_dir_callback(napi::FunctionHandle function) {
  // Copies of the returned callable share one function handle, so copying it does not need a
  // second reference to the JavaScript function.
  auto shared = std::make_shared<const napi::FunctionHandle>(std::move(function));
  const std::thread::id owner = std::this_thread::get_id();
  return [shared, owner](std::string_view name,
                         std::string_view from) -> Result<std::string, resolver::ResolverError> {
    auto not_found = [name] {
      return unexpected(resolver::ResolverError::module_not_found(std::string(name)));
    };
    // Checked before the environment is touched, because the handle may be used only on the thread
    // where it was wrapped.
    if (std::this_thread::get_id() != owner) return not_found();
    const napi_env env = shared->env();
    // Releases the handles made by this call when it returns; without it, they would pile up until
    // the outer native call ended.
    napi::HandleScope scope(env);
    auto name_value = napi::make_string_lossy(env, name);
    auto from_value = napi::make_string_lossy(env, from);
    if (!name_value || !from_value) return not_found();
    const std::array<napi_value, 2> args{name_value.value(), from_value.value()};
    auto result = shared->call(args);
    if (!result) return not_found();
    auto dir = napi::to_string(env, result.value());
    // A relative directory would be taken relative to whatever the process's working directory
    // happens to be: unusable like any other wrong answer.
    if (!dir || dir->empty() || dir->front() != '/') return not_found();
    return std::move(dir).value();
  };
}

}  // namespace

BResult<std::unique_ptr<NativeResolver>> build_native_resolver(std::string_view project_root,
                                                               JsResolverOptions options) {
  std::shared_ptr<const resolver::FileSystem> fs;
  if (options.fs) {
    fs = std::make_shared<const JsBackedFileSystem>(std::move(*options.fs));
  } else {
    fs = std::make_shared<const resolver::NativeFileSystem>();
  }
  // Refused before the resolver is allocated, and before the mode defaults, which do not tell an
  // unknown mode from MODE_NODE.
  if (options.mode != MODE_BUNDLER && options.mode != MODE_NODE) {
    return unexpected(napi::BindingError::invalid_arg("Invalid mode"));
  }

  auto native = std::make_unique<NativeResolver>();
  native->mode = options.mode;
  // True only when neither JavaScript hook was supplied. Moving from `*options.fs` above left the
  // optional itself engaged, so this test still sees that a file system was given.
  native->answers_repeat = !options.fs && !options.module_dir_resolver;
  resolver::Resolver& core = native->core;
  core.cache = std::make_shared<resolver::Cache>(std::move(fs));
  // Interning goes through the cache, so the cache must be in place first.
  core.project_root = core.cache->intern(project_root);
  apply_mode_defaults(core, options.mode);

  if (options.include_node_modules) {
    core.include_node_modules = std::make_shared<const resolver::IncludeNodeModules>(
        to_core(std::move(*options.include_node_modules)));
  }
  if (options.conditions) {
    // A given value replaces the mode's conditions instead of adding to them: 0 removes even the
    // NODE default.
    core.conditions = static_cast<ExportsCondition>(*options.conditions & CONDITION_MASK);
  }
  if (options.entries) core.entries = static_cast<Fields>(*options.entries & ENTRIES_MASK);
  if (options.extensions) core.extensions = std::move(*options.extensions);
  // An omitted `typescript` counts as false. When it is true, `packageExports` is not consulted;
  // otherwise that option alone decides the EXPORTS bit, so false clears it even from the
  // bundler's Flags::ALL.
  if (options.typescript.value_or(false)) {
    core.flags |= TYPESCRIPT_FLAGS;
  } else if (options.package_exports) {
    core.flags |= Flags::EXPORTS;
  } else {
    core.flags &= ~Flags::EXPORTS;
  }
  if (options.module_dir_resolver) {
    // Must be built on the JavaScript thread, because the wrapper remembers the current thread as
    // the only one allowed to call the function.
    core.module_dir_resolver = std::make_shared<const resolver::ModuleDirResolver>(
        module_dir_callback(std::move(*options.module_dir_resolver)));
  }
  return native;
}

}  // namespace varlo::resolver_binding
