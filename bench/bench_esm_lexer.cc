// bench-libs: varlo_esm_lexer
// Import-lexer throughput over every .js/.mjs file of the test corpus (test/corpus/node_modules).
// bench/bench_esm_lexer.mjs runs es-module-lexer on the same files and prints the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scan_windows.h"
#include "varlo/esm_lexer/lex_imports.h"
#include "varlo/esm_lexer/specifier_text.h"

namespace {

namespace fs = std::filesystem;
using namespace varlo::esm_lexer;

struct Corpus {
  std::vector<std::string> files;
  std::size_t bytes = 0;
};

// The corpus files this lexer accepts (the few deliberately broken test files are left out;
// the Node script leaves out those es-module-lexer rejects, almost the same set).
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    const fs::path root = fs::path(VARLO_SOURCE_DIR) / "test" / "corpus" / "node_modules";
    std::error_code ec;
    std::vector<fs::path> paths;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      const fs::path& p = it->path();
      if (it->is_regular_file() && (p.extension() == ".js" || p.extension() == ".mjs")) {
        paths.push_back(p);
      }
    }
    std::sort(paths.begin(), paths.end());
    ImportArena arena;
    for (const fs::path& p : paths) {
      std::ifstream in(p, std::ios::binary);
      std::string text(std::istreambuf_iterator<char>(in), {});
      arena.reset();
      if (!lex_imports(text, arena)) continue;
      out.bytes += text.size();
      out.files.push_back(std::move(text));
    }
    if (out.files.empty()) {
      std::fprintf(stderr, "no corpus at %s: run scripts/setup.sh\n", root.c_str());
    }
    return out;
  }();
  return c;
}

// Lexes every corpus file once per iteration with `lex`.
template <class Lex>
void lex_corpus(benchmark::State& state, const Corpus& c, Lex lex) {
  ImportArena arena;
  std::size_t records = 0;
  for (auto _ : state) {
    for (const std::string& f : c.files) {
      arena.reset();
      auto r = lex(f, arena);
      records += r ? r->size() : 0;
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}

void BM_LexCorpus(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.files.empty()) {
    state.SkipWithError("test corpus missing");
    return;
  }
  lex_corpus(state, c,
             [](const std::string& f, ImportArena& arena) { return lex_imports(f, arena); });
  state.counters["files"] = static_cast<double>(c.files.size());
}
BENCHMARK(BM_LexCorpus)->Unit(benchmark::kMillisecond);

// The same on one scan path: 0 byte by byte, 1 SSE2 slow-step bodies, 2 that plus the AVX2 fast
// loop (see ScanPath).
void BM_LexCorpusPath(benchmark::State& state) {
  const Corpus& c = corpus();
  const auto path = static_cast<detail::ScanPath>(state.range(0));
  if (c.files.empty() || !detail::scan_path_available(path)) {
    state.SkipWithError(c.files.empty() ? "test corpus missing" : "path not available here");
    return;
  }
  lex_corpus(state, c, [path](const std::string& f, ImportArena& arena) {
    return detail::lex_imports_on(path, f, arena, {});
  });
}
BENCHMARK(BM_LexCorpusPath)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Lexing plus reading every specifier, as the dependency walk does.
void BM_LexCorpusWithSpecifiers(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.files.empty()) {
    state.SkipWithError("test corpus missing");
    return;
  }
  ImportArena arena;
  std::string scratch;
  std::size_t total = 0;
  for (auto _ : state) {
    for (const std::string& f : c.files) {
      arena.reset();
      auto r = lex_imports(f, arena);
      if (!r) continue;
      for (const LexedImport& rec : *r) total += specifier_text(rec, f, scratch).size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_LexCorpusWithSpecifiers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
