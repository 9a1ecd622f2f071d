/*
 * Turns a specifier and its importing path into a resolution, and tells which module type a path
 * has. resolve_with_options() parses the text, builds a ResolveRequest and hands it to resolve(),
 * which picks a route by the specifier's kind: path resolution, package resolution, the enclosing
 * package's import map, or an immediate external or builtin answer. The request is the shared
 * state of one call: its constructor derives importer facts and conditions, while tsconfig.json
 * and the root package.json are looked up on first use. Upward searches are given the caller's
 * Invalidations.
 */
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "package_access.h"
#include "resolve_request.h"
#include "varlo/resolver/search_upward.h"
#include "varlo/resolver/track_load.h"
#include "varlo/resolver/tsconfig.h"

namespace varlo::resolver {
namespace {

// The match is case-sensitive. A missing or unlisted extension gives Other, which makes
// uses_tsconfig() false for the whole request.
ImporterKind importer_kind_of(std::optional<std::string_view> ext) {
  if (!ext) return ImporterKind::Other;
  if (*ext == "ts" || *ext == "tsx" || *ext == "mts" || *ext == "cts") {
    return ImporterKind::TypeScript;
  }
  if (*ext == "js" || *ext == "jsx" || *ext == "mjs" || *ext == "cjs") {
    return ImporterKind::JavaScript;
  }
  return ImporterKind::Other;
}

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The scheme of a URL text (lowercased), by the specifier parser's rule, or nothing.
std::optional<std::string> url_scheme(std::string_view text) {
  if (text.empty() || !is_ascii_alpha(text[0])) return std::nullopt;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') {
      std::string scheme(text.substr(0, i));
      for (char& s : scheme) {
        if (s >= 'A' && s <= 'Z') s = static_cast<char>(s - 'A' + 'a');
      }
      return scheme;
    }
    if (!is_ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Looks the text up in the `imports` map of the nearest package.json above the importer. A mapped
// path must name a file, while a mapped package name restarts as a bare specifier.
Outcome resolve_hash(ResolveRequest& req, std::string_view text) {
  if (req.specifier_type == SpecifierType::Url) return found(Resolution::external());
  // require('#x') reads the same `imports` map, with the request's own conditions.
  if (!req.has(Flags::EXPORTS)) return unexpected(ResolverError::unknown());
  auto no_package = [&] {
    return unexpected(ResolverError::package_json_not_found(std::string(req.from.path())));
  };
  const InternedPath* dir = req.from_dir();
  if (!dir) return no_package();
  // Three outcomes need separate handling: a load error, a null reference when no package.json
  // exists above `dir`, and a package. Dereferencing before both checks would be invalid.
  auto package = enclosing_package(req, dir);
  if (!package) return unexpected(std::move(package).error());
  if (!*package) return no_package();
  const PackageJson& k = **package;
  auto target = resolve_package_imports(
      k, text, ActiveConditions{req.conditions, req.custom_conditions}, req.cache);
  if (!target) {
    return unexpected(ResolverError::package_json(
        std::string(package_name(k)), std::string(package_json_path(k).path()), target.error()));
  }
  if (const InternedPath* path = target->as_path()) {
    // try_file() takes the target exactly as mapped, without the extension, alias or directory
    // index steps of load_path().
    VARLO_RETURN_IF_DONE(try_file(req, *path));
  } else if (const std::string* bare = target->as_package()) {
    auto name = parse_package_name(*bare);
    if (!name) return unexpected(ResolverError::invalid_specifier(name.error()));
    // The same request is passed on, so the importer, conditions and invalidations stay those of
    // the original "#" specifier.
    return resolve_bare(req, name->name, name->subpath);
  }
  return no_package();
}

}  // namespace

// The result is a view into `path` and lives no longer than its text. "/a/b.test.ts" gives "ts",
// "/a.b/c" and "/.env" give nothing, and "a." gives an empty extension, which is not the same as
// none.
std::optional<std::string_view> file_extension(std::string_view path) {
  // memrchr scans a word at a time: this runs for every importer and every candidate.
  const auto* slash = static_cast<const char*>(memrchr(path.data(), '/', path.size()));
  const std::string_view name =
      slash == nullptr ? path : path.substr(static_cast<size_t>(slash - path.data()) + 1);
  // Without this test the second dot would count as an extension separator and ".." would get an
  // empty extension.
  if (name == "..") return std::nullopt;
  const auto* dot = static_cast<const char*>(memrchr(name.data(), '.', name.size()));
  if (dot == nullptr || dot == name.data()) return std::nullopt;
  return name.substr(static_cast<size_t>(dot - name.data()) + 1);
}

// Keeps references to the resolver, specifier and invalidations, so they must outlive the request.
// A package specifier in a Url request is treated as Esm, which gives it the IMPORT condition and
// keeps the extension and directory steps that Url requests skip.
ResolveRequest::ResolveRequest(const Resolver& r, const Specifier& s, SpecifierType type,
                               InternedPath f, Invalidations& inv)
    : resolver(r),
      cache(r.path_cache()),
      specifier(s),
      specifier_type(type == SpecifierType::Url && s.kind() == Specifier::Kind::Package
                         ? SpecifierType::Esm
                         : type),
      from(std::move(f)),
      invalidations(inv) {
  importer_in_node_modules = from.in_node_modules();
  // Reads the member `from`, because `f` has already been moved from. importer_extension keeps a
  // view into this path's text.
  std::optional<std::string_view> ext = file_extension(from.path());
  importer_kind = importer_kind_of(ext);
  if (ext && r.has(Flags::PARENT_EXTENSION)) importer_extension = ext;
  conditions = r.conditions;
  // Tests the adjusted member, not the `type` argument, so a package specifier turned into Esm
  // gets its conditions here. A type other than Url or Esm counts as REQUIRE.
  if (specifier_type != SpecifierType::Url) {
    conditions |=
        specifier_type == SpecifierType::Esm ? ExportsCondition::IMPORT : ExportsCondition::REQUIRE;
    if (has_any(r.entries, Fields::MODULE)) conditions |= ExportsCondition::MODULE;
  }
}

// The outer optional tells whether the search has run, the inner one whether it found a file, so a
// missing package.json is remembered too. Only the path is kept; the package comes from the cache
// on each call.
Result<PackageRef, ResolverError> ResolveRequest::root_package() {
  if (!root_package_path_) {
    root_package_path_.emplace();
    if (resolver.project_root) {
      *root_package_path_ =
          search_upward(resolver, resolver.project_root, "package.json", invalidations);
    }
  }
  if (!*root_package_path_) return PackageRef();
  return load_package(cache, **root_package_path_);
}

// Keeps the whole load outcome, so a failed load reports the same error on later calls without
// loading again. The returned pointer is owned by tsconfig_ and must not outlive the request.
Result<const TsConfig*, ResolverError> ResolveRequest::tsconfig() {
  if (!tsconfig_) {
    const InternedPath* dir = from_dir();
    std::optional<InternedPath> found;
    if (uses_tsconfig() && dir)
      found = search_upward(resolver, *dir, "tsconfig.json", invalidations);
    if (found) {
      tsconfig_.emplace(load_tsconfig(*found, resolver, invalidations));
      // Runs before the error check below, so a tsconfig.json that failed to load is tracked as
      // well.
      track_load(*found, *tsconfig_, invalidations);
    } else {
      tsconfig_.emplace(std::shared_ptr<const TsConfig>());
    }
  }
  if (!*tsconfig_) return unexpected(tsconfig_->error());
  return tsconfig_->value().get();
}

Result<PackageRef, ResolverError> load_package(Cache& cache, const InternedPath& path) {
  const PackageJsonLoad* loaded = load_package_json(path, cache);
  if (!loaded) {
    // Only a cycle of loads between threads can get here: package.json loading resolves
    // nothing itself.
    return unexpected(ResolverError::io(
        IoError::with_message(IoErrorKind::Other, "package.json is being loaded")));
  }
  // Copies the cached outcome, which may be a load error as well as a package.
  return *loaded;
}

Result<PackageRef, ResolverError> enclosing_package(ResolveRequest& req, const InternedPath* dir) {
  if (!dir) return PackageRef();
  std::optional<InternedPath> found =
      search_upward(req.resolver, *dir, "package.json", req.invalidations);
  if (!found) return PackageRef();
  return load_package(req.cache, *found);
}

Outcome resolve(ResolveRequest& req) {
  const Specifier& s = req.specifier;
  switch (s.kind()) {
    case Specifier::Kind::Relative:
      return resolve_relative(req, s.get_if<Specifier::Relative>()->path, req.from);
    case Specifier::Kind::Absolute: {
      std::string_view path = s.get_if<Specifier::Absolute>()->path;
      if (req.has(Flags::ABSOLUTE_FROM_ROOT)) {
        // Every leading "/" goes, so that "//x" too stays inside the project root.
        std::string_view inner = path;
        while (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
        // resolve_relative() works from the parent of its base, so a file name is joined on to
        // make that parent the project root. With root "/p", "//x" becomes "x" against "/p/index"
        // and gives "/p/x".
        InternedPath base = req.resolver.project_root.join(req.cache, "index");
        return resolve_relative(req, inner, base);
      }
      // No enclosing package is passed, so its aliases are not applied. Only a not-found outcome
      // becomes the error below; finds and other errors pass through unchanged.
      Outcome out = load_path(req, req.cache.intern(path), nullptr);
      if (!out || *out) return out;
      return unexpected(ResolverError::file_not_found(std::string(path), "/"));
    }
    case Specifier::Kind::Tilde: {
      if (!req.has(Flags::TILDE)) return unexpected(ResolverError::unknown());
      std::string_view path = s.get_if<Specifier::Tilde>()->path;
      // "~//x" stays inside the package root.
      while (!path.empty() && path.front() == '/') path.remove_prefix(1);
      const InternedPath* dir = req.from_dir();
      std::optional<InternedPath> package_json;
      if (dir) package_json = search_upward(req.resolver, *dir, "package.json", req.invalidations);
      if (!package_json) {
        return unexpected(ResolverError::package_json_not_found(std::string(req.from.path())));
      }
      // The package.json is located but not loaded here. Its path serves as the base, so "a" with
      // "/p/package.json" gives "/p/a".
      return resolve_relative(req, path, *package_json);
    }
    case Specifier::Kind::Hash:
      return resolve_hash(req, s.get_if<Specifier::Hash>()->text);
    case Specifier::Kind::Package: {
      const auto* p = s.get_if<Specifier::Package>();
      return resolve_bare(req, p->name, p->subpath);
    }
    case Specifier::Kind::Builtin: {
      // Aliases and tsconfig.json mappings come first, so a project can replace a builtin module.
      // An error there also ends the resolution.
      Outcome out = map_through_config(req, s);
      if (!out || *out) return out;
      return found(Resolution::builtin(s.to_builtin_module()));
    }
    case Specifier::Kind::Url: {
      if (req.specifier_type == SpecifierType::Url) return found(Resolution::external());
      std::optional<std::string> scheme = url_scheme(s.get_if<Specifier::Url>()->text);
      if (!scheme) return unexpected(ResolverError::unknown());
      return unexpected(ResolverError::unknown_scheme(std::move(*scheme)));
    }
  }
  return unexpected(ResolverError::unknown());
}

// Starts a fresh request: alias depth, entered directories and remembered config files do not
// carry over from the caller's request, but the invalidations are shared.
Outcome resolve_specifier(const Resolver& resolver, const Specifier& specifier, SpecifierType type,
                          const InternedPath& from, Invalidations& invalidations) {
  ResolveRequest req(resolver, specifier, type, from, invalidations);
  return resolve(req);
}

Result<ResolveResult, ResolverError> resolve_with_options(const Resolver& resolver,
                                                          std::string_view specifier,
                                                          std::string_view from, SpecifierType type,
                                                          Invalidations& invalidations,
                                                          const CallConditions& conditions) {
  return resolve_with_options(resolver, specifier, resolver.path_cache().intern(from), type,
                              invalidations, conditions);
}

Result<ResolveResult, ResolverError> resolve_with_options(
    const Resolver& resolver, std::string_view specifier, const InternedPath& from,
    SpecifierType type, Invalidations& invalidations, const CallConditions& conditions) {
  auto parsed = parse_specifier(specifier, type, resolver.flags);
  if (!parsed) return unexpected(ResolverError::invalid_specifier(parsed.error()));
  // The request refers to parsed->specifier, so `parsed` has to stay alive and unmoved until
  // resolve() returns.
  ResolveRequest req(resolver, parsed->specifier, type, from, invalidations);
  if (!conditions.empty()) {
    // Assigns instead of adding: with call conditions present, the IMPORT, REQUIRE or MODULE bits
    // set by the constructor remain only if the resolver or the call supplies them.
    req.conditions = resolver.conditions | conditions.conditions;
    req.custom_conditions = conditions.custom_conditions;
  }
  Outcome out = resolve(req);
  if (!out) return unexpected(std::move(out).error());
  // Every kind of specifier ends in an answer or an error; not found cannot reach here.
  if (!*out) return unexpected(ResolverError::unknown());
  ResolveResult result{std::move(**out), std::nullopt};
  if (parsed->query) result.query = std::string(*parsed->query);
  return result;
}

// Nothing is returned only for "js", where the name alone does not decide and the caller must
// consult package.json. A name without extension compares unequal to "js" and so counts as
// CommonJs.
std::optional<ModuleType> module_type_by_name(const InternedPath& path) {
  std::optional<std::string_view> ext = file_extension(path.path());
  if (ext == std::optional<std::string_view>("mjs")) return ModuleType::Module;
  if (ext == std::optional<std::string_view>("json")) return ModuleType::Json;
  if (ext != std::optional<std::string_view>("js")) return ModuleType::CommonJs;
  return std::nullopt;
}

Result<ModuleType, ResolverError> resolve_module_type(const Resolver& resolver,
                                                      const InternedPath& path,
                                                      Invalidations& invalidations) {
  // Names that settle the type return before any search, so they add nothing to the invalidations.
  // For "js", CommonJs is the default when no package.json is found.
  if (std::optional<ModuleType> by_name = module_type_by_name(path)) return *by_name;
  const InternedPath* dir = path.parent();
  if (!dir) return ModuleType::CommonJs;
  std::optional<InternedPath> found = search_upward(resolver, *dir, "package.json", invalidations);
  if (!found) return ModuleType::CommonJs;
  auto package = load_package(resolver.path_cache(), *found);
  if (!package) return unexpected(std::move(package).error());
  return (*package)->module_type;
}

}  // namespace varlo::resolver
