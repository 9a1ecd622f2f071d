// The path cache: exactly one record per path the resolver has touched, in a sharded
// concurrent set, on top of a shared FileSystem.
#pragma once

#include <array>
#include <atomic>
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

  // Paths of this many bytes or more name nothing: the operating system refuses them
  // (ENAMETOOLONG), and a file system given as callbacks is held to the same bound. Such a path
  // gets a record of its own that the cache does not keep (InternedPath::is_too_long), so that
  // hostile depth costs memory once per call instead of once per ancestor for ever.
  static constexpr size_t PATH_LIMIT = 4096;

  // The record of exactly these bytes (no normalisation), created with its ancestors when
  // missing. A hit takes one shared lock and allocates nothing.
  InternedPath intern(std::string_view path);

  const FileSystem& fs() const { return *fs_; }
  const std::shared_ptr<const FileSystem>& shared_fs() const { return fs_; }

  // The waits on this cache's slots, for cycle detection between threads.
  WaitRegistry& waits() { return waits_; }

  // The number of records (for tests and statistics).
  size_t size() const;
  // The bytes the stored records hold: the records themselves plus their path buffers.
  size_t bytes_held() const { return bytes_held_.load(std::memory_order_relaxed); }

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
  InternedPath too_long(std::string_view path) const;

  std::shared_ptr<const FileSystem> fs_;
  std::array<Shard, SHARD_COUNT> shards_;
  WaitRegistry waits_;
  std::atomic<size_t> bytes_held_{0};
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

template <class F>
const PathAttachment* InternedPath::attachment(Cache& cache, F&& make) const {
  auto* slot = rec_->attachment_.get_or_init(cache.waits(), [&] {
    return std::unique_ptr<const PathAttachment>(std::forward<F>(make)());
  });
  return slot ? slot->get() : nullptr;
}

}  // namespace varlo::resolver
