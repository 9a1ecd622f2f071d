// bench-libs: varlo_resolver
// Warm-cache resolutions of the example project in the bundler configuration: relative files,
// tsconfig.json paths, imports maps, exports conditions, aliases and a linked package. The
// "allocs" counter is the number of heap allocations per resolution; what remains once the
// cache is warm is the call's own invalidation record and its answer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "varlo/resolver/native_file_system.h"
#include "varlo/resolver/resolver.h"

namespace {

thread_local uint64_t allocations = 0;
thread_local bool counting = false;

}  // namespace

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

using namespace varlo::resolver;

Resolver bundler(const std::string& root) {
  Resolver r;
  r.cache = std::make_shared<Cache>(std::make_shared<NativeFileSystem>());
  r.project_root = r.cache->intern(root);
  r.flags = Flags::ALL;
  r.entries = Fields::MAIN | Fields::MODULE | Fields::SOURCE | Fields::BROWSER;
  r.extensions = {"mjs", "js", "jsx", "cjs", "json"};
  return r;
}

void BM_Resolve(benchmark::State& state, const char* specifier) {
  std::string root =
      std::filesystem::canonical(std::string(VARLO_SOURCE_DIR) + "/examples/app").string();
  Resolver r = bundler(root);
  std::string from = root + "/src/index.ts";
  {
    Invalidations warm;
    auto first = resolve_with_options(r, specifier, from, SpecifierType::Esm, warm, {});
    if (!first) state.SkipWithError("the specifier does not resolve");
  }
  uint64_t before = allocations;
  for (auto _ : state) {
    Invalidations inv;
    counting = true;
    auto out = resolve_with_options(r, specifier, from, SpecifierType::Esm, inv, {});
    counting = false;
    benchmark::DoNotOptimize(out);
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_Resolve, relative, "./utils/format");
BENCHMARK_CAPTURE(BM_Resolve, tsconfig_paths, "@/components/button");
BENCHMARK_CAPTURE(BM_Resolve, imports_map, "#utils/math");
BENCHMARK_CAPTURE(BM_Resolve, exports_conditions, "pkg-exports/feature");
BENCHMARK_CAPTURE(BM_Resolve, root_alias, "react");
BENCHMARK_CAPTURE(BM_Resolve, linked_package, "linked-lib");
BENCHMARK_CAPTURE(BM_Resolve, builtin, "node:fs");

}  // namespace

BENCHMARK_MAIN();
