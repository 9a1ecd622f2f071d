// bench-libs: varlo_dev_dep_resolver varlo_resolver
// The dev-dependency walk without the binding: cold (new caches), warm (kept per-file records,
// walked again) and the kept merged result, on a generated tree of CommonJS modules with a
// package and a computed import.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "varlo/dev_dep/dev_dep_walk.h"
#include "varlo/resolver/native_file_system.h"

namespace {

using namespace varlo;

constexpr int kFiles = 5000;
// The children of file i are files 4i + 1 to 4i + 4, cut off at kFiles, so the modules form one
// tree under m0 and none of them is required by two others. File 1249 still requires 4997, 4998
// and 4999; from file 1250 on, whose first child would be 5001, they have no children.
constexpr int kFanout = 4;

class Tree {
 public:
  Tree() {
    char tmpl[] = "/tmp/varlo-bench-devdeps-XXXXXX";
    // mkdtemp overwrites the X's in place, so tmpl has to be a writable array. canonical then
    // takes links out of the path, for instance where /tmp is itself a link.
    root_ = std::filesystem::canonical(::mkdtemp(tmpl)).string();
    for (int i = 0; i < kFiles; ++i) {
      std::string text = "'use strict';\n";
      for (int k = 1; k <= kFanout; ++k) {
        const int j = i * kFanout + k;
        if (j < kFiles) {
          // File 32 with k = 2 gives j = 130 and requires '../d1/m130'. The specifier leaves out
          // .js, so the resolver has to find the extension.
          text += "require('../d" + std::to_string(j / 100) + "/m" + std::to_string(j) + "');\n";
        }
      }
      if (i % 50 == 0) text += "require('bench-pkg'); require('path');\n";
      write("src/d" + std::to_string(i / 100) + "/m" + std::to_string(i) + ".js", text);
    }
    // Each package file requires the next and p199 is empty, a chain 200 files deep beside the
    // wide, shallow tree in src.
    for (int i = 0; i < 200; ++i) {
      write("node_modules/bench-pkg/lib/p" + std::to_string(i) + ".js",
            i + 1 < 200 ? "require('./p" + std::to_string(i + 1) + ".js');\n" : "");
    }
    write("node_modules/bench-pkg/package.json", R"({"name": "bench-pkg", "main": "lib/p0.js"})");
    for (int i = 0; i < 100; ++i) write("locale/l" + std::to_string(i) + ".js", "");
    write("package.json", "{}");
    write("varlo.config.js",
          "require('./src/d0/m0');\nmodule.exports = (l) => require(`./locale/${l}`);\n");
  }
  ~Tree() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::string& root() const { return root_; }
  std::string config() const { return root_ + "/varlo.config.js"; }

 private:
  void write(const std::string& rel, const std::string& text) {
    const std::filesystem::path p = root_ + "/" + rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  std::string root_;
};

// Written to disk on the first call, shared by the benchmarks below and removed by the static's
// destructor at normal exit.
const Tree& tree() {
  static const Tree t;
  return t;
}

resolver::Resolver base_resolver() {
  resolver::Resolver base;
  base.cache = std::make_shared<resolver::Cache>(std::make_shared<resolver::NativeFileSystem>());
  base.project_root = base.cache->intern(tree().root());
  return base;
}

// Only base.cache and cache carry over from one call to the next, since the walk and its result
// are new each time. The caller therefore decides between cold and warm by how long it keeps those
// two.
size_t walk_once(const resolver::Resolver& base, dev_dep::DevDepCache& cache) {
  dev_dep::DevDepWalk walk(base, cache);
  if (!dev_dep::walk_file(walk, tree().config())) std::abort();
  return walk.result.file_change.size();
}

void BM_DevDepsCold(benchmark::State& state) {
  size_t files = 0;
  for (auto _ : state) {
    const resolver::Resolver base = base_resolver();
    dev_dep::DevDepCache cache;
    files = walk_once(base, cache);
  }
  // files is the count of the last walk, so files times iterations is the total, and kIsRate
  // divides it by the elapsed time.
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files * state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DevDepsCold)->Unit(benchmark::kMillisecond);

void BM_DevDepsWarm(benchmark::State& state) {
  const resolver::Resolver base = base_resolver();
  dev_dep::DevDepCache cache;
  // This walk is outside the timed loop and fills both caches, so the first timed walk is already
  // warm.
  size_t files = walk_once(base, cache);
  for (auto _ : state) files = walk_once(base, cache);
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files * state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DevDepsWarm)->Unit(benchmark::kMillisecond);

// What a repeated getInvalidations call does before converting: find the merged result.
void BM_DevDepsWarmResult(benchmark::State& state) {
  const resolver::Resolver base = base_resolver();
  dev_dep::DevDepCache cache;
  size_t files = 0;
  for (auto _ : state) {
    auto lists = dev_dep::walk_invalidations(base, cache, tree().config());
    if (!lists) std::abort();
    files = (*lists)->file_change.size();
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files * state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DevDepsWarmResult)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
