// Per-file results of the dev-dependency walk, kept for the life of one JavaScript Resolver.
#pragma once

#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/invalidations.h"

namespace varlo::dev_dep {

// Maps a file's path record (one per exact byte string, as the walk reached it) to that file's
// own record: the conditions met while handling the file, with every dependency it led to as a
// change condition. Entries are written once and never removed; readers may run on any thread.
class DevDepCache {
 public:
  DevDepCache() = default;
  DevDepCache(const DevDepCache&) = delete;
  DevDepCache& operator=(const DevDepCache&) = delete;

  // The stored record, or nullptr. A lookup allocates nothing.
  std::shared_ptr<const resolver::Invalidations::Lists> find(
      const resolver::InternedPath& path) const;
  // Keeps the first record stored under a path.
  void insert(const resolver::InternedPath& path,
              std::shared_ptr<const resolver::Invalidations::Lists> record);
  size_t size() const;

  // The path cache whose records the entries refer to: kept alive as long as this cache, since
  // a path record lives only as long as its Cache. Set by the first walk; every walk on this
  // cache must use the same path cache.
  void keep_paths(const std::shared_ptr<resolver::Cache>& paths);

  // The merged result of a whole walk from a start file (exact bytes), kept so that a repeated
  // call only converts it; nullptr when none is stored.
  std::shared_ptr<const resolver::Invalidations::Lists> find_result(std::string_view start) const;
  // Keeps the first result stored under a start path.
  void insert_result(std::string_view start,
                     std::shared_ptr<const resolver::Invalidations::Lists> result);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
  };

  mutable std::shared_mutex mutex_;
  std::shared_ptr<resolver::Cache> paths_;
  std::unordered_map<resolver::InternedPath, std::shared_ptr<const resolver::Invalidations::Lists>,
                     resolver::InternedPath::Hash>
      entries_;
  std::unordered_map<std::string, std::shared_ptr<const resolver::Invalidations::Lists>, Hash,
                     Equal>
      results_;
};

}  // namespace varlo::dev_dep
