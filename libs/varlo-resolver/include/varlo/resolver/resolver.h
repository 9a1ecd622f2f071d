// One configured resolver: its extensions, rules, project root, cache and switches. Immutable
// after construction; several resolutions may use it at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/call_conditions.h"
#include "varlo/resolver/exports_condition.h"
#include "varlo/resolver/fields.h"
#include "varlo/resolver/flags.h"
#include "varlo/resolver/include_node_modules.h"
#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/module_type.h"
#include "varlo/resolver/resolution.h"
#include "varlo/resolver/resolver_error.h"
#include "varlo/resolver/specifier_type.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

// Given a package name and the path of the importing file, the directory of that package.
// When a resolver has one, it replaces the node_modules search.
using ModuleDirResolver = std::function<Result<std::string, ResolverError>(
    std::string_view package_name, std::string_view from)>;

struct Resolver {
  // Without the leading dot, in trial order.
  std::vector<std::string> extensions;
  // Shared with the resolvers that borrow it (tsconfig extends, the dev-dependency walk).
  std::shared_ptr<const IncludeNodeModules> include_node_modules =
      std::make_shared<const IncludeNodeModules>();
  InternedPath project_root;
  // Base name of a directory's index file, without extension.
  std::string index_file = "index";
  std::shared_ptr<const ModuleDirResolver> module_dir_resolver;
  // Shared with the resolvers that borrow it.
  std::shared_ptr<Cache> cache;
  ExportsCondition conditions = ExportsCondition::NONE;
  Flags flags = Flags::NONE;
  Fields entries = Fields::NONE;

  Cache& path_cache() const { return *cache; }
  bool has(Flags bits) const { return has_all(flags, bits); }
};

// A found resolution with the query split off the specifier, if any.
struct ResolveResult {
  Resolution resolution;
  std::optional<std::string> query;
};

// Resolves `specifier` written in the file `from`, recording every condition in
// `invalidations`. Defined by the resolution driver.
Result<ResolveResult, ResolverError> resolve_with_options(const Resolver& resolver,
                                                          std::string_view specifier,
                                                          std::string_view from, SpecifierType type,
                                                          Invalidations& invalidations,
                                                          const CallConditions& conditions);
// The same for an importer already interned in the resolver's cache.
Result<ResolveResult, ResolverError> resolve_with_options(
    const Resolver& resolver, std::string_view specifier, const InternedPath& from,
    SpecifierType type, Invalidations& invalidations, const CallConditions& conditions);

// The module type a file's name gives (".mjs", ".json", anything but ".js"), or nothing for a
// ".js" file, whose type is that of the nearest package.json (CommonJS without one).
std::optional<ModuleType> module_type_by_name(const InternedPath& path);
// The module type of a resolved file (Node.js mode). Defined by the resolution driver.
Result<ModuleType, ResolverError> resolve_module_type(const Resolver& resolver,
                                                      const InternedPath& path,
                                                      Invalidations& invalidations);

}  // namespace varlo::resolver
