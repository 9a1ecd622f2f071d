// Concurrent first reads of one package.json share a single load; lookups on the shared record
// run from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "package_json_memory_fs.h"
#include "varlo/resolver/package_aliases.h"
#include "varlo/resolver/package_exports.h"
#include "varlo/resolver/package_json.h"

namespace varlo::resolver {
namespace {

// Eight threads intern the same path and load it at once. Equal pointers at the end show that they
// all received one record, and the lookups in between read that record concurrently.
TEST(PackageJsonConcurrency, OneLoadSharedByEveryThread) {
  auto fs = std::make_shared<testing::MemoryFileSystem>();
  fs->add_file("/p/pkg/package.json",
               R"({"name": "pkg", "exports": {"./*": "./dist/*.js", ".": "./index.js"},
                   "alias": {"ui-*": "./ui/$1"}, "sideEffects": ["*.css"]})");
  Cache cache(fs);
  constexpr int kThreads = 8;
  // Each thread writes only its own element, and the main thread reads them after the joins, so
  // the vector needs no lock.
  std::vector<const PackageJsonLoad*> seen(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop changes it. The rest is captured by reference and outlives
    // the threads, which are joined below.
    threads.emplace_back([&, t] {
      InternedPath path = cache.intern("/p/pkg/package.json");
      const PackageJsonLoad* load = load_package_json(path, cache);
      seen[t] = load;
      if (!load || !*load) {
        failures++;
        return;
      }
      const PackageJson& pkg = ***load;
      ActiveConditions active{ExportsCondition::IMPORT, {}};
      for (int i = 0; i < 200; ++i) {
        auto r = resolve_package_exports(pkg, "a" + std::to_string(i % 7), active, cache);
        if (!r || !r->as_path()) failures++;
        auto parsed = parse_specifier("ui-x", SpecifierType::CommonJS, Flags::NONE);
        if (!resolve_aliases(pkg, parsed->specifier, Fields::ALIAS)) failures++;
        if (!has_side_effects(pkg, "/p/pkg/a/b.css")) failures++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

}  // namespace
}  // namespace varlo::resolver
