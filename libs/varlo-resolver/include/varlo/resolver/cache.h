// The path cache: exactly one record per path the resolver has touched, in a sharded
// concurrent set, on top of a shared FileSystem.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "varlo/resolver/file_system.h"
#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/once_slot.h"

namespace varlo::resolver {

class Cache {
 public:
  explicit Cache(std::shared_ptr<const FileSystem> fs);
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;
  ~Cache();

  // The record of exactly these bytes (no normalisation), created with its ancestors when
  // missing. A hit takes one shared lock and allocates nothing.
  InternedPath intern(std::string_view path);

  const FileSystem& fs() const { return *fs_; }
  const std::shared_ptr<const FileSystem>& shared_fs() const { return fs_; }

  // The waits on this cache's slots, for cycle detection between threads.
  WaitRegistry& waits() { return waits_; }

  // The number of records (for tests and statistics).
  size_t size() const;

 private:
  static constexpr size_t SHARD_BITS = 6;
  static constexpr size_t SHARD_COUNT = size_t{1} << SHARD_BITS;

  // Open addressing with linear probing; the table length is a power of two. Each slot keeps
  // its record's hash, so a probe touches a record only when the hashes match.
  struct Slot {
    uint64_t hash = 0;
    std::shared_ptr<PathRecord> rec;
  };
  struct Shard {
    mutable std::shared_mutex mutex;
    std::vector<Slot> table;
    size_t count = 0;
  };

  static size_t shard_of(uint64_t hash) { return static_cast<size_t>(hash >> (64 - SHARD_BITS)); }
  static const std::shared_ptr<PathRecord>* find(const Shard& shard, uint64_t hash,
                                                 std::string_view path);
  static void insert_new(Shard& shard, std::shared_ptr<PathRecord> rec);

  std::shared_ptr<const FileSystem> fs_;
  std::array<Shard, SHARD_COUNT> shards_;
  WaitRegistry waits_;
};

}  // namespace varlo::resolver

namespace varlo::resolver {

template <class F>
const PackageJsonLoad* InternedPath::package_json(Cache& cache, F&& load) const {
  auto* slot = rec_->package_json_.get_or_init(cache.waits(), [&] {
    return std::make_shared<const PackageJsonLoad>(std::forward<F>(load)());
  });
  return slot ? slot->get() : nullptr;
}

template <class F>
const TsConfigSlot* InternedPath::tsconfig(Cache& cache, F&& load) const {
  auto* slot = rec_->tsconfig_.get_or_init(
      cache.waits(), [&] { return std::make_shared<const TsConfigSlot>(std::forward<F>(load)()); });
  return slot ? slot->get() : nullptr;
}

}  // namespace varlo::resolver
