// The path cache: exactly one record per path the resolver has touched, in a sharded
// concurrent set, on top of a shared FileSystem. The cache owns its records.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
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
  // gets a record of its own, without ancestors, kept apart from the set
  // (InternedPath::is_too_long), so hostile depth costs memory linear in the path, never once per
  // ancestor.
  static constexpr size_t PATH_LIMIT = 4096;

  // The record of exactly these bytes (no normalisation), created with its ancestors when
  // missing. A hit takes no lock and allocates nothing.
  InternedPath intern(std::string_view path) { return intern_below(nullptr, path); }

  const FileSystem& fs() const { return *fs_; }
  const std::shared_ptr<const FileSystem>& shared_fs() const { return fs_; }

  // The waits on this cache's slots, for cycle detection between threads.
  WaitRegistry& waits() { return waits_; }

  // The number of records in the set (for tests and statistics).
  size_t size() const;
  // The bytes the stored records hold: the records themselves, their out-of-line slots and their
  // path bytes (not the set's tables).
  size_t bytes_held() const { return bytes_held_.load(std::memory_order_relaxed); }
  // The same for the records of paths past PATH_LIMIT.
  size_t too_long_bytes_held() const { return too_long_bytes_.load(std::memory_order_relaxed); }

 private:
  friend class InternedPath;

  // Open addressing with linear probing; the length is a power of two. A slot is written once,
  // its hash before its record (release), so a reader that sees the record (acquire) sees the
  // hash; a probe touches a record only when the hashes match.
  struct Slot {
    std::atomic<uint64_t> hash{0};
    std::atomic<PathRecord*> rec{nullptr};
  };
  struct Table {
    explicit Table(size_t length) : mask(length - 1), slots(new Slot[length]) {}
    size_t mask;
    std::unique_ptr<Slot[]> slots;
  };
  // Readers probe the current table without any lock. Writers hold the mutex; growing publishes
  // a full copy (release) and keeps the old table, which a reader may still be probing, until
  // the cache dies.
  struct Shard {
    mutable std::mutex mutex;
    std::atomic<const Table*> table{nullptr};
    size_t count = 0;
    std::vector<std::unique_ptr<Table>> tables;
  };
  // Chunked bump allocation for records and their bytes; nothing is freed before the cache.
  class Arena {
   public:
    void* allocate(size_t size);

   private:
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* next_ = nullptr;
    size_t left_ = 0;
    size_t chunk_size_ = 4096;
  };

  static constexpr size_t SHARD_BITS = 6;
  static constexpr size_t SHARD_COUNT = size_t{1} << SHARD_BITS;

  static size_t shard_of(uint64_t hash) { return static_cast<size_t>(hash >> (64 - SHARD_BITS)); }
  static PathRecord* find(const Table* table, uint64_t hash, std::string_view path);
  static void insert_new(Shard& shard, PathRecord* rec);

  // The record of `path`, where `base` (may be nullptr) is a record whose path is a prefix of
  // `path`: the hashes of the paths between them build on base's hash.
  InternedPath intern_below(const PathRecord* base, std::string_view path);
  InternedPath too_long(std::string_view path);
  void* allocate(size_t size);

  // The out-of-line slots of a record, made on first use.
  PathExtras& extras(const PathRecord& rec);
  // A canonical form that failed: the error is kept here and the slot holds a null handle.
  void set_canonical_error(const PathRecord& rec, std::shared_ptr<const ResolverError> error);
  std::shared_ptr<const ResolverError> canonical_error(const PathRecord& rec) const;

  std::shared_ptr<const FileSystem> fs_;
  std::array<Shard, SHARD_COUNT> shards_;
  Shard too_long_;
  std::mutex arena_mutex_;
  Arena arena_;
  mutable std::mutex errors_mutex_;
  std::unordered_map<const PathRecord*, std::shared_ptr<const ResolverError>> canonical_errors_;
  WaitRegistry waits_;
  std::atomic<size_t> bytes_held_{0};
  std::atomic<size_t> too_long_bytes_{0};
};

}  // namespace varlo::resolver

namespace varlo::resolver {

template <class F>
const PackageJsonLoad* InternedPath::package_json(Cache& cache, F&& load) const {
  auto* slot = cache.extras(*rec_).package_json.get_or_init(cache.waits(), [&] {
    return std::make_shared<const PackageJsonLoad>(std::forward<F>(load)());
  });
  return slot ? slot->get() : nullptr;
}

template <class F>
const TsConfigSlot* InternedPath::tsconfig(Cache& cache, F&& load) const {
  auto* slot = cache.extras(*rec_).tsconfig.get_or_init(
      cache.waits(), [&] { return std::make_shared<const TsConfigSlot>(std::forward<F>(load)()); });
  return slot ? slot->get() : nullptr;
}

template <class F>
const PathAttachment* InternedPath::attachment(Cache& cache, F&& make) const {
  auto* slot = cache.extras(*rec_).attachment.get_or_init(cache.waits(), [&] {
    return std::unique_ptr<const PathAttachment>(std::forward<F>(make)());
  });
  return slot ? slot->get() : nullptr;
}

}  // namespace varlo::resolver
