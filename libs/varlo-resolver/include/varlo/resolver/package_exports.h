// Resolution of a package subpath through `exports`, and of a "#" specifier through `imports`,
// by the Node.js package resolution rules.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/exports_condition.h"
#include "varlo/resolver/exports_field.h"
#include "varlo/resolver/package_json.h"
#include "varlo/resolver/resolver_error.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

struct ExportsResolution {
  struct None {  // no target applies
    friend bool operator==(None, None) { return true; }
  };
  enum class Kind : uint8_t { None, Path, Package };
  // Package: a bare specifier (only from imports) for the driver to resolve further.
  std::variant<None, InternedPath, std::string> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  const InternedPath* as_path() const { return std::get_if<InternedPath>(&value); }
  const std::string* as_package() const { return std::get_if<std::string>(&value); }
  friend bool operator==(const ExportsResolution&, const ExportsResolution&) = default;
};

using ExportsResult = Result<ExportsResolution, PackageJsonErrorKind>;

// The active conditions of a request.
struct ActiveConditions {
  ExportsCondition conditions = ExportsCondition::NONE;
  std::span<const std::string> custom_conditions;
};

// `subpath` is the specifier's part after the package name and its slash; empty asks for the
// main export. Never gives None: "not found" is PackagePathNotExported.
ExportsResult resolve_package_exports(const PackageJson& package, std::string_view subpath,
                                      const ActiveConditions& active, Cache& cache);

// `text` is the specifier without its leading "#". "Not found" is ImportNotDefined.
ExportsResult resolve_package_imports(const PackageJson& package, std::string_view text,
                                      const ActiveConditions& active, Cache& cache);

// Exact keys first, then the most specific `*` pattern key.
ExportsResult resolve_imports_exports(std::string_view match_key, const ExportsMap& map,
                                      bool is_imports, const ActiveConditions& active,
                                      const PackageJson& package, Cache& cache);

// Resolves one target tree with the text a pattern key's `*` matched (empty for none).
ExportsResult resolve_target(const ExportsField& target, std::string_view pattern_match,
                             bool is_imports, const ActiveConditions& active,
                             const PackageJson& package, Cache& cache);

}  // namespace varlo::resolver
