// Handles to the path records of a Cache. One record exists per distinct path byte string; a
// record memoises the facts learned about its path in once-only slots.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "varlo/resolver/file_system.h"
#include "varlo/resolver/once_slot.h"
#include "varlo/resolver/resolver_error.h"
#include "varlo/support/hash.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

class Cache;
class PathRecord;
// Loaded by the package.json and tsconfig.json readers; only their results are stored here.
struct PackageJson;
struct TsConfig;
struct TsConfigSlot;

// What a user of the cache keeps about one path, computed once for the life of the cache (the
// binding keeps a resolved file's side effects and module type this way). Derive from it.
struct PathAttachment {
  virtual ~PathAttachment() = default;
};

// What loading a path as package.json or tsconfig.json gave: the record or the error.
using PackageJsonLoad = Result<std::shared_ptr<const PackageJson>, ResolverError>;
using TsConfigLoad = Result<std::shared_ptr<const TsConfig>, ResolverError>;

// A reference to one path record of a Cache: a plain pointer, copied and compared for free.
// Records live as long as their Cache, so whatever keeps a handle must keep the Cache alive too
// (or be owned by it). Handles are equal when they refer to the same record, and hash as the
// record's stored hash. A default-constructed handle refers to nothing and may only be tested,
// compared, assigned or destroyed.
class InternedPath {
 public:
  InternedPath() = default;

  explicit operator bool() const { return rec_ != nullptr; }
  friend bool operator==(const InternedPath& a, const InternedPath& b) { return a.rec_ == b.rec_; }

  struct Hash {
    size_t operator()(const InternedPath& p) const { return static_cast<size_t>(p.hash()); }
  };

  // The bytes exactly as interned.
  std::string_view path() const;
  uint64_t hash() const;
  // The lexical parent, or nullptr for the root "/" and the empty path.
  const InternedPath* parent() const;
  // This path's own last component is exactly "node_modules".
  bool is_node_modules() const;
  // This path or one of its ancestors has the last component "node_modules".
  bool in_node_modules() const;
  // The path is too long to name anything (Cache::PATH_LIMIT): it is kept apart from the other
  // records, has no parent, and reads as absent without asking the file system.
  bool is_too_long() const;

  // The kind of entry, asked of the cache's file system on first use.
  EntryKind kind(const Cache& cache) const;
  bool is_file(const Cache& cache) const { return has_any(kind(cache), EntryKind::FILE); }
  bool is_dir(const Cache& cache) const { return has_any(kind(cache), EntryKind::DIRECTORY); }
  bool is_symlink(const Cache& cache) const { return has_any(kind(cache), EntryKind::SYMLINK); }

  // This path plus one segment: a segment starting with "/" replaces the path; otherwise a "/"
  // is put between them unless the path is empty or already ends with one.
  InternedPath join(Cache& cache, std::string_view segment) const;
  // join(first) then join(second).
  InternedPath join_two(Cache& cache, std::string_view first, std::string_view second) const;
  // The path followed by "." and `ext`, with no other check.
  InternedPath append_extension(Cache& cache, std::string_view ext) const;
  // `relative` resolved lexically against the directory containing this path (its parent):
  // "." is skipped, ".." removes a component (never above "/"), names are added. A leading "/"
  // in `relative` starts again from the root.
  InternedPath resolve_relative(Cache& cache, std::string_view relative) const;

  // The symlink-free form of the path, computed once; errors are memoised like successes.
  Result<InternedPath, ResolverError> canonicalize(Cache& cache) const;
  // The token of the thread computing the canonical form, or 0.
  uint64_t canonicalizing_thread() const;

  // The package.json slot: the first reader runs `load` (returning PackageJsonLoad), every
  // reader gets the same stored result. nullptr when the calling thread is already loading this
  // file, or waiting would close a cycle of loads between threads.
  template <class F>
  const PackageJsonLoad* package_json(Cache& cache, F&& load) const;
  // The tsconfig.json slot, with the same rules; `load` returns a TsConfigSlot.
  template <class F>
  const TsConfigSlot* tsconfig(Cache& cache, F&& load) const;
  // The attachment slot, with the same rules; `make` returns a std::unique_ptr to a type
  // derived from PathAttachment.
  template <class F>
  const PathAttachment* attachment(Cache& cache, F&& make) const;
  // The stored results, or nullptr when not loaded yet.
  const PathAttachment* loaded_attachment() const;
  const PackageJsonLoad* loaded_package_json() const;
  const TsConfigSlot* loaded_tsconfig() const;

  const PathRecord* record() const { return rec_; }

 private:
  friend class Cache;
  friend class PathRecord;
  explicit InternedPath(PathRecord* rec) : rec_(rec) {}

  PathRecord* rec_ = nullptr;
};

// The slots few records use (package.json, tsconfig.json, what a resolved file keeps), made on
// first use so that the other records do not carry them.
struct PathExtras {
  OnceSlot<std::shared_ptr<const PackageJsonLoad>> package_json;
  OnceSlot<std::shared_ptr<const TsConfigSlot>> tsconfig;
  OnceSlot<std::unique_ptr<const PathAttachment>> attachment;
};

// The record behind an InternedPath, placed in its Cache's memory and destroyed with it.
// Immutable after creation except for its slots.
class PathRecord {
 public:
  static constexpr uint8_t IN_NODE_MODULES = 0x1;
  static constexpr uint8_t IS_NODE_MODULES = 0x2;
  static constexpr uint8_t TOO_LONG = 0x4;

  // `bytes` usually follow the record itself; a path and the missing ancestors created with it
  // share one copy, so interning a long path costs its length once.
  PathRecord(const char* bytes, uint32_t size, uint64_t hash, InternedPath parent, uint8_t flags)
      : hash_(hash), bytes_(bytes), parent_(parent), size_(size), flags_(flags) {}
  PathRecord(const PathRecord&) = delete;
  PathRecord& operator=(const PathRecord&) = delete;
  ~PathRecord();

  std::string_view path() const { return {bytes_, size_}; }
  uint64_t hash() const { return hash_; }
  const InternedPath* parent() const { return parent_ ? &parent_ : nullptr; }
  uint8_t flags() const { return flags_; }

 private:
  friend class InternedPath;
  friend class Cache;

  uint64_t hash_;
  const char* bytes_;
  InternedPath parent_;
  uint32_t size_;
  [[no_unique_address]] mutable OnceSlot<EntryKind> kind_;
  uint8_t flags_;
  // A null handle stands for an error, which the Cache keeps (errors are rare).
  mutable OnceSlot<InternedPath> canonical_;
  // Made in the Cache's memory on first use; released with the record.
  mutable std::atomic<PathExtras*> extras_{nullptr};
};

// The 64-bit hash of path bytes (length mixed in) stored in every record.
inline uint64_t hash_path(std::string_view bytes) {
  return support::hash_bytes(bytes);
}

}  // namespace varlo::resolver

// Cache completes the slot templates declared above.
#include "varlo/resolver/cache.h"
