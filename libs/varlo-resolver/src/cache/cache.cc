#include "varlo/resolver/cache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "cache/path_components.h"

namespace varlo::resolver {

namespace {

constexpr size_t ALIGN = alignof(PathRecord);
constexpr size_t FIRST_TABLE = 32;
constexpr size_t LARGEST_CHUNK = size_t{64} << 10;

constexpr size_t round_up(size_t n) {
  return (n + ALIGN - 1) & ~(ALIGN - 1);
}

// One path on the chain from a path up to the nearest record known to exist.
struct Step {
  size_t size;
  uint64_t hash;
  bool is_node_modules;
};

// The prefixes of `path` along its chain of lexical parents, longest first, with their hashes.
// Stops below `base` when the chain meets it, else at the topmost ancestor. Returns whether the
// chain met `base`, which then is the parent of the last prefix listed.
bool chain_of(std::string_view path, const PathRecord* base, std::vector<Step>& chain) {
  chain.clear();
  std::string_view current = path;
  for (;;) {
    LastComponent last = split_last_component(current);
    chain.push_back({current.size(), hash_path(current), last.name == "node_modules"});
    if (!last.parent) return false;
    current = *last.parent;
    if (base && current.size() <= base->path().size()) {
      if (current.size() == base->path().size()) return true;
      base = nullptr;  // the chain steps over it
    }
  }
}

}  // namespace

PathRecord::~PathRecord() {
  if (PathExtras* extras = extras_.load(std::memory_order_relaxed)) std::destroy_at(extras);
}

void* Cache::Arena::allocate(size_t size) {
  size = round_up(size);
  if (size > left_) {
    if (size > chunk_size_ / 4) {
      // A large piece gets a chunk of its own; the current chunk stays in use.
      chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
      return chunks_.back().get();
    }
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk_size_));
    next_ = chunks_.back().get();
    left_ = chunk_size_;
    chunk_size_ = std::min(chunk_size_ * 2, LARGEST_CHUNK);
  }
  void* out = next_;
  next_ += size;
  left_ -= size;
  return out;
}

Cache::Cache(std::shared_ptr<const FileSystem> fs) : fs_(std::move(fs)) {}

Cache::~Cache() {
  // Records live in the arena: end each one (its slots hold package.json and tsconfig records,
  // attachments) before the arena releases their memory. Records are built only as they are
  // inserted, so memory set aside for one that another thread inserted first holds nothing.
  auto end_all = [](Shard& shard) {
    const Table* table = shard.table.load(std::memory_order_relaxed);
    if (!table) return;
    for (size_t i = 0; i <= table->mask; ++i) {
      if (PathRecord* rec = table->slots[i].rec.load(std::memory_order_relaxed)) {
        std::destroy_at(rec);
      }
    }
  };
  for (Shard& shard : shards_) end_all(shard);
  end_all(too_long_);
}

void* Cache::allocate(size_t size) {
  std::lock_guard lock(arena_mutex_);
  return arena_.allocate(size);
}

PathRecord* Cache::find(const Table* table, uint64_t hash, std::string_view path) {
  if (!table) return nullptr;
  for (size_t i = static_cast<size_t>(hash) & table->mask;; i = (i + 1) & table->mask) {
    const Slot& slot = table->slots[i];
    PathRecord* rec = slot.rec.load(std::memory_order_acquire);
    if (!rec) return nullptr;
    if (slot.hash.load(std::memory_order_relaxed) == hash && rec->path() == path) return rec;
  }
}

void Cache::insert_new(Shard& shard, PathRecord* rec) {
  const Table* table = shard.table.load(std::memory_order_relaxed);
  if (!table || (shard.count + 1) * 4 > (table->mask + 1) * 3) {
    auto bigger = std::make_unique<Table>(table ? (table->mask + 1) * 2 : FIRST_TABLE);
    if (table) {
      for (size_t j = 0; j <= table->mask; ++j) {
        PathRecord* old = table->slots[j].rec.load(std::memory_order_relaxed);
        if (!old) continue;
        size_t i = static_cast<size_t>(old->hash()) & bigger->mask;
        while (bigger->slots[i].rec.load(std::memory_order_relaxed)) i = (i + 1) & bigger->mask;
        bigger->slots[i].hash.store(old->hash(), std::memory_order_relaxed);
        bigger->slots[i].rec.store(old, std::memory_order_relaxed);
      }
    }
    table = bigger.get();
    shard.tables.push_back(std::move(bigger));
    shard.table.store(table, std::memory_order_release);
  }
  const uint64_t hash = rec->hash();
  size_t i = static_cast<size_t>(hash) & table->mask;
  while (table->slots[i].rec.load(std::memory_order_relaxed)) i = (i + 1) & table->mask;
  table->slots[i].hash.store(hash, std::memory_order_relaxed);
  table->slots[i].rec.store(rec, std::memory_order_release);
  ++shard.count;
}

