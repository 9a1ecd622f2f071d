// Bump allocation for syntax trees and interned names.
//
// Everything a parse creates (nodes, lists, decoded string values, interned names) lives in one
// Arena and is released together when the Arena is dropped. Objects placed in the arena must be
// trivially destructible: no destructor ever runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace varlo::js {

// A block of arena memory. Large blocks are aligned for (and advised to use) huge pages.
struct ArenaChunk {
  struct Free {
    void operator()(char* p) const noexcept;
  };
  std::unique_ptr<char, Free> data;
  std::size_t size = 0;
};

// Chunks come from, and go back to, a small cache owned by the calling thread: parsing one
// file after another on a thread then reuses pages that are already mapped instead of having
// the kernel zero fresh ones for every file.
ArenaChunk arena_chunk_acquire(std::size_t min_size);
void arena_chunk_release(ArenaChunk chunk) noexcept;
// Drops this thread's cached chunks (for tests and for threads about to idle).
void arena_chunk_cache_clear() noexcept;
std::size_t arena_chunk_cache_bytes() noexcept;

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& o) noexcept { *this = std::move(o); }
  Arena& operator=(Arena&& o) noexcept {
    if (this != &o) {
      release();
      chunks_ = std::move(o.chunks_);
      cur_ = std::exchange(o.cur_, nullptr);
      end_ = std::exchange(o.end_, nullptr);
      next_chunk_ = std::exchange(o.next_chunk_, FIRST_CHUNK);
      reserved_ = std::exchange(o.reserved_, 0);
      o.chunks_.clear();
    }
    return *this;
  }
  ~Arena() { release(); }

  void* allocate(std::size_t size, std::size_t align) {
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(align - 1);
    if (p + size > reinterpret_cast<std::uintptr_t>(end_)) return allocate_slow(size, align);
    cur_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
  }

  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  template <class T>
  T* make_array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (n == 0) return nullptr;
    return static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
  }

  // Copies `text` into the arena; the view stays valid while the arena lives.
  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    char* p = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
  }

  // Bytes handed out so far (including alignment and the unused tail of full chunks).
  std::size_t bytes_reserved() const { return reserved_; }

 private:
  static constexpr std::size_t FIRST_CHUNK = 64 * 1024;
  // Past this size chunks stop growing: equal large chunks are what the thread cache reuses.
  static constexpr std::size_t MAX_CHUNK = std::size_t{4} << 20;

  void* allocate_slow(std::size_t size, std::size_t align) {
    std::size_t want = next_chunk_;
    if (want < size + align) want = size + align;
    if (next_chunk_ < MAX_CHUNK) next_chunk_ *= 2;
    ArenaChunk c = arena_chunk_acquire(want);
    reserved_ += c.size;
    cur_ = c.data.get();
    end_ = cur_ + c.size;
    chunks_.push_back(std::move(c));
    return allocate(size, align);
  }

  void release() noexcept {
    // Newest first: the big chunks are the ones worth keeping when the cache is nearly full.
    while (!chunks_.empty()) {
      arena_chunk_release(std::move(chunks_.back()));
      chunks_.pop_back();
    }
  }

  std::vector<ArenaChunk> chunks_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_chunk_ = FIRST_CHUNK;
  std::size_t reserved_ = 0;
};

}  // namespace varlo::js
