#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "../lib/resolve_request.h"
#include "varlo/resolver/track_load.h"
#include "varlo/resolver/tsconfig.h"
#include "varlo/resolver/tsconfig_strip.h"

namespace varlo::resolver {
namespace {

// `extends: "."`, `".."` (or `"./"`, which the specifier parser leaves empty) name a directory
// whose tsconfig.json is meant.
bool names_directory(std::string_view path) {
  int dots = 0;
  int dotdots = 0;
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    if (part == ".") {
      ++dots;
    } else if (part == "..") {
      ++dotdots;
    } else if (!part.empty()) {
      return false;
    }
    i = end + 1;
  }
  return dotdots == 0 ? dots <= 1 : (dots == 0 && dotdots == 1);
}

ResolverError extends_not_found(const InternedPath& tsconfig, ResolverError cause) {
  return ResolverError::tsconfig_extends_not_found(std::string(tsconfig.path()), std::move(cause));
}

// Each `extends` level loads its base inside the loader of the level above, on the native
// stack: a chain longer than any real one (or one a callback file system invents without end)
// stops with an error instead.
constexpr int kMaxExtendsDepth = 64;

ResolverError extends_too_deep() {
  return ResolverError::io(IoError::with_message(
      IoErrorKind::InvalidData, "tsconfig.json extends chain is more than 64 files long"));
}

ResolverError circular_extends() {
  return ResolverError::io(
      IoError::with_message(IoErrorKind::InvalidData, "Circular tsconfig.json extends"));
}

// The resolver that finds the tsconfig.json a package name in `extends` stands for: the
// package.json `tsconfig` field, `exports` under the `types` condition, or the package's own
// tsconfig.json.
Resolver extends_resolver(const Resolver& base) {
  static const auto kEveryPackage = std::make_shared<const IncludeNodeModules>();
  Resolver r;
  r.extensions = {"json"};
  r.include_node_modules = kEveryPackage;
  r.project_root = base.project_root;
  r.index_file = "tsconfig.json";
  r.module_dir_resolver = base.module_dir_resolver;
  r.cache = base.cache;
  r.conditions = ExportsCondition::TYPES;
  r.flags = Flags::EXPORTS | Flags::DIR_INDEX | Flags::OPTIONAL_EXTENSIONS;
  r.entries = Fields::TSCONFIG;
  return r;
}

// The file one `extends` entry names; an empty handle (and no error) means "stop processing
// `extends`". Never inlined: its resolver copy must not stay on the stack of every level of a
// long chain while the level below loads.
[[gnu::noinline]] Result<InternedPath, ResolverError> find_extended(const InternedPath& path,
                                                                    const Specifier& entry,
                                                                    const Resolver& resolver,
                                                                    Invalidations& invalidations) {
  Cache& cache = resolver.path_cache();
  switch (entry.kind()) {
    case Specifier::Kind::Relative: {
      std::string_view rel = entry.get_if<Specifier::Relative>()->path;
      InternedPath p = path.resolve_relative(cache, rel);
      if (names_directory(rel)) p = p.join(cache, "tsconfig.json");
      if (p.is_file(cache)) return p;
      invalidations.add_create_path(p);
      auto missing = [&] {
        return unexpected(extends_not_found(
            path, ResolverError::file_not_found(std::string(rel), std::string(path.path()))));
      };
      if (file_extension(p.path()) == std::optional<std::string_view>("json")) return missing();
      InternedPath with_json = p.append_extension(cache, "json");
      if (with_json.is_file(cache)) return with_json;
      invalidations.add_create_path(with_json);
      return missing();
    }
    case Specifier::Kind::Absolute:
      return cache.intern(entry.get_if<Specifier::Absolute>()->path);
    case Specifier::Kind::Package: {
      Resolver second = extends_resolver(resolver);
      Outcome out = resolve_specifier(second, entry, SpecifierType::CommonJS, path, invalidations);
      if (!out) return unexpected(extends_not_found(path, std::move(out).error()));
      if (!out->has_value() || (*out)->kind() != Resolution::Kind::Path) {
        return unexpected(extends_not_found(path, ResolverError::unknown()));
      }
      const auto& found = std::get<Resolution::Path>((*out)->value);
      return found.file;
    }
    default:
      return InternedPath();
  }
}

void record_chain(const Invalidations::Lists& chain, Invalidations& invalidations) {
  for (const InternedPath& p : chain.file_change) invalidations.add_change(p);
  for (const FileCreateInvalidation& c : chain.file_create) {
    if (const auto* path = std::get_if<FileCreateInvalidation::Path>(&c.value)) {
      invalidations.add_create_path(path->path);
    } else if (const auto* name = std::get_if<FileCreateInvalidation::FileName>(&c.value)) {
      invalidations.add_create_above(name->file_name, name->above);
    } else if (const auto* glob = std::get_if<FileCreateInvalidation::Glob>(&c.value)) {
      invalidations.add_create_glob(glob->pattern);
    }
  }
}

// The load stored in the tsconfig slot of `path`, or nullptr when this thread is loading it
// already. Every reader adds the conditions of its `extends` chain to `invalidations`, for a
// failed load as for a successful one.
const TsConfigLoad* tsconfig_slot(const InternedPath& path, const Resolver& resolver,
                                  Invalidations& invalidations) {
  const TsConfigSlot* slot =
      path.tsconfig(resolver.path_cache(), [&] { return read_tsconfig(path, resolver); });
  if (!slot) return nullptr;
  record_chain(slot->chain, invalidations);
  return &slot->load;
}

}  // namespace

