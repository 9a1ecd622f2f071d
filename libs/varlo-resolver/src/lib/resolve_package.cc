#include <string>
#include <string_view>

#include "package_access.h"
#include "resolve_request.h"
#include "varlo/resolver/track_load.h"

namespace varlo::resolver {
namespace {

ResolverError subpath_not_found(std::string_view module, const InternedPath& path,
                                const InternedPath& package_json) {
  return ResolverError::module_subpath_not_found(std::string(module), std::string(path.path()),
                                                 std::string(package_json.path()));
}

// Subpath `subpath` of `package` through its `exports` map.
Outcome resolve_exports(ResolveRequest& req, const PackageJson& package, std::string_view subpath) {
  auto target = resolve_package_exports(
      package, subpath, ActiveConditions{req.conditions, req.custom_conditions}, req.cache);
  const InternedPath& package_json = package_json_path(package);
  if (!target) {
    return unexpected(ResolverError::package_json(
        std::string(package_name(package)), std::string(package_json.path()), target.error()));
  }
  const InternedPath* path = target->as_path();
  if (!path) {
    return unexpected(ResolverError::package_json(std::string(package_name(package)),
                                                  std::string(package_json.path()),
                                                  PackageJsonErrorKind::PackagePathNotExported));
  }
  VARLO_RETURN_IF_DONE(req.has(Flags::EXPORTS_OPTIONAL_EXTENSIONS) ? load_file(req, *path, &package)
                                                                   : try_file(req, *path));
  return unexpected(subpath_not_found(package_name(package), *path, package_json));
}

// Entry fields followed through this many directories in a row (each one's "main" naming
// another directory with a package.json) stop there, as a cycle does: the chain is followed on
// the native stack, and no real package goes near this.
constexpr size_t kMaxEntryChain = 32;

bool entered(const ResolveRequest& req, const InternedPath& dir) {
  size_t depth = 0;
  for (const ResolveRequest::EnteredDir* e = req.entered_dirs; e; e = e->outer) {
    if (e->dir == dir.record() || ++depth >= kMaxEntryChain) return true;
  }
  return false;
}

}  // namespace

Outcome resolve_bare(ResolveRequest& req, std::string_view name, std::string_view subpath) {
  if (!req.resolver.include_node_modules->includes(name)) return found(Resolution::external());

  Specifier as_package{Specifier::Package{CowStr(name), CowStr(subpath)}};
  VARLO_RETURN_IF_DONE(map_through_config(req, as_package));

  const InternedPath* dir = req.from_dir();
  if (req.has(Flags::EXPORTS)) {
    // A package importing itself by name goes through its own exports.
    auto self = enclosing_package(req, dir);
    if (!self) return unexpected(std::move(self).error());
    if (*self && package_has_exports(**self) && package_name(**self) == name) {
      return resolve_exports(req, **self, subpath);
    }
  }

  if (req.resolver.module_dir_resolver) {
    auto located = (*req.resolver.module_dir_resolver)(name, req.from.path());
    if (!located) return unexpected(std::move(located).error());
    return resolve_package_dir(req, req.cache.intern(*located), name, subpath);
  }

  if (dir) {
    thread_local std::string file_name;
    file_name.assign("node_modules/");
    file_name.append(name);
    req.invalidations.add_create_above(file_name, *dir);
  }
  // The search starts in the importer's directory; the importer itself only when it is a
  // directory (a parent named with a trailing slash, or one that is a directory on disk), which
  // is asked once per importer rather than once per package.
  const InternedPath* start = &req.from;
  if (!req.from.path().ends_with('/') && !req.from.is_dir(req.cache)) start = dir;
  for (const InternedPath* d = start; d; d = d->parent()) {
    // node_modules/node_modules is never searched, nor the empty path of a relative importer.
    if (d->is_node_modules() || d->path().empty()) continue;
    // One question per directory: most have no node_modules at all.
    InternedPath modules = d->join(req.cache, "node_modules");
    if (!modules.is_dir(req.cache)) continue;
    InternedPath candidate = modules.join(req.cache, name);
    if (candidate.is_dir(req.cache)) return resolve_package_dir(req, candidate, name, subpath);
  }
  return unexpected(ResolverError::module_not_found(std::string(name)));
}

Outcome resolve_package_dir(ResolveRequest& req, const InternedPath& dir, std::string_view name,
                            std::string_view subpath) {
  InternedPath package_json = dir.join(req.cache, "package.json");
  auto loaded = load_package(req.cache, package_json);
  track_load(package_json, loaded, req.invalidations);
  if (!loaded) {
    if (loaded.error().kind() != ResolverError::Kind::IOError) {
      return unexpected(std::move(loaded).error());
    }
    // No package.json: a subpath is still a path inside the package directory, and the
    // package itself is the directory's index file.
    if (!subpath.empty()) {
      InternedPath path = dir.join(req.cache, subpath);
      VARLO_RETURN_IF_DONE(load_path(req, path, nullptr));
      return unexpected(subpath_not_found(name, path, package_json));
    }
    if (req.has(Flags::DIR_INDEX)) {
      VARLO_RETURN_IF_DONE(load_file(req, dir.join(req.cache, req.resolver.index_file), nullptr));
    }
    return unexpected(ResolverError::module_not_found(std::string(name)));
  }
  const PackageJson& package = **loaded;
  if (subpath.empty() && has_any(req.resolver.entries, Fields::SOURCE)) {
    if (std::optional<InternedPath> source = package.source_entry(req.cache)) {
      VARLO_RETURN_IF_DONE(load_path(req, *source, &package));
    }
  }
  if (req.has(Flags::EXPORTS) && package_has_exports(package)) {
    return resolve_exports(req, package, subpath);
  }
  if (!subpath.empty()) {
    InternedPath path = dir.join(req.cache, subpath);
    VARLO_RETURN_IF_DONE(load_path(req, path, &package));
    return unexpected(subpath_not_found(name, path, package_json));
  }
  return resolve_package_entry(req, dir, package, name);
}

Outcome follow_entry_field(ResolveRequest& req, const InternedPath& dir, const PackageJson& package,
                           std::string_view name) {
  // "main": "." (or "", "./", or an entry that leads back here through other directories)
  // names the package directory itself: its entry is not followed a second time, so the
  // directory resolves to its index file as in Node.js.
  if (entered(req, dir)) return not_found();
  std::optional<PackageEntry> entry = package.entry(req.resolver.entries, req.cache);
  if (!entry) return not_found();
  ResolveRequest::EnteredDir frame{dir.record(), req.entered_dirs};
  req.entered_dirs = &frame;
  Outcome out = load_path(req, entry->path, &package);
  req.entered_dirs = frame.outer;
  if (!out || *out) return out;
  return unexpected(ResolverError::module_entry_not_found(
      std::string(name), std::string(entry->path.path()),
      std::string(package_json_path(package).path()), std::string(entry->field)));
}

Outcome resolve_package_entry(ResolveRequest& req, const InternedPath& dir,
                              const PackageJson& package, std::string_view name) {
  Outcome entry = follow_entry_field(req, dir, package, name);
  if (entry && *entry) return entry;
  InternedPath index = dir.join(req.cache, req.resolver.index_file);
  if (req.has(Flags::DIR_INDEX)) VARLO_RETURN_IF_DONE(load_file(req, index, &package));
  if (!entry) return entry;
  return unexpected(subpath_not_found(name, index, package_json_path(package)));
}

}  // namespace varlo::resolver
