#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "varlo/js/arena.h"

namespace varlo::js {
namespace {

// Fills `n` bytes from `arena` with `tag` in pieces of assorted sizes and returns the pieces.
std::vector<std::pair<char*, std::size_t>> fill(Arena& arena, std::size_t n, char tag) {
  std::vector<std::pair<char*, std::size_t>> pieces;
  std::size_t sizes[] = {24, 7, 4096, 100000, 3 << 20, 40};
  for (std::size_t done = 0, i = 0; done < n; ++i) {
    std::size_t s = sizes[i % std::size(sizes)];
    char* p = static_cast<char*>(arena.allocate(s, 8));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    std::memset(p, tag, s);
    pieces.emplace_back(p, s);
    done += s;
  }
  return pieces;
}

bool intact(const std::vector<std::pair<char*, std::size_t>>& pieces, char tag) {
  for (auto [p, s] : pieces)
    for (std::size_t i = 0; i < s; ++i)
      if (p[i] != tag) return false;
  return true;
}

TEST(ArenaChunkReuse, ReusedChunksNeverOverlapLiveArenas) {
  arena_chunk_cache_clear();
  {
    Arena first;
    fill(first, 40u << 20, 'a');
  }
  std::size_t cached = arena_chunk_cache_bytes();
  EXPECT_GT(cached, 0u);
  EXPECT_LE(cached, std::size_t{16} << 20);  // the per-thread bound holds

  // Two live arenas draw from the same cache: each keeps its own bytes.
  Arena a, b;
  auto pa = fill(a, 20u << 20, 'x');
  auto pb = fill(b, 20u << 20, 'y');
  EXPECT_TRUE(intact(pa, 'x'));
  EXPECT_TRUE(intact(pb, 'y'));
  EXPECT_LT(arena_chunk_cache_bytes(), cached);  // taken from the cache, not fresh
}

TEST(ArenaChunkReuse, MovedArenaKeepsItsMemoryAndAssignedArenaReleasesOld) {
  arena_chunk_cache_clear();
  Arena a;
  auto pa = fill(a, 5u << 20, 'm');
  Arena moved(std::move(a));
  EXPECT_TRUE(intact(pa, 'm'));
  EXPECT_EQ(a.bytes_reserved(), 0u);
  a.allocate(16, 8);  // a moved-from arena is usable again

  Arena other;
  auto po = fill(other, 1u << 20, 'o');
  moved = std::move(other);  // the old chunks of `moved` go back to the cache
  EXPECT_TRUE(intact(po, 'o'));
  EXPECT_GT(arena_chunk_cache_bytes(), 0u);
}

TEST(ArenaChunkReuse, EachThreadHasItsOwnCache) {
  arena_chunk_cache_clear();
  std::size_t seen_in_thread = 1;
  std::thread t([&] {
    {
      Arena x;
      fill(x, 8u << 20, 't');
    }
    seen_in_thread = arena_chunk_cache_bytes();
  });
  t.join();
  EXPECT_GT(seen_in_thread, 0u);
  EXPECT_EQ(arena_chunk_cache_bytes(), 0u);
}

// An Arena held by a thread-local object built before the thread's cache is destroyed after it:
// its chunks must be freed then, not parked in a dead cache (LeakSanitizer sees the difference).
TEST(ArenaChunkReuse, ArenaOutlivingTheThreadCacheFreesItsChunks) {
  struct Holder {
    Arena arena;
  };
  std::thread t([] {
    thread_local Holder holder;  // constructed first, so destroyed after the cache
    fill(holder.arena, 6u << 20, 'h');
  });
  t.join();
}

}  // namespace
}  // namespace varlo::js
