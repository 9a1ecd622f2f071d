#include "varlo/resolver/cache.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "cache/path_components.h"

namespace varlo::resolver {

Cache::Cache(std::shared_ptr<const FileSystem> fs) : fs_(std::move(fs)) {}

Cache::~Cache() {
  // Slots can refer back to their own record (a path that is its own canonical form, a
  // package.json record holding its path), so empty them before the records are released.
  for (Shard& shard : shards_) {
    for (Slot& slot : shard.table) {
      PathRecord* rec = slot.rec.get();
      if (rec == nullptr) continue;
      rec->canonical_.reset();
      rec->package_json_.reset();
      rec->tsconfig_.reset();
      rec->attachment_.reset();
    }
  }
}

const std::shared_ptr<PathRecord>* Cache::find(const Shard& shard, uint64_t hash,
                                               std::string_view path) {
  if (shard.table.empty()) return nullptr;
  const size_t mask = shard.table.size() - 1;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    const Slot& slot = shard.table[i];
    if (!slot.rec) return nullptr;
    if (slot.hash == hash && slot.rec->path_ == path) return &slot.rec;
  }
}

void Cache::insert_new(Shard& shard, std::shared_ptr<PathRecord> rec) {
  if ((shard.count + 1) * 4 > shard.table.size() * 3) {
    std::vector<Slot> bigger(shard.table.empty() ? 64 : shard.table.size() * 2);
    const size_t mask = bigger.size() - 1;
    for (Slot& old : shard.table) {
      if (!old.rec) continue;
      size_t i = static_cast<size_t>(old.hash) & mask;
      while (bigger[i].rec) i = (i + 1) & mask;
      bigger[i] = std::move(old);
    }
    shard.table = std::move(bigger);
  }
  const size_t mask = shard.table.size() - 1;
  const uint64_t hash = rec->hash_;
  size_t i = static_cast<size_t>(hash) & mask;
  while (shard.table[i].rec) i = (i + 1) & mask;
  shard.table[i] = Slot{hash, std::move(rec)};
  ++shard.count;
}

InternedPath Cache::too_long(std::string_view path) const {
  auto bytes = std::make_shared_for_overwrite<char[]>(path.size());
  std::copy(path.begin(), path.end(), bytes.get());
  std::string_view view(bytes.get(), path.size());
  // No parent: every walk up from here stops, and no ancestor of it is interned.
  return InternedPath(std::make_shared<PathRecord>(std::move(bytes), view, hash_path(view),
                                                   InternedPath(), PathRecord::TOO_LONG));
}

InternedPath Cache::intern(std::string_view path) {
  if (path.size() >= PATH_LIMIT) return too_long(path);
  uint64_t hash = hash_path(path);
  {
    Shard& shard = shards_[shard_of(hash)];
    std::shared_lock lock(shard.mutex);
    if (const auto* rec = find(shard, hash, path)) return InternedPath(*rec);
  }

  // Miss: find the nearest ancestor that exists, then create the missing records from the top
  // down, so that no record exists before its parent. No lock is held while building records.
  // Every missing ancestor is a prefix of `path`, so they all share one copy of its bytes.
  struct Missing {
    size_t size;
    uint64_t hash;
    bool is_node_modules;
  };
  thread_local std::vector<Missing> missing;
  missing.clear();
  InternedPath base;
  std::string_view current = path;
  uint64_t current_hash = hash;
  for (;;) {
    LastComponent last = split_last_component(current);
    missing.push_back({current.size(), current_hash, last.name == "node_modules"});
    if (!last.parent) break;
    current = *last.parent;
    current_hash = hash_path(current);
    Shard& shard = shards_[shard_of(current_hash)];
    std::shared_lock lock(shard.mutex);
    if (const auto* rec = find(shard, current_hash, current)) {
      base = InternedPath(*rec);
      break;
    }
  }

  auto bytes = std::make_shared_for_overwrite<char[]>(path.size());
  std::copy(path.begin(), path.end(), bytes.get());
  bool buffer_counted = false;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    uint8_t flags = 0;
    if (base && base.in_node_modules()) flags |= PathRecord::IN_NODE_MODULES;
    if (it->is_node_modules) flags |= PathRecord::IN_NODE_MODULES | PathRecord::IS_NODE_MODULES;
    std::string_view view(bytes.get(), it->size);
    auto rec = std::make_shared<PathRecord>(bytes, view, it->hash, std::move(base), flags);
    Shard& shard = shards_[shard_of(it->hash)];
    std::unique_lock lock(shard.mutex);
    if (const auto* existing = find(shard, it->hash, view)) {
      base = InternedPath(*existing);  // another thread created it meanwhile: keep the stored one
    } else {
      base = InternedPath(rec);
      insert_new(shard, std::move(rec));
      size_t held = sizeof(PathRecord);
      if (!buffer_counted) held += path.size();
      buffer_counted = true;
      bytes_held_.fetch_add(held, std::memory_order_relaxed);
    }
  }
  return base;
}

size_t Cache::size() const {
  size_t n = 0;
  for (const Shard& shard : shards_) {
    std::shared_lock lock(shard.mutex);
    n += shard.count;
  }
  return n;
}

}  // namespace varlo::resolver
