#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "package_access.h"
#include "resolve_request.h"
#include "varlo/resolver/track_load.h"
#include "varlo/resolver/tsconfig.h"

namespace varlo::resolver {
namespace {

constexpr std::array<std::string_view, 2> kTsTsx = {"ts", "tsx"};
constexpr std::array<std::string_view, 1> kMts = {"mts"};
constexpr std::array<std::string_view, 1> kCts = {"cts"};

// The text of `path` after `dir` and its "/", when `path` lies strictly inside `dir`.
std::optional<std::string_view> inside(std::string_view path, std::string_view dir) {
  if (dir.empty() || path.size() <= dir.size() || path.substr(0, dir.size()) != dir) {
    return std::nullopt;
  }
  if (dir.back() == '/') return path.substr(dir.size());
  if (path[dir.size()] != '/') return std::nullopt;
  return path.substr(dir.size() + 1);
}

// The candidate of `path` with module suffix `suffix` and extension `ext` (either may be empty).
InternedPath build_candidate(Cache& cache, const InternedPath& path, std::string_view suffix,
                             std::string_view ext) {
  if (suffix.empty()) return ext.empty() ? path : path.append_extension(cache, ext);
  thread_local std::string buf;
  std::string_view p = path.path();
  std::optional<std::string_view> own_ext = file_extension(p);
  if (ext.empty() && own_ext) {
    // a.js with .ios gives a.ios.js
    buf.assign(p.substr(0, p.size() - own_ext->size() - 1));
    buf.append(suffix);
    buf.push_back('.');
    buf.append(*own_ext);
  } else {
    buf.assign(p);
    buf.append(suffix);
    if (!ext.empty()) {
      buf.push_back('.');
      buf.append(ext);
    }
  }
  return cache.intern(buf);
}

// Aliases of the root package and of the enclosing one for the file candidate `c`, then the
// file itself.
Outcome try_built_candidate(ResolveRequest& req, const InternedPath& c, const PackageJson* package,
                            bool aliases_only) {
  if (req.has(Flags::ALIASES)) {
    auto root = req.root_package();
    if (!root) return unexpected(std::move(root).error());
    if (*root) {
      const InternedPath* dir = package_json_path(**root).parent();
      if (dir) {
        if (auto rel = inside(c.path(), dir->path())) {
          Specifier spec{Specifier::Relative{CowStr(*rel)}};
          VARLO_RETURN_IF_DONE(resolve_aliased(req, **root, spec, Fields::ALIAS));
        }
      }
    }
    if (package) {
      const InternedPath* dir = package_json_path(*package).parent();
      if (dir) {
        if (auto rel = inside(c.path(), dir->path())) {
          Specifier spec{Specifier::Relative{CowStr(*rel)}};
          Fields fields = Fields::ALIAS;
          if (has_any(req.resolver.entries, Fields::BROWSER)) fields |= Fields::BROWSER;
          VARLO_RETURN_IF_DONE(resolve_aliased(req, *package, spec, fields));
        }
      }
    }
  }
  if (aliases_only) return not_found();
  return try_file(req, c);
}

template <class Ext>
Outcome try_extension_list(ResolveRequest& req, const InternedPath& path,
                           const PackageJson* package, std::span<const Ext> extensions,
                           bool skip_parent) {
  if (!req.has(Flags::OPTIONAL_EXTENSIONS) || req.specifier_type == SpecifierType::Url) {
    return not_found();
  }
  bool skip = skip_parent && req.has(Flags::PARENT_EXTENSION) && req.importer_extension;
  for (const Ext& e : extensions) {
    std::string_view ext = e;
    if (skip && ext == *req.importer_extension) continue;  // already tried as the importer's own
    VARLO_RETURN_IF_DONE(try_candidate(req, path, ext, package, false));
  }
  return not_found();
}

}  // namespace

Outcome resolve_relative(ResolveRequest& req, std::string_view path, const InternedPath& base) {
  auto missing = [&] {
    return unexpected(ResolverError::file_not_found(std::string(path), std::string(base.path())));
  };
  // An importing path without a parent ("/" or "") has no directory to take the path against.
  if (!base.parent()) return missing();
  InternedPath p = base.resolve_relative(req.cache, path);
  // "./dir/" names the directory only: the trailing slash survives the lexical resolution. So
  // does "./" itself, which the specifier parser leaves as the empty path.
  const bool directory = path.empty() || path.back() == '/';
  if (directory && !p.path().ends_with('/')) {
    thread_local std::string buf;
    buf.assign(p.path());
    buf.push_back('/');
    p = req.cache.intern(buf);
  }
  PackageRef package;
  // A path that climbed to the file-system root has no directory to search a package.json in.
  if (req.has(Flags::ALIASES) && p.parent()) {
    auto enclosing = enclosing_package(req, p.parent());
    if (!enclosing) return unexpected(std::move(enclosing).error());
    package = std::move(enclosing).value();
  }
  VARLO_RETURN_IF_DONE(load_path(req, p, package.get()));
  return missing();
}

Outcome load_path(ResolveRequest& req, const InternedPath& given, const PackageJson* package) {
  const bool directories = req.has(Flags::DIR_INDEX) && req.specifier_type != SpecifierType::Url;
  std::string_view text = given.path();
  if (!(directories && !text.empty() && text.back() == '/')) {
    VARLO_RETURN_IF_DONE(load_file(req, given, package));
    if (!directories) return not_found();
  }
  // "dir/" is asked about as "dir": a file system behind JavaScript callbacks need not know
  // the spelling with a slash, and the directory keeps one cache record.
  size_t end = text.size();
  while (end > 1 && text[end - 1] == '/') --end;
  const InternedPath path = end == text.size() ? given : req.cache.intern(text.substr(0, end));
  InternedPath package_json = path.join(req.cache, "package.json");
  auto loaded = load_package(req.cache, package_json);
  track_load(package_json, loaded, req.invalidations);
  // A package.json that fails to load does not stop the directory from resolving to its index.
  Outcome fallback = not_found();
  const PackageJson* dir_package = nullptr;
  if (loaded) {
    dir_package = loaded->get();
    fallback = follow_entry_field(req, path, *dir_package, package_name(*dir_package));
    if (fallback && *fallback) return fallback;
  }
  if (req.has(Flags::DIR_INDEX) && path.is_dir(req.cache)) {
    return load_file(req, path.join(req.cache, req.resolver.index_file),
                     dir_package ? dir_package : package);
  }
  if (!fallback) return fallback;
  return not_found();
}

Outcome load_file(ResolveRequest& req, const InternedPath& path, const PackageJson* package) {
  std::optional<std::string_view> ext = file_extension(path.path());
  // A name with an extension is tried unchanged first; one without only gets its aliases here.
  VARLO_RETURN_IF_DONE(try_candidate(req, path, {}, package, !ext));

  if (req.has(Flags::TYPESCRIPT_EXTENSIONS) && req.importer_kind == ImporterKind::TypeScript &&
      !req.importer_in_node_modules && req.specifier_type != SpecifierType::Url && ext) {
    std::span<const std::string_view> rewritten;
    if (*ext == "js" || *ext == "jsx") {
      rewritten = kTsTsx;
    } else if (*ext == "mjs") {
      rewritten = kMts;
    } else if (*ext == "cjs") {
      rewritten = kCts;
    }
    if (!rewritten.empty()) {
      std::string_view p = path.path();
      InternedPath stem = req.cache.intern(p.substr(0, p.size() - ext->size() - 1));
      VARLO_RETURN_IF_DONE(try_extensions(req, stem, package, rewritten, false));
    }
  }
  if (req.importer_extension) {
    VARLO_RETURN_IF_DONE(try_candidate(req, path, *req.importer_extension, package, false));
  }
  if (req.has(Flags::OPTIONAL_EXTENSIONS | Flags::TYPESCRIPT_EXTENSIONS) &&
      !req.importer_in_node_modules) {
    VARLO_RETURN_IF_DONE(
        try_extensions(req, path, package, std::span<const std::string_view>(kTsTsx), true));
  }
  VARLO_RETURN_IF_DONE(try_extensions(req, path, package,
                                      std::span<const std::string>(req.resolver.extensions), true));
  if (ext) return not_found();
  // A name without extension is tried as a file only after every extension.
  return try_candidate(req, path, {}, package, false);
}

Outcome try_extensions(ResolveRequest& req, const InternedPath& path, const PackageJson* package,
                       std::span<const std::string_view> extensions, bool skip_parent) {
  return try_extension_list(req, path, package, extensions, skip_parent);
}

Outcome try_extensions(ResolveRequest& req, const InternedPath& path, const PackageJson* package,
                       std::span<const std::string> extensions, bool skip_parent) {
  return try_extension_list(req, path, package, extensions, skip_parent);
}

Outcome try_candidate(ResolveRequest& req, const InternedPath& path, std::string_view extension,
                      const PackageJson* package, bool aliases_only) {
  if (req.uses_tsconfig()) {
    auto tsconfig = req.tsconfig();
    if (!tsconfig) return unexpected(std::move(tsconfig).error());
    if (*tsconfig && (*tsconfig)->module_suffixes) {
      for (const std::string& suffix : *(*tsconfig)->module_suffixes) {
        VARLO_RETURN_IF_DONE(try_built_candidate(
            req, build_candidate(req.cache, path, suffix, extension), package, aliases_only));
      }
      return not_found();
    }
  }
  return try_built_candidate(req, build_candidate(req.cache, path, {}, extension), package,
                             aliases_only);
}

Outcome try_file(ResolveRequest& req, const InternedPath& path) {
  if (path.is_file(req.cache)) {
    auto canonical = path.canonicalize(req.cache);
    if (!canonical) return unexpected(std::move(canonical).error());
    return found(Resolution::path(std::move(*canonical)));
  }
  req.invalidations.add_create_path(path);
  return not_found();
}

}  // namespace varlo::resolver
