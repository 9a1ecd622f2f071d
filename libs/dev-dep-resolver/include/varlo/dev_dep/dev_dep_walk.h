// The walk over a build-time file's import graph that collects its invalidation conditions.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "varlo/dev_dep/dev_dep_cache.h"
#include "varlo/dev_dep/walk_error.h"
#include "varlo/esm_lexer/import_arena.h"
#include "varlo/esm_lexer/lexed_import.h"
#include "varlo/resolver/call_conditions.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolver.h"
#include "varlo/resolver/unique_list.h"
#include "varlo/support/result.h"

namespace varlo::dev_dep {

// The conditions of a whole walk, each once, in the order the files' records were merged.
struct WalkResult {
  resolver::UniqueList<resolver::FileCreateInvalidation, resolver::FileCreateInvalidation::Hash>
      file_create;
  resolver::UniqueList<resolver::InternedPath, resolver::InternedPath::Hash> file_change;
  bool startup = false;

  // Adds one file's record, read in place: only conditions not present yet are copied.
  void merge(const resolver::Invalidations::Lists& record);
  // Empties the result into plain lists.
  resolver::Invalidations::Lists take();
};

// The state of one walk (one getInvalidations call). Not copyable; used by one thread.
struct DevDepWalk {
  // All borrow `base`'s cache and project root. Each reference follows the rules Node.js applies
  // to it: require() calls resolve with directory index and extension search, imports must name
  // the file exactly, except a package entry, which falls back on the package's index file.
  DevDepWalk(const resolver::Resolver& base, DevDepCache& cache);
  DevDepWalk(const DevDepWalk&) = delete;
  DevDepWalk& operator=(const DevDepWalk&) = delete;

  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

  resolver::Resolver cjs_resolver;
  resolver::Resolver esm_resolver;
  // Imports of a bare package name or an `imports` key (Node.js's legacy main lookup).
  resolver::Resolver esm_package_resolver;
  resolver::CallConditions cjs_conditions;
  resolver::CallConditions esm_conditions;
  // Files entered during this walk (interned: one record per exact byte string).
  std::unordered_set<resolver::InternedPath, resolver::InternedPath::Hash> visited_files;
  // Absolute patterns enumerated during this walk.
  StringSet visited_globs;
  DevDepCache& cache;
  // Everything collected; discard it when the walk fails.
  WalkResult result;
  // Holds the lexed imports of every file handled in this walk.
  esm_lexer::ImportArena arena;
};

// Walks `path` and everything it imports, depth-first in import order, merging each file's
// own record into `walk.result` and storing it in the cache once the file and everything
// below it succeeded. Long import chains use heap memory, not native stack. The first error
// ends the walk.
Result<void, WalkError> walk_file(DevDepWalk& walk, std::string_view path);

// The merged conditions of a walk from `path` with resolvers borrowed from `base`: the stored
// result when this cache has one for `path`, otherwise a new walk, whose result is stored.
// The lists come in the walk's order (each file's conditions once the files below it are done),
// so the same call on the same tree gives the same lists in the same order.
Result<std::shared_ptr<const resolver::Invalidations::Lists>, WalkError> walk_invalidations(
    const resolver::Resolver& base, DevDepCache& cache, std::string_view path);

// Handles the lexed imports of one file (read from `source`), in order: each resolved import
// and each match of a computed import's glob becomes a change condition of `own` and is
// walked; computed imports that cannot be analysed set the startup condition of `own`.
Result<void, WalkError> process_imports(DevDepWalk& walk, const resolver::InternedPath& file,
                                        std::span<const esm_lexer::LexedImport> imports,
                                        std::string_view source, resolver::Invalidations& own);

}  // namespace varlo::dev_dep
