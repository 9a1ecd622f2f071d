#include "varlo/dev_dep/dev_dep_walk.h"

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lib/describe_resolver_error.h"
#include "lib/glob_paths.h"
#include "varlo/dev_dep/glob_from_expression.h"
#include "varlo/dev_dep/require_bindings.h"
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
constexpr std::string_view kCreateRequire = "createRequire";

// Conditions Node.js matches besides "node" and "default": the kind of the reference, and
// "module-sync" and "node-addons" for both kinds.
resolver::CallConditions node_conditions(resolver::ExportsCondition kind) {
  resolver::CallConditions c;
  c.conditions = kind;
  c.custom_conditions = {"module-sync", "node-addons"};
  return c;
}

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

// The pattern's path as parsed. An ES-module specifier ends its path at a `?` (the query),
// which the pattern had escaped: the escape left behind names no character and is dropped.
std::string_view without_dangling_escape(std::string_view path) {
  size_t backslashes = 0;
  while (backslashes < path.size() && path[path.size() - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1 ? path.substr(0, path.size() - 1) : path;
}

// Only JavaScript sources are read; files of any other extension are recorded by their
// importer and left alone. A leading dot does not start an extension.
bool is_walked_source(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return true;
  const std::string_view ext = name.substr(dot + 1);
  return ext == "js" || ext == "cjs" || ext == "mjs";
}

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// An import statement, re-export or import() call is resolved by Node.js's ES-module rules;
// a require() call, or a call of a function made by createRequire, by its CommonJS rules.
bool is_esm_reference(const LexedImport& record, std::string_view text) {
  if (record.kind == ImportKind::Static) return true;
  const std::string_view keyword = text.substr(record.statement_start, 7);
  return keyword.substr(0, 6) == "import" &&
         (keyword.size() == 6 || !is_identifier_byte(keyword[6]));
}

// A bare package name without a subpath ("pkg", "@scope/pkg"), or a package.json `imports`
// key: the references whose package entry may fall back on Node.js's legacy main lookup.
bool may_use_legacy_main(std::string_view specifier) {
  if (specifier.empty() || specifier[0] == '.' || specifier[0] == '/') return false;
  if (specifier[0] == '#') return true;
  if (specifier.find(':') != std::string_view::npos) return false;
  const size_t slash = specifier.find('/');
  if (specifier[0] != '@') return slash == std::string_view::npos;
  return slash != std::string_view::npos &&
         specifier.find('/', slash + 1) == std::string_view::npos;
}

// 1-based line and column (in bytes) of a byte offset.
std::string line_column(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      line_start = i + 1;
    }
  }
  return std::to_string(line) + ":" + std::to_string(offset - line_start + 1);
}

// One file whose imports are being handled, or one cached file whose dependencies are being
// walked again. Frames live in a deque, so a frame stays put while deeper ones are pushed.
struct Frame {
  // Cached replay: the dependencies listed in the stored record (its change conditions),
  // which is merged once they are walked, where a fresh file's record is merged.
  bool replay = false;
  std::shared_ptr<const Invalidations::Lists> stored;
  size_t next_dep = 0;

  // A file being handled.
  InternedPath file;
  // The file's record when this walk created it (stored on success); null for a caller's.
  std::shared_ptr<Invalidations> owned;
  Invalidations* own = nullptr;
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

  Result<void, WalkError> enter(const InternedPath& file);
  void push_imports(const InternedPath& file, std::span<const LexedImport> imports,
                    std::string_view source, Invalidations& own) {
    Frame& f = frames_.emplace_back();
    f.file = file;
    f.own = &own;
    f.text = source;
    f.imports = imports;
  }
  Result<void, WalkError> run();

