// bench-libs: varlo_resolver
// Interning and joining known paths: the hot path of every resolution. The "allocs" counter is
// the number of heap allocations per operation, which must be 0 for hits.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/native_file_system.h"

namespace {

// Counted per thread and only inside the measured calls (the harness allocates too).
thread_local uint64_t allocations = 0;
thread_local bool counting = false;

// Runs f with allocation counting on.
template <class F>
auto counted(F&& f) {
  counting = true;
  auto r = f();
  counting = false;
  return r;
}

}  // namespace

// The replacement pair keeps malloc and free together; GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using varlo::resolver::Cache;
using varlo::resolver::InternedPath;
using varlo::resolver::NativeFileSystem;

std::vector<std::string> sample_paths() {
  std::vector<std::string> paths;
  for (int i = 0; i < 1024; ++i) {
    std::string p = "/home/user/project/node_modules/package-";
    p.append(std::to_string(i % 97)).append("/dist/esm/module-").append(std::to_string(i));
    p.append(".js");
    paths.push_back(std::move(p));
  }
  return paths;
}

void report_allocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                benchmark::Counter::kAvgIterations);
}

void BM_InternHit(benchmark::State& state) {
  Cache cache(std::make_shared<NativeFileSystem>());
  auto paths = sample_paths();
  std::vector<InternedPath> keep;
  for (const auto& p : paths) keep.push_back(cache.intern(p));
  size_t i = 0;
  uint64_t before = allocations;
  for (auto _ : state) {
    InternedPath p = counted([&] { return cache.intern(paths[i++ & 1023]); });
    benchmark::DoNotOptimize(p);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_InternHit)->ThreadRange(1, 8);

void BM_JoinHit(benchmark::State& state) {
  Cache cache(std::make_shared<NativeFileSystem>());
  InternedPath dir = cache.intern("/home/user/project/src/components");
  const char* names[] = {"index.js", "button.tsx", "package.json", "node_modules"};
  for (const char* n : names) (void)dir.join(cache, n);
  size_t i = 0;
  uint64_t before = allocations;
  for (auto _ : state) {
    InternedPath p = counted([&] { return dir.join(cache, names[i++ & 3]); });
    benchmark::DoNotOptimize(p);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_JoinHit);

void BM_JoinTwoAndExtensionHit(benchmark::State& state) {
  Cache cache(std::make_shared<NativeFileSystem>());
  InternedPath dir = cache.intern("/home/user/project/src");
  InternedPath file = dir.join(cache, "util");
  (void)dir.join_two(cache, "node_modules", "react");
  (void)file.append_extension(cache, "tsx");
  (void)file.resolve_relative(cache, "../lib/./x.js");
  uint64_t before = allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(counted([&] { return dir.join_two(cache, "node_modules", "react"); }));
    benchmark::DoNotOptimize(counted([&] { return file.append_extension(cache, "tsx"); }));
    benchmark::DoNotOptimize(
        counted([&] { return file.resolve_relative(cache, "../lib/./x.js"); }));
  }
  report_allocations(state, before);
}
BENCHMARK(BM_JoinTwoAndExtensionHit);

// The path hash alone, on the same paths (about 60 bytes each).
void BM_HashPath(benchmark::State& state) {
  auto paths = sample_paths();
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) sum += varlo::resolver::hash_path(paths[i++ & 1023]);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HashPath);

// Also reports what the cache holds per record (the record, its share of the path bytes).
void BM_InternMiss(benchmark::State& state) {
  auto paths = sample_paths();
  size_t records = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    Cache cache(std::make_shared<NativeFileSystem>());
    for (const auto& p : paths) benchmark::DoNotOptimize(cache.intern(p));
    records = cache.size();
    bytes = cache.bytes_held();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024);
  state.counters["bytes/record"] = static_cast<double>(bytes) / static_cast<double>(records);
}
BENCHMARK(BM_InternMiss);

}  // namespace

BENCHMARK_MAIN();
