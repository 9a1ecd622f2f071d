#include "varlo/dev_dep/dev_dep_walk.h"

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lib/glob_paths.h"
#include "varlo/dev_dep/glob_from_expression.h"
#include "varlo/esm_lexer/lex_imports.h"
#include "varlo/esm_lexer/specifier_text.h"
#include "varlo/resolver/specifier.h"

namespace varlo::dev_dep {

namespace {

using esm_lexer::ImportKind;
using esm_lexer::LexedImport;
using resolver::InternedPath;
using resolver::Invalidations;
using resolver::Resolver;

constexpr std::string_view kTypeOnlyImport = "import type ";

resolver::Resolver make_resolver(const Resolver& base, resolver::Flags flags) {
  Resolver r;
  r.extensions = {"js", "json", "node"};
  r.index_file = "index";
  r.entries = resolver::Fields::MAIN;
  r.conditions = resolver::ExportsCondition::NODE;
  r.include_node_modules = std::make_shared<const resolver::IncludeNodeModules>();
  r.module_dir_resolver = nullptr;
  r.cache = base.cache;
  r.project_root = base.cache->intern(base.project_root.path());
  r.flags = flags;
  return r;
}

// Only JavaScript sources are read; files of any other extension are recorded by their
// importer and left alone. A leading dot does not start an extension.
// The pattern's path as parsed. An ES-module specifier ends its path at a `?` (the query),
// which the pattern had escaped: the escape left behind names no character and is dropped.
std::string_view without_dangling_escape(std::string_view path) {
  size_t backslashes = 0;
  while (backslashes < path.size() && path[path.size() - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1 ? path.substr(0, path.size() - 1) : path;
}

bool is_walked_source(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return true;
  const std::string_view ext = name.substr(dot + 1);
  return ext == "js" || ext == "cjs" || ext == "mjs";
}

// One file whose imports are being handled, or one cached file whose dependencies are being
// walked again. Frames live in a deque, so a frame stays put while deeper ones are pushed.
struct Frame {
  // Cached replay: the dependencies listed in the stored record.
  bool replay = false;
  std::vector<InternedPath> deps;
  size_t next_dep = 0;

  // A file being handled.
  InternedPath file;
  std::string key;  // the path exactly as the walk reached it
  // The file's record when this walk created it (stored on success); null for a caller's.
  std::shared_ptr<Invalidations> owned;
  Invalidations* own = nullptr;
  const Resolver* chosen = nullptr;
  std::string source;
  std::string_view text;  // `source`, or the caller's text
  std::span<const LexedImport> imports;
  size_t next_import = 0;
  // Matches of the glob being walked.
  std::vector<std::string> matches;
  size_t next_match = 0;
};

class Engine {
 public:
  explicit Engine(DevDepWalk& walk) : walk_(walk) {}

  Result<void, WalkError> enter(std::string_view path);
  void push_imports(const InternedPath& file, const Resolver& chosen,
                    std::span<const LexedImport> imports, std::string_view source,
                    Invalidations& own) {
    Frame& f = frames_.emplace_back();
    f.file = file;
    f.own = &own;
    f.chosen = &chosen;
    f.text = source;
    f.imports = imports;
  }
  Result<void, WalkError> run();

 private:
  // The next step of the top frame.
  Result<void, WalkError> step(Frame& f);
  Result<void, WalkError> handle_import(Frame& f, const LexedImport& record);
  Result<void, WalkError> handle_computed(Frame& f, const LexedImport& record);
  Result<void, WalkError> enter_dependency(Frame& f, std::string_view path);

  resolver::Cache& cache() { return walk_.esm_resolver.path_cache(); }

  DevDepWalk& walk_;
  std::deque<Frame> frames_;
  std::string scratch_;
};

Result<void, WalkError> Engine::run() {
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    VARLO_TRY_VOID(step(f));
  }
  return {};
}

Result<void, WalkError> Engine::enter(std::string_view path) {
  InternedPath file = cache().intern(path);
  if (!walk_.visited_files.insert(file).second) return {};
  if (!is_walked_source(path)) return {};

  if (auto stored = walk_.cache.find(path)) {
    walk_.result.merge(*stored);
    Frame& f = frames_.emplace_back();
    f.replay = true;
    f.deps = stored->invalidate_on_file_change();
    return {};
  }

  auto own = std::make_shared<Invalidations>();
  auto type = resolver::resolve_module_type(walk_.esm_resolver, file, *own);
  if (!type) {
    return unexpected(WalkError{WalkError::Kind::Resolver, std::string(path),
                                "cannot find the module type", std::move(type).error()});
  }
  const Resolver& chosen =
      *type == resolver::ModuleType::Module ? walk_.esm_resolver : walk_.cjs_resolver;
  auto text = cache().fs().read_text(path);
  if (!text) {
    const auto& io = text.error();
    return unexpected(WalkError{WalkError::Kind::Read, std::string(path),
                                "cannot read the file" + (io ? ": " + io->message() : ""),
                                std::nullopt});
  }
  Frame& f = frames_.emplace_back();
  f.file = std::move(file);
  f.key = std::string(path);
  f.owned = std::move(own);
  f.own = f.owned.get();
  f.chosen = &chosen;
  f.source = std::move(text).value();
  f.text = f.source;
  auto lexed = esm_lexer::lex_imports(f.text, walk_.arena);
  if (!lexed) {
    const auto error = lexed.error();
    frames_.pop_back();
    return unexpected(WalkError{
        WalkError::Kind::Lex, std::string(path),
        std::string(esm_lexer::describe(error.kind)) + " at byte " + std::to_string(error.offset),
        std::nullopt});
  }
  f.imports = lexed.value();
  return {};
}

Result<void, WalkError> Engine::step(Frame& f) {
  if (f.replay) {
    if (f.next_dep < f.deps.size()) {
      // The frame's list keeps the path record alive while deeper frames are pushed.
      return enter(f.deps[f.next_dep++].path());
    }
    frames_.pop_back();
    return {};
  }
  if (f.next_match < f.matches.size()) {
    std::string match = std::move(f.matches[f.next_match++]);
    return enter_dependency(f, match);
  }
  if (f.next_import < f.imports.size()) {
    const LexedImport& record = f.imports[f.next_import++];
    return handle_import(f, record);
  }
  if (f.owned) {
    walk_.result.merge(*f.owned);
    walk_.cache.insert(f.key, std::move(f.owned));
  }
  frames_.pop_back();
  return {};
}

Result<void, WalkError> Engine::enter_dependency(Frame& f, std::string_view path) {
  // The interned record owns its bytes, so the view stays valid while deeper frames are pushed.
  const InternedPath dep = cache().intern(path);
  f.own->add_change(dep);
  return enter(dep.path());
}

Result<void, WalkError> Engine::handle_import(Frame& f, const LexedImport& record) {
  if (record.kind == ImportKind::Meta) return {};
  if (record.kind == ImportKind::Call && !record.safe) return handle_computed(f, record);

  const std::string_view statement =
      f.text.substr(record.statement_start, record.statement_end - record.statement_start);
  if (statement.substr(0, kTypeOnlyImport.size()) == kTypeOnlyImport) return {};

  const std::string_view specifier = esm_lexer::specifier_text(record, f.text, scratch_);
  auto resolved = resolver::resolve_with_options(*f.chosen, specifier, f.file.path(),
                                                 resolver::SpecifierType::Esm, *f.own, {});
  // Unresolvable imports only leave the conditions of the attempt.
  if (!resolved) return {};
  auto* target = std::get_if<resolver::Resolution::Path>(&resolved->resolution.value);
  if (target == nullptr) return {};
  return enter_dependency(f, target->path);
}

Result<void, WalkError> Engine::handle_computed(Frame& f, const LexedImport& record) {
  const std::string_view argument = f.text.substr(record.start, record.end - record.start);
  std::optional<std::string> pattern = glob_from_expression(argument);
  if (!pattern) {
    f.own->set_startup();
    return {};
  }
  auto parsed = resolver::parse_specifier(*pattern, resolver::SpecifierType::Esm, f.chosen->flags);
  if (!parsed) {
    return unexpected(WalkError{WalkError::Kind::GlobSpecifier, std::string(f.file.path()),
                                "the pattern " + *pattern + " is not a valid specifier",
                                std::nullopt});
  }
  std::optional<GlobPaths> glob;
  const resolver::Specifier& spec = parsed->specifier;
  switch (spec.kind()) {
    case resolver::Specifier::Kind::Relative:
      glob =
          glob_below(parent_directory(f.file.path()),
                     without_dangling_escape(spec.get_if<resolver::Specifier::Relative>()->path));
      break;
    case resolver::Specifier::Kind::Absolute:
      glob = glob_below(
          "", without_dangling_escape(spec.get_if<resolver::Specifier::Absolute>()->path));
      break;
    case resolver::Specifier::Kind::Package: {
      const auto* package = spec.get_if<resolver::Specifier::Package>();
      std::string manifest(package->name.view());
      manifest.append("/package.json");
      auto resolved = resolver::resolve_with_options(*f.chosen, manifest, f.file.path(),
                                                     resolver::SpecifierType::Esm, *f.own, {});
      if (!resolved) return {};
      auto* found = std::get_if<resolver::Resolution::Path>(&resolved->resolution.value);
      if (found == nullptr) return {};
      glob = glob_below(parent_directory(found->path), without_dangling_escape(package->subpath));
      break;
    }
    default:
      return {};  // tilde, hash, built-in and URL patterns name nothing on this disk
  }

  f.own->add_create_glob(glob->recorded);
  if (!walk_.visited_globs.emplace(glob->recorded).second) return {};
  auto matches = enumerate_glob(*glob);
  if (!matches) {
    auto& error = matches.error();
    return unexpected(WalkError{error.kind == support::GlobEnumerateError::Kind::InvalidPattern
                                    ? WalkError::Kind::InvalidGlob
                                    : WalkError::Kind::Enumerate,
                                std::string(f.file.path()), error.to_string(), std::nullopt});
  }
  f.matches = std::move(matches).value();
  f.next_match = 0;
  return {};
}

}  // namespace

DevDepWalk::DevDepWalk(const resolver::Resolver& base, DevDepCache& dev_dep_cache)
    : cjs_resolver(make_resolver(base, resolver::Flags::EXPORTS | resolver::Flags::DIR_INDEX |
                                           resolver::Flags::OPTIONAL_EXTENSIONS)),
      esm_resolver(make_resolver(base, resolver::Flags::EXPORTS)),
      cache(dev_dep_cache) {}

Result<void, WalkError> walk_file(DevDepWalk& walk, std::string_view path) {
  Engine engine(walk);
  VARLO_TRY_VOID(engine.enter(path));
  return engine.run();
}

Result<void, WalkError> process_imports(DevDepWalk& walk, const resolver::InternedPath& file,
                                        const resolver::Resolver& chosen,
                                        std::span<const esm_lexer::LexedImport> imports,
                                        std::string_view source, resolver::Invalidations& own) {
  Engine engine(walk);
  engine.push_imports(file, chosen, imports, source, own);
  return engine.run();
}

}  // namespace varlo::dev_dep
