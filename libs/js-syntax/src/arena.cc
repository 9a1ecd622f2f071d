#include "varlo/js/arena.h"

#include <sys/mman.h>

#include <cstdlib>

namespace varlo::js {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
// What one thread keeps between parses: enough for the tree of a large source file, bounded so that
// a pool of workers does not pin much memory after one big file.
constexpr std::size_t CACHE_LIMIT = std::size_t{16} << 20;
constexpr std::size_t CACHE_SLOTS = 16;

// Set once this thread's cache is destroyed at thread exit: an Arena released later (by some
// other thread-local object's destructor) then frees its chunks directly.
thread_local bool cache_gone = false;

struct ChunkCache {
  ArenaChunk chunks[CACHE_SLOTS];
  std::size_t count = 0;
  std::size_t bytes = 0;
  ~ChunkCache() { cache_gone = true; }
};

thread_local ChunkCache cache;

ArenaChunk fresh_chunk(std::size_t size) {
  ArenaChunk c;
  if (size >= HUGE_PAGE) {
    size = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    void* p = std::aligned_alloc(HUGE_PAGE, size);
    if (!p) throw std::bad_alloc();
    madvise(p, size, MADV_HUGEPAGE);  // advice only: failure just means small pages
    c.data.reset(static_cast<char*>(p));
  } else {
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    c.data.reset(static_cast<char*>(p));
  }
  c.size = size;
  return c;
}

}  // namespace

void ArenaChunk::Free::operator()(char* p) const noexcept {
  std::free(p);
}

ArenaChunk arena_chunk_acquire(std::size_t min_size) {
  if (cache_gone) return fresh_chunk(min_size);
  ChunkCache& k = cache;
  // The smallest cached chunk that fits; few entries, so a linear look.
  std::size_t best = k.count;
  for (std::size_t i = 0; i < k.count; ++i)
    if (k.chunks[i].size >= min_size && (best == k.count || k.chunks[i].size < k.chunks[best].size))
      best = i;
  if (best == k.count) return fresh_chunk(min_size);
  ArenaChunk c = std::move(k.chunks[best]);
  k.chunks[best] = std::move(k.chunks[--k.count]);
  k.bytes -= c.size;
  return c;
}

void arena_chunk_release(ArenaChunk chunk) noexcept {
  if (cache_gone) return;  // freed here
  ChunkCache& k = cache;
  if (k.count == CACHE_SLOTS || k.bytes + chunk.size > CACHE_LIMIT) return;  // freed here
  k.bytes += chunk.size;
  k.chunks[k.count++] = std::move(chunk);
}

void arena_chunk_cache_clear() noexcept {
  if (cache_gone) return;
  ChunkCache& k = cache;
  for (std::size_t i = 0; i < k.count; ++i) k.chunks[i] = ArenaChunk{};
  k.count = 0;
  k.bytes = 0;
}

std::size_t arena_chunk_cache_bytes() noexcept {
  return cache_gone ? 0 : cache.bytes;
}

}  // namespace varlo::js
