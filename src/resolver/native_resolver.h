// The native record behind one JavaScript Resolver object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "resolver/file_facts.h"
#include "resolver/js_resolver_options.h"
#include "resolver/resolve_options.h"
#include "resolver/seen_calls.h"
#include "varlo/dev_dep/dev_dep_cache.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolver.h"

namespace varlo::resolver_binding {

inline constexpr uint8_t MODE_BUNDLER = 1;
inline constexpr uint8_t MODE_NODE = 2;

struct NativeResolver {
  // Owns the path cache, and through it the file system.
  resolver::Resolver core;
  // 1 or 2; module types are computed in mode 2 only.
  uint8_t mode = MODE_BUNDLER;

  // resolve calls in progress: a call made from inside a file-system callback can meet a
  // package.json whose load is still running, so only the outermost call stores a file's facts
  // (FileFacts, in the file's path record).
  mutable unsigned active_calls = 0;
  // The outermost call's invalidation record, emptied and reused by every such call: its lists
  // keep their storage, so a call records its conditions without allocating.
  mutable resolver::Invalidations call_record;
  // The outermost call's options, read into the same strings by every such call.
  mutable ResolveOptions call_options;

  // The path record of the importer `parent` names: consecutive calls mostly come from one
  // importer, whose record is then not looked up again.
  const resolver::InternedPath& importer(std::string_view parent) const {
    if (!last_importer || parent != last_parent) {
      last_importer = core.path_cache().intern(parent);
      last_parent.assign(parent);
    }
    return last_importer;
  }
  // No JavaScript runs during a resolution (no "fs", no "moduleDirResolver"): an answer then
  // depends only on the call's fields and on facts the cache never refreshes, so a repeated
  // call may be answered with the first call's result. A callback could answer differently
  // each time, or call back into a resolution that meets a load still in progress.
  bool answers_repeat = false;
  // The calls answered so far: only a call made again has its answer stored for replay.
  mutable SeenCalls seen_calls;

  // Per-file results of getInvalidations, kept for the life of the object.
  mutable dev_dep::DevDepCache dev_dep_cache;

 private:
  mutable std::string last_parent;
  mutable resolver::InternedPath last_importer;
};

// Builds the record from converted options: the file system, the cache, the mode defaults and
// then each option given. Fails with "Invalid mode" for any mode but 1 and 2.
BResult<std::unique_ptr<NativeResolver>> build_native_resolver(std::string_view project_root,
                                                               JsResolverOptions options);

}  // namespace varlo::resolver_binding
