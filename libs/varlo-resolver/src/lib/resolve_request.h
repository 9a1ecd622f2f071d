// The per-call state of one resolution and the steps of the driver that package resolution and
// tsconfig.json loading share. Every step has three outcomes: found, not found (an empty
// optional: the caller tries its next alternative) or an error that ends the resolution.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/exports_condition.h"
#include "varlo/resolver/fields.h"
#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolution.h"
#include "varlo/resolver/resolver.h"
#include "varlo/resolver/resolver_error.h"
#include "varlo/resolver/specifier.h"
#include "varlo/resolver/specifier_type.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

using Outcome = Result<std::optional<Resolution>, ResolverError>;

// Returns from the enclosing step when `expr` found something or failed.
#define VARLO_RETURN_IF_DONE(expr)                     \
  do {                                                 \
    ::varlo::resolver::Outcome varlo_out_ = (expr);    \
    if (!varlo_out_ || *varlo_out_) return varlo_out_; \
  } while (0)

inline Outcome not_found() {
  return Outcome(std::optional<Resolution>());
}
inline Outcome found(Resolution r) {
  return Outcome(std::optional<Resolution>(std::move(r)));
}

// What the importing file's extension says about it.
enum class ImporterKind : uint8_t { Other = 0, TypeScript = 1, JavaScript = 2 };

// A package.json that was found and loaded.
using PackageRef = std::shared_ptr<const PackageJson>;

struct ResolveRequest {
  ResolveRequest(const Resolver& resolver, const Specifier& specifier, SpecifierType type,
                 InternedPath from, Invalidations& invalidations);

  const Resolver& resolver;
  Cache& cache;
  const Specifier& specifier;
  SpecifierType specifier_type;
  InternedPath from;
  Invalidations& invalidations;
  ExportsCondition conditions = ExportsCondition::NONE;
  std::span<const std::string> custom_conditions;
  ImporterKind importer_kind = ImporterKind::Other;
  bool importer_in_node_modules = false;
  std::optional<std::string_view> importer_extension;

  // The request whose alias made this one, and how many such steps lead here: aliases that map
  // back to themselves are stopped instead of recursing without end.
  const ResolveRequest* aliased_from = nullptr;
  uint32_t alias_depth = 0;

  // The package directories whose entry field is being followed: an entry that leads back to
  // its own directory ("main": "." and the like) is not followed again.
  struct EnteredDir {
    const PathRecord* dir;
    const EnteredDir* outer;
  };
  const EnteredDir* entered_dirs = nullptr;

  bool has(Flags bits) const { return resolver.has(bits); }
  // The importer's directory, or nullptr for an importing path without a parent.
  const InternedPath* from_dir() const { return from.parent(); }
  // Whether tsconfig.json applies to this importer at all.
  bool uses_tsconfig() const {
    return has(Flags::TSCONFIG) && importer_kind != ImporterKind::Other &&
           !importer_in_node_modules;
  }

  // The project root's package.json (loaded on first use); null when there is none.
  Result<PackageRef, ResolverError> root_package();
  // The nearest tsconfig.json above the importer (loaded on first use); null when none.
  Result<const TsConfig*, ResolverError> tsconfig();

 private:
  std::optional<std::optional<InternedPath>> root_package_path_;
  std::optional<TsConfigLoad> tsconfig_;
};

// The extension of a file name in the resolver's sense: the text after the last dot, when the
// name has a dot after its first character and is not "..".
std::optional<std::string_view> file_extension(std::string_view path);

// Loads a package.json through its cache slot.
Result<PackageRef, ResolverError> load_package(Cache& cache, const InternedPath& path);
// The package.json enclosing `dir` (searched upward, recorded), or null; load errors returned.
Result<PackageRef, ResolverError> enclosing_package(ResolveRequest& req, const InternedPath* dir);

// Dispatch on the kind of the request's specifier.
Outcome resolve(ResolveRequest& req);
// A relative path taken against the directory containing `base`.
Outcome resolve_relative(ResolveRequest& req, std::string_view path, const InternedPath& base);
// A path that may be a file or a directory.
Outcome load_path(ResolveRequest& req, const InternedPath& path, const PackageJson* package);
// A path that names a file, with every extension rule.
Outcome load_file(ResolveRequest& req, const InternedPath& path, const PackageJson* package);
Outcome try_extensions(ResolveRequest& req, const InternedPath& path, const PackageJson* package,
                       std::span<const std::string_view> extensions, bool skip_parent);
Outcome try_extensions(ResolveRequest& req, const InternedPath& path, const PackageJson* package,
                       std::span<const std::string> extensions, bool skip_parent);
Outcome try_candidate(ResolveRequest& req, const InternedPath& path, std::string_view extension,
                      const PackageJson* package, bool aliases_only);
Outcome try_file(ResolveRequest& req, const InternedPath& path);
// The alias (and browser) maps of `package` applied to `specifier`.
Outcome resolve_aliased(ResolveRequest& req, const PackageJson& package, const Specifier& specifier,
                        Fields fields);
// Package aliases, then tsconfig.json paths and baseUrl, for a package or builtin specifier.
Outcome map_through_config(ResolveRequest& req, const Specifier& specifier);

// Package resolution.
Outcome resolve_bare(ResolveRequest& req, std::string_view name, std::string_view subpath);
Outcome resolve_package_dir(ResolveRequest& req, const InternedPath& dir, std::string_view name,
                            std::string_view subpath);
// The first entry field of the package followed as a path: found, ModuleEntryNotFound when it
// leads to no file, or not found when the package has no entry field (or the field leads back
// to a directory whose entry is being followed already).
Outcome follow_entry_field(ResolveRequest& req, const InternedPath& dir, const PackageJson& package,
                           std::string_view name);
// The package entry step: the entry field, then the index file.
Outcome resolve_package_entry(ResolveRequest& req, const InternedPath& dir,
                              const PackageJson& package, std::string_view name);

// Resolves an already parsed specifier written in `from` (nested requests of aliases and
// tsconfig.json `extends`).
Outcome resolve_specifier(const Resolver& resolver, const Specifier& specifier, SpecifierType type,
                          const InternedPath& from, Invalidations& invalidations);

}  // namespace varlo::resolver
