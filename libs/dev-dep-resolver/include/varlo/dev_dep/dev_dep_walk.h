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
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolver.h"
#include "varlo/support/result.h"

namespace varlo::dev_dep {

// The state of one walk (one getInvalidations call). Not copyable; used by one thread.
struct DevDepWalk {
  // Both borrow `base`'s cache and project root. CommonJS files resolve with directory index
  // and extension search; ES-module files must name the file exactly.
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
  // Files entered during this walk (interned: one record per exact byte string).
  std::unordered_set<resolver::InternedPath, resolver::InternedPath::Hash> visited_files;
  // Absolute patterns enumerated during this walk.
  StringSet visited_globs;
  DevDepCache& cache;
  // Everything collected; discard it when the walk fails.
  resolver::Invalidations result;
  // Holds the lexed imports of every file handled in this walk.
  esm_lexer::ImportArena arena;
};

// Walks `path` and everything it imports, depth-first in import order, merging each file's
// own record into `walk.result` and storing it in the cache once the file and everything
// below it succeeded. Long import chains use heap memory, not native stack. The first error
// ends the walk.
Result<void, WalkError> walk_file(DevDepWalk& walk, std::string_view path);

// Handles the lexed imports of one file (read from `source`), in order: each resolved import
// and each match of a computed import's glob becomes a change condition of `own` and is
// walked; computed imports that cannot be analysed set the startup condition of `own`.
Result<void, WalkError> process_imports(DevDepWalk& walk, const resolver::InternedPath& file,
                                        const resolver::Resolver& chosen,
                                        std::span<const esm_lexer::LexedImport> imports,
                                        std::string_view source, resolver::Invalidations& own);

}  // namespace varlo::dev_dep
