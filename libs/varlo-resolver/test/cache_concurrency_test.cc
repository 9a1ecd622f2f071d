// Interning, once-only slots and canonicalisation used by many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/counting_file_system.h"
#include "varlo/resolver/cache.h"
#include "varlo/resolver/once_slot.h"

namespace varlo::resolver {
namespace {

using namespace std::chrono_literals;

// Runs `body` on `n` threads released together.
template <class F>
void run_together(int n, F body) {
  std::barrier start(n);
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      body(t);
    });
  }
  for (auto& th : threads) th.join();
}

// Fails the test, instead of hanging it, when `f` does not finish in time.
template <class F>
auto within(std::chrono::seconds limit, F f) {
  auto fut = std::async(std::launch::async, std::move(f));
  if (fut.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "threads are waiting on each other";
    std::fflush(nullptr);
    std::abort();
  }
  return fut.get();
}

TEST(CacheConcurrency, ManyThreadsInternTheSameRecords) {
  auto fs = std::make_shared<testing::CountingFileSystem>();
  Cache cache(fs);
  constexpr int THREADS = 8;
  constexpr int PATHS = 2000;
  auto path_of = [](int i) {
    return "/root/d" + std::to_string(i % 37) + "/e" + std::to_string(i % 101) + "/f" +
           std::to_string(i);
  };
  std::vector<std::vector<const PathRecord*>> seen(THREADS, std::vector<const PathRecord*>(PATHS));
  std::vector<std::vector<InternedPath>> keep(THREADS);
  // Strides coprime with PATHS, so that every thread visits every path.
  constexpr int STRIDES[THREADS] = {1, 3, 7, 9, 11, 13, 17, 19};
  run_together(THREADS, [&](int t) {
    // Each thread walks the paths in its own order so that inserts collide.
    for (int k = 0; k < PATHS; ++k) {
      int i = (k * STRIDES[t] + t * 977) % PATHS;
      InternedPath p = cache.intern(path_of(i));
      seen[t][i] = p.record();
      keep[t].push_back(p);
    }
  });
  std::set<std::string> distinct;
  for (int i = 0; i < PATHS; ++i) {
    for (int t = 1; t < THREADS; ++t) ASSERT_EQ(seen[t][i], seen[0][i]) << path_of(i);
    EXPECT_EQ(cache.intern(path_of(i)).record(), seen[0][i]);
    std::string p = path_of(i);
    // The path and all of its ancestors.
    for (size_t slash = p.size(); slash != std::string::npos && slash > 0;
         slash = p.rfind('/', slash - 1)) {
      distinct.insert(p.substr(0, slash));
    }
  }
  distinct.insert("/");
  EXPECT_EQ(cache.size(), distinct.size());  // no record lost, none duplicated
}

// Hits take no lock: readers find the records they know while a writer keeps adding records
// to the same shards, growing their tables.
TEST(CacheConcurrency, HitsDuringGrowthFindTheStoredRecords) {
  auto fs = std::make_shared<testing::CountingFileSystem>();
  Cache cache(fs);
  constexpr int KNOWN = 200;
  std::vector<const PathRecord*> known;
  for (int i = 0; i < KNOWN; ++i) known.push_back(cache.intern("/k/" + std::to_string(i)).record());
  std::atomic<bool> writing{true};
  run_together(5, [&](int t) {
    if (t == 0) {
      for (int i = 0; i < 20000; ++i) cache.intern("/w/" + std::to_string(i));
      writing = false;
      return;
    }
    int rounds = 0;
    while (writing || rounds < 2) {
      for (int i = 0; i < KNOWN; ++i) {
        const InternedPath p = cache.intern("/k/" + std::to_string(i));
        ASSERT_EQ(p.record(), known[i]);
        ASSERT_EQ(p.path(), "/k/" + std::to_string(i));
      }
      ++rounds;
    }
  });
  EXPECT_EQ(cache.size(), 2u + 1 + KNOWN + 20000);  // "/", "/k", "/w" and the leaves
}

