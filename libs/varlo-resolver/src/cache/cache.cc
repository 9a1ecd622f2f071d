#include "varlo/resolver/cache.h"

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

InternedPath Cache::intern(std::string_view path) {
  uint64_t hash = hash_path(path);
  {
    Shard& shard = shards_[shard_of(hash)];
    std::shared_lock lock(shard.mutex);
    if (const auto* rec = find(shard, hash, path)) return InternedPath(*rec);
  }

  // Miss: find the nearest ancestor that exists, then create the missing records from the top
  // down, so that no record exists before its parent. No lock is held while building records.
  struct Missing {
    std::string_view path;
    uint64_t hash;
    bool is_node_modules;
  };
  std::vector<Missing> missing;
  InternedPath base;
  std::string_view current = path;
  uint64_t current_hash = hash;
  for (;;) {
    LastComponent last = split_last_component(current);
    missing.push_back({current, current_hash, last.name == "node_modules"});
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

  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    uint8_t flags = 0;
    if (base && base.in_node_modules()) flags |= PathRecord::IN_NODE_MODULES;
    if (it->is_node_modules) flags |= PathRecord::IN_NODE_MODULES | PathRecord::IS_NODE_MODULES;
    auto rec =
        std::make_shared<PathRecord>(std::string(it->path), it->hash, std::move(base), flags);
    Shard& shard = shards_[shard_of(it->hash)];
    std::unique_lock lock(shard.mutex);
    if (const auto* existing = find(shard, it->hash, it->path)) {
      base = InternedPath(*existing);  // another thread created it meanwhile: keep the stored one
    } else {
      base = InternedPath(rec);
      insert_new(shard, std::move(rec));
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
