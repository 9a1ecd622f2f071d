/*
 * Keeps finished records per file and whole results per start path behind one reader-writer lock:
 * lookups share it, insertions hold it alone. Both are handed out as shared pointers to const
 * data, so a caller can keep reading after the lock is released.
 */
#include "varlo/dev_dep/dev_dep_cache.h"

#include <mutex>
#include <utility>

namespace varlo::dev_dep {

std::shared_ptr<const resolver::Invalidations::Lists> DevDepCache::find(
    const resolver::InternedPath& path) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : it->second;
}

void DevDepCache::keep_paths(const std::shared_ptr<resolver::Cache>& paths) {
  std::unique_lock lock(mutex_);
  if (!paths_) paths_ = paths;
}

void DevDepCache::insert(const resolver::InternedPath& path,
                         std::shared_ptr<const resolver::Invalidations::Lists> record) {
  std::unique_lock lock(mutex_);
  // An entry already there stays, so the first record stored for a path wins.
  entries_.emplace(path, std::move(record));
}

std::shared_ptr<const resolver::Invalidations::Lists> DevDepCache::find_result(
    std::string_view start) const {
  std::shared_lock lock(mutex_);
  auto it = results_.find(start);
  return it == results_.end() ? nullptr : it->second;
}

void DevDepCache::insert_result(std::string_view start,
                                std::shared_ptr<const resolver::Invalidations::Lists> result) {
  std::unique_lock lock(mutex_);
  // The first result stays, and the key string is built only for a new start.
  if (results_.find(start) != results_.end()) return;
  results_.emplace(std::string(start), std::move(result));
}

size_t DevDepCache::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

}  // namespace varlo::dev_dep