TEST(CacheConcurrency, SlotInitialiserRunsOnce) {
  WaitRegistry waits;
  OnceSlot<int> slot;
  std::atomic<int> runs{0};
  std::vector<int> got(8);
  run_together(8, [&](int t) {
    got[t] = *slot.get_or_init(waits, [&] {
      ++runs;
      std::this_thread::sleep_for(5ms);
      return 42;
    });
  });
  EXPECT_EQ(runs.load(), 1);
  for (int v : got) EXPECT_EQ(v, 42);
}

TEST(CacheConcurrency, KindIsAskedOnceUnderContention) {
  auto fs = std::make_shared<testing::CountingFileSystem>();
  fs->add_file("/p/a.js");
  Cache cache(fs);
  run_together(8, [&](int) {
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(cache.intern("/p/a.js").is_file(cache));
  });
  EXPECT_EQ(fs->kinds.load(), 1);
}

TEST(CacheConcurrency, SharedChainCanonicalisesToOneAnswer) {
  auto fs = std::make_shared<testing::CountingFileSystem>();
  for (int i = 0; i < 20; ++i)
    fs->add_link("/p/l" + std::to_string(i), "l" + std::to_string(i + 1));
  fs->add_link("/p/l20", "/q/target");
  fs->add_file("/q/target/x.js");
  Cache cache(fs);
  std::vector<std::string> got(8);
  run_together(8, [&](int t) {
    auto r = cache.intern("/p/l" + std::to_string(t) + "/x.js").canonicalize(cache);
    got[t] = r ? std::string(r->path()) : "error";
  });
  for (const auto& g : got) EXPECT_EQ(g, "/q/target/x.js");
  EXPECT_EQ(fs->links.load(), 21);  // every link read exactly once
}

// Each thread starts on a different member of one cycle of links and, once all of them are
// inside their first link read, carries on into a record another thread is filling.
void cycle_across_threads(int members) {
  auto fs = std::make_shared<testing::CountingFileSystem>();
  for (int i = 0; i < members; ++i) {
    fs->add_link("/c/m" + std::to_string(i), "m" + std::to_string((i + 1) % members));
  }
  std::barrier all_inside(members);
  fs->on_link_target = [&](std::string_view) {
    thread_local bool waited = false;
    if (!waited) {
      waited = true;
      all_inside.arrive_and_wait();
    }
  };
  Cache cache(fs);
  std::vector<std::string> got(members);
  within(20s, [&] {
    run_together(members, [&](int t) {
      auto r = cache.intern("/c/m" + std::to_string(t)).canonicalize(cache);
      const ResolverError::IOError* io = r ? nullptr : r.error().get_if<ResolverError::IOError>();
      got[t] = io ? io->error->message() : "no error";
    });
    return 0;
  });
  for (int t = 0; t < members; ++t) EXPECT_EQ(got[t], "Circular symlink") << t;
  // The stored answer is the same error for everyone afterwards.
  for (int t = 0; t < members; ++t) {
    auto again = cache.intern("/c/m" + std::to_string(t)).canonicalize(cache);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(cache.intern("/c/m" + std::to_string(t)).canonicalizing_thread(), 0u);
  }
}

TEST(CacheConcurrency, CycleCanonicalisedByTwoThreadsDoesNotDeadlock) {
  cycle_across_threads(2);
}

TEST(CacheConcurrency, CycleCanonicalisedByFourThreadsDoesNotDeadlock) {
  cycle_across_threads(4);
}

TEST(CacheConcurrency, RepeatedRacesOnCyclesAlwaysFinish) {
  // Without forced interleaving: many rounds of threads racing on fresh caches.
  for (int round = 0; round < 50; ++round) {
    auto fs = std::make_shared<testing::CountingFileSystem>();
    fs->add_link("/c/a", "b");
    fs->add_link("/c/b", "c");
    fs->add_link("/c/c", "a");
    Cache cache(fs);
    within(20s, [&] {
      run_together(3, [&](int t) {
        const char* start[] = {"/c/a/x", "/c/b", "/c/c/y/z"};
        auto r = cache.intern(start[t]).canonicalize(cache);
        EXPECT_FALSE(r.has_value());
      });
      return 0;
    });
  }
}

}  // namespace
}  // namespace varlo::resolver
