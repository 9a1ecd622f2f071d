// The questions the driver asks of a loaded package.json, in one place.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/exports_condition.h"
#include "varlo/resolver/fields.h"
#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/module_type.h"
#include "varlo/resolver/resolver_error.h"
#include "varlo/resolver/specifier.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

// The loader of a package.json cache slot.
PackageJsonLoad read_package_json_file(const InternedPath& path, Cache& cache);

const InternedPath& package_json_path(const PackageJson& package);
std::string_view package_name(const PackageJson& package);
ModuleType package_module_type(const PackageJson& package);
bool package_has_exports(const PackageJson& package);

struct EntryPath {
  InternedPath path;
  std::string_view field;  // "main", "module", "source", ...
};
// The first entry field of `fields` present in the package, by the fixed priority order.
std::optional<EntryPath> package_entry(const PackageJson& package, Fields fields, Cache& cache);
// The path named by `source`, if any.
std::optional<InternedPath> package_source_entry(const PackageJson& package, Cache& cache);

struct ExportsTarget {
  enum class Kind : uint8_t { None, Path, Package };
  Kind kind = Kind::None;
  InternedPath path;
  std::string package;  // a bare specifier text (imports only)
};
Result<ExportsTarget, PackageJsonErrorKind> package_exports(
    const PackageJson& package, std::string_view subpath, ExportsCondition conditions,
    std::span<const std::string> custom_conditions, Cache& cache);
Result<ExportsTarget, PackageJsonErrorKind> package_imports(
    const PackageJson& package, std::string_view text, ExportsCondition conditions,
    std::span<const std::string> custom_conditions, Cache& cache);

struct AliasTarget {
  enum class Kind : uint8_t { Specifier, Bool, Global };
  Kind kind = Kind::Bool;
  Specifier specifier;  // owned
  bool value = false;
  std::string global;
};
// The alias (and, with `fields` holding browser, browser map) entry for `specifier`.
std::optional<AliasTarget> package_aliases(const PackageJson& package, const Specifier& specifier,
                                           Fields fields);

}  // namespace varlo::resolver