 private:
  // The next step of the top frame.
  Result<void, WalkError> step(Frame& f);
  Result<void, WalkError> handle_import(Frame& f, const LexedImport& record);
  Result<void, WalkError> handle_computed(Frame& f, const LexedImport& record);
  Result<void, WalkError> enter_dependency(Frame& f, InternedPath dep);
  // The resolver and conditions Node.js uses for this reference.
  const Resolver& resolver_for(bool esm, std::string_view specifier) const {
    if (!esm) return walk_.cjs_resolver;
    return may_use_legacy_main(specifier) ? walk_.esm_package_resolver : walk_.esm_resolver;
  }
  const resolver::CallConditions& conditions_for(bool esm) const {
    return esm ? walk_.esm_conditions : walk_.cjs_conditions;
  }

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

Result<void, WalkError> Engine::enter(const InternedPath& file) {
  if (!walk_.visited_files.insert(file).second) return {};
  const std::string_view path = file.path();
  if (!is_walked_source(path)) return {};

  if (auto stored = walk_.cache.find(file)) {
    Frame& f = frames_.emplace_back();
    f.replay = true;
    f.stored = std::move(stored);
    return {};
  }

  auto own = std::make_shared<Invalidations>();
  // The kind of the file (.mjs, .cjs, or the nearest package.json's "type") is what Node.js
  // looks up before it runs the file; each reference is then resolved by its own rules.
  auto type = resolver::resolve_module_type(walk_.esm_resolver, file, *own);
  if (!type) {
    return unexpected(
        WalkError{WalkError::Kind::Resolver, std::string(path),
                  "cannot find the module type: " + describe_resolver_error(type.error()),
                  std::move(type).error()});
  }
  auto text = cache().fs().read_text(path);
  if (!text) {
    const auto& io = text.error();
    return unexpected(WalkError{WalkError::Kind::Read, std::string(path),
                                "cannot read the file" + (io ? ": " + io->message() : ""),
                                std::nullopt});
  }
  Frame& f = frames_.emplace_back();
  f.file = file;
  f.owned = std::move(own);
  f.own = f.owned.get();
  f.source = std::move(text).value();
  f.text = f.source;
  std::vector<std::string_view> require_names;
  if (f.text.find(kCreateRequire) != std::string_view::npos) {
    require_names = require_bindings(f.text);
  }
  auto lexed = esm_lexer::lex_imports(f.text, walk_.arena, require_names);
  if (!lexed) {
    const auto error = lexed.error();
    std::string where = error.kind == esm_lexer::LexErrorKind::Unbalanced
                            ? std::string("at the end of the file")
                            : "at " + line_column(f.text, error.offset);
    frames_.pop_back();
    return unexpected(
        WalkError{WalkError::Kind::Lex, std::string(path),
                  "syntax error: " + std::string(esm_lexer::describe(error.kind)) + " " + where,
                  std::nullopt});
  }
  f.imports = lexed.value();
  return {};
}

Result<void, WalkError> Engine::step(Frame& f) {
  if (f.replay) {
    if (f.next_dep < f.stored->file_change.size()) {
      // The stored record stays put (and alive) while deeper frames are pushed.
      return enter(f.stored->file_change[f.next_dep++]);
    }
    walk_.result.merge(*f.stored);
    frames_.pop_back();
    return {};
  }
  if (f.next_match < f.matches.size()) {
    std::string match = std::move(f.matches[f.next_match++]);
    return enter_dependency(f, cache().intern(match));
  }
  if (f.next_import < f.imports.size()) {
    const LexedImport& record = f.imports[f.next_import++];
    return handle_import(f, record);
  }
  if (f.owned) {
    auto record = std::make_shared<const Invalidations::Lists>(f.owned->take());
    walk_.result.merge(*record);
    walk_.cache.insert(f.file, std::move(record));
  }
  frames_.pop_back();
  return {};
}

Result<void, WalkError> Engine::enter_dependency(Frame& f, InternedPath dep) {
  f.own->add_change(dep);
  return enter(dep);
}

Result<void, WalkError> Engine::handle_import(Frame& f, const LexedImport& record) {
  if (record.kind == ImportKind::Meta) return {};
  if (record.kind == ImportKind::Call && !record.safe) return handle_computed(f, record);

  const std::string_view statement =
      f.text.substr(record.statement_start, record.statement_end - record.statement_start);
  if (statement.substr(0, kTypeOnlyImport.size()) == kTypeOnlyImport) return {};

  const std::string_view specifier = esm_lexer::specifier_text(record, f.text, scratch_);
  const bool esm = is_esm_reference(record, f.text);
  auto resolved = resolver::resolve_with_options(
      resolver_for(esm, specifier), specifier, f.file.path(),
      esm ? resolver::SpecifierType::Esm : resolver::SpecifierType::CommonJS, *f.own,
      conditions_for(esm));
  // Unresolvable imports only leave the conditions of the attempt.
  if (!resolved) return {};
  auto* target = std::get_if<resolver::Resolution::Path>(&resolved->resolution.value);
  if (target == nullptr) return {};
  return enter_dependency(f, target->file);
}

Result<void, WalkError> Engine::handle_computed(Frame& f, const LexedImport& record) {
  const std::string_view argument = f.text.substr(record.start, record.end - record.start);
  std::optional<std::string> pattern = glob_from_expression(argument);
  if (!pattern) {
    f.own->set_startup();
    return {};
  }
  const bool esm = is_esm_reference(record, f.text);
  const resolver::SpecifierType type =
      esm ? resolver::SpecifierType::Esm : resolver::SpecifierType::CommonJS;
  const Resolver& chosen = esm ? walk_.esm_resolver : walk_.cjs_resolver;
  auto parsed = resolver::parse_specifier(*pattern, type, chosen.flags);
  if (!parsed) {
    return unexpected(WalkError{WalkError::Kind::GlobSpecifier, std::string(f.file.path()),
                                "the pattern " + *pattern + " made of " + std::string(argument) +
                                    " is not a valid specifier",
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
      auto resolved = resolver::resolve_with_options(chosen, manifest, f.file.path(), type, *f.own,
                                                     conditions_for(esm));
      if (!resolved) return {};
      auto* found = std::get_if<resolver::Resolution::Path>(&resolved->resolution.value);
      if (found == nullptr) return {};
      glob = glob_below(parent_directory(found->path()), without_dangling_escape(package->subpath));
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
      esm_package_resolver(make_resolver(base, resolver::Flags::EXPORTS |
                                                   resolver::Flags::DIR_INDEX |
                                                   resolver::Flags::OPTIONAL_EXTENSIONS)),
      cjs_conditions(node_conditions(resolver::ExportsCondition::REQUIRE)),
      esm_conditions(node_conditions(resolver::ExportsCondition::IMPORT)),
      cache(dev_dep_cache) {
  cache.keep_paths(base.cache);
}

Result<void, WalkError> walk_file(DevDepWalk& walk, std::string_view path) {
  Engine engine(walk);
  VARLO_TRY_VOID(engine.enter(walk.esm_resolver.path_cache().intern(path)));
  return engine.run();
}

void WalkResult::merge(const Invalidations::Lists& record) {
  for (const auto& c : record.file_create) file_create.insert(c);
  for (const auto& c : record.file_change) file_change.insert(c);
  startup = startup || record.startup;
}

Invalidations::Lists WalkResult::take() {
  Invalidations::Lists lists;
  lists.file_create = file_create.take();
  lists.file_change = file_change.take();
  lists.startup = std::exchange(startup, false);
  return lists;
}

Result<std::shared_ptr<const resolver::Invalidations::Lists>, WalkError> walk_invalidations(
    const resolver::Resolver& base, DevDepCache& cache, std::string_view path) {
  if (auto stored = cache.find_result(path)) return stored;
  std::shared_ptr<const Invalidations::Lists> lists;
  {
    // The walk's resolvers and visited sets live for this call only.
    DevDepWalk walk(base, cache);
    VARLO_TRY_VOID(walk_file(walk, path));
    lists = std::make_shared<const Invalidations::Lists>(walk.result.take());
  }
  cache.insert_result(path, lists);
  return lists;
}

Result<void, WalkError> process_imports(DevDepWalk& walk, const resolver::InternedPath& file,
                                        std::span<const esm_lexer::LexedImport> imports,
                                        std::string_view source, resolver::Invalidations& own) {
  Engine engine(walk);
  engine.push_imports(file, imports, source, own);
  return engine.run();
}

}  // namespace varlo::dev_dep