namespace {

using MutableLoad = Result<std::shared_ptr<TsConfig>, ResolverError>;
MutableLoad read_with_chain(const InternedPath& path, const Resolver& resolver,
                            Invalidations& chain);

}  // namespace

TsConfigSlot read_tsconfig(const InternedPath& path, const Resolver& resolver) {
  // On the heap: loads nest once per level of `extends`, and a record (with room for its first
  // conditions inside) is large for a frame of that recursion.
  auto chain = std::make_unique<Invalidations>();
  MutableLoad loaded = read_with_chain(path, resolver, *chain);
  if (!loaded) return {unexpected(std::move(loaded).error()), chain->take()};
  return {std::shared_ptr<const TsConfig>(std::move(loaded).value()), chain->take()};
}

namespace {

// read_tsconfig, recording what the `extends` chain needs in `chain`.
MutableLoad read_with_chain(const InternedPath& path, const Resolver& resolver,
                            Invalidations& chain) {
  Invalidations& invalidations = chain;
  Cache& cache = resolver.path_cache();
  // The levels of the chain this thread is loading now; loads nest only through `extends`.
  thread_local int depth = 0;
  struct Level {
    Level() { ++depth; }
    ~Level() { --depth; }
  } level;
  if (depth > kMaxExtendsDepth) return unexpected(extends_too_deep());
  auto text = cache.fs().read_text(path.path());
  if (!text) return unexpected(ResolverError::io(std::move(text).error()));
  std::string source = std::move(text).value();
  strip_json_comments(source);
  auto decoded = decode_tsconfig(source);
  if (!decoded) {
    const support::JsonError& e = decoded.error();
    return unexpected(
        ResolverError::json(std::string(path.path()), e.line, e.column, e.to_string()));
  }
  SerializedTsConfigWrapper& wrapper = decoded.value();
  SerializedTsConfig& options = wrapper.compiler_options;

  auto config = std::make_shared<TsConfig>();
  config->path = path;
  // An absolute baseUrl names that directory (normalised); a relative one is taken against the
  // tsconfig.json's directory.
  if (options.base_url) config->base_url = path.resolve_relative(cache, *options.base_url);
  const InternedPath* dir = path.parent();
  config->paths_base = config->base_url ? *config->base_url : (dir ? *dir : path);
  if (options.paths) {
    config->paths =
        std::make_shared<const std::vector<TsConfigPathsEntry>>(std::move(*options.paths));
  }
  config->module_suffixes = std::move(options.module_suffixes);

  for (const Specifier& entry : wrapper.extends) {
    auto target = find_extended(path, entry, resolver, invalidations);
    if (!target) return unexpected(std::move(target).error());
    if (!*target) break;
    const TsConfigLoad* loaded = tsconfig_slot(*target, resolver, invalidations);
    if (!loaded) return unexpected(extends_not_found(path, circular_extends()));
    track_load(*target, *loaded, invalidations);
    if (!*loaded) return unexpected(loaded->error());
    const TsConfig& base = *loaded->value();
    if (!config->base_url && base.base_url) config->base_url = base.base_url;
    if (!config->paths && base.paths) {
      config->paths = base.paths;
      config->paths_base = base.paths_base;
    }
    if (!config->module_suffixes && base.module_suffixes) {
      config->module_suffixes = base.module_suffixes;
    }
  }
  return config;
}

}  // namespace

TsConfigLoad load_tsconfig(const InternedPath& path, const Resolver& resolver,
                           Invalidations& invalidations) {
  const TsConfigLoad* loaded = tsconfig_slot(path, resolver, invalidations);
  if (!loaded) return unexpected(circular_extends());
  return *loaded;
}

}  // namespace varlo::resolver