InternedPath Cache::too_long(std::string_view path) {
  const uint64_t hash = hash_path(path);
  if (PathRecord* rec = find(too_long_.table.load(std::memory_order_acquire), hash, path)) {
    return InternedPath(rec);
  }
  void* memory = allocate(sizeof(PathRecord) + path.size());
  char* bytes = static_cast<char*>(memory) + sizeof(PathRecord);
  std::memcpy(bytes, path.data(), path.size());
  std::lock_guard lock(too_long_.mutex);
  if (PathRecord* rec = find(too_long_.table.load(std::memory_order_relaxed), hash, path)) {
    return InternedPath(rec);  // another thread stored it meanwhile
  }
  // No parent: every walk up from here stops, and no ancestor of it is interned.
  auto* rec = ::new (memory) PathRecord(bytes, static_cast<uint32_t>(path.size()), hash,
                                        InternedPath(), PathRecord::TOO_LONG);
  insert_new(too_long_, rec);
  too_long_bytes_.fetch_add(round_up(sizeof(PathRecord) + path.size()), std::memory_order_relaxed);
  return InternedPath(rec);
}

InternedPath Cache::intern_below(const PathRecord* base, std::string_view path) {
  if (path.size() >= PATH_LIMIT) return too_long(path);
  if (base && path.size() == base->path().size())
    return InternedPath(const_cast<PathRecord*>(base));
  const uint64_t hash = hash_path(path);
  if (PathRecord* rec =
          find(shards_[shard_of(hash)].table.load(std::memory_order_acquire), hash, path)) {
    return InternedPath(rec);
  }
  thread_local std::vector<Step> chain;
  const bool met = chain_of(path, base, chain);

  // Miss: find the nearest ancestor that exists, then create the missing records from the top
  // down, so that no record exists before its parent. Only the insert of each record takes its
  // shard's lock.
  size_t missing = 1;
  PathRecord* parent = met ? const_cast<PathRecord*>(base) : nullptr;
  for (; missing < chain.size(); ++missing) {
    const Step& step = chain[missing];
    if (PathRecord* rec = find(shards_[shard_of(step.hash)].table.load(std::memory_order_acquire),
                               step.hash, path.substr(0, step.size))) {
      parent = rec;
      break;
    }
  }

  // The path's bytes follow its own record; its missing ancestors are prefixes of them.
  char* memory;
  {
    std::lock_guard lock(arena_mutex_);
    memory = static_cast<char*>(arena_.allocate(sizeof(PathRecord) * missing + path.size()));
  }
  char* bytes = memory + sizeof(PathRecord) * missing;
  std::memcpy(bytes, path.data(), path.size());
  bool bytes_counted = false;
  for (size_t k = missing; k-- > 0;) {
    const Step& step = chain[k];
    const std::string_view view(bytes, step.size);
    Shard& shard = shards_[shard_of(step.hash)];
    std::lock_guard lock(shard.mutex);
    if (PathRecord* existing = find(shard.table.load(std::memory_order_relaxed), step.hash, view)) {
      parent = existing;  // another thread created it meanwhile: keep the stored one
      continue;
    }
    uint8_t flags = 0;
    if (parent && (parent->flags() & PathRecord::IN_NODE_MODULES)) {
      flags |= PathRecord::IN_NODE_MODULES;
    }
    if (step.is_node_modules) flags |= PathRecord::IN_NODE_MODULES | PathRecord::IS_NODE_MODULES;
    // The path's own record comes last, right before its bytes.
    auto* rec = ::new (memory + sizeof(PathRecord) * (missing - 1 - k))
        PathRecord(bytes, static_cast<uint32_t>(step.size), step.hash, InternedPath(parent), flags);
    insert_new(shard, rec);
    parent = rec;
    size_t held = sizeof(PathRecord);
    if (!bytes_counted) held += path.size();
    bytes_counted = true;
    bytes_held_.fetch_add(held, std::memory_order_relaxed);
  }
  return InternedPath(parent);
}

PathExtras& Cache::extras(const PathRecord& rec) {
  if (PathExtras* extras = rec.extras_.load(std::memory_order_acquire)) return *extras;
  auto* made = ::new (allocate(sizeof(PathExtras))) PathExtras();
  PathExtras* expected = nullptr;
  if (rec.extras_.compare_exchange_strong(expected, made, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
    bytes_held_.fetch_add(round_up(sizeof(PathExtras)), std::memory_order_relaxed);
    return *made;
  }
  std::destroy_at(made);  // another thread made them first; this copy was never used
  return *expected;
}

void Cache::set_canonical_error(const PathRecord& rec, std::shared_ptr<const ResolverError> error) {
  std::lock_guard lock(errors_mutex_);
  canonical_errors_.emplace(&rec, std::move(error));
}

std::shared_ptr<const ResolverError> Cache::canonical_error(const PathRecord& rec) const {
  std::lock_guard lock(errors_mutex_);
  auto it = canonical_errors_.find(&rec);
  if (it != canonical_errors_.end()) return it->second;
  return std::make_shared<const ResolverError>(ResolverError::unknown());
}

size_t Cache::size() const {
  size_t n = 0;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    n += shard.count;
  }
  return n;
}

}  // namespace varlo::resolver
