// bench-libs: varlo_js_syntax
// Parser throughput on large real inputs: typescript's bundled compiler (JS, 9 MB), its DOM
// declarations (TS declaration file, 1.9 MB) and every TypeScript source file of the corpus
// (parsed one after another). Reported as bytes per second; bench_js_parse_peers.mjs compares
// these figures with oxc-parser, @swc/core, esbuild and acorn on the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "varlo/js/comments.h"
#include "varlo/js/parser.h"

namespace {

using namespace varlo::js;
namespace fs = std::filesystem;

const fs::path CORPUS = fs::path(VARLO_SOURCE_DIR) / "test/corpus/node_modules";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Input {
  std::vector<std::string> texts;
  ParseOptions options;
  std::size_t bytes = 0;
};

Input single(const char* relative, SourceType type, bool dts) {
  Input in;
  in.texts.push_back(read(CORPUS / relative));
  in.options = ParseOptions::for_type(type);
  in.options.declaration_file = dts;
  in.bytes = in.texts[0].size();
  return in;
}

// Every .ts source (not declaration) file of the corpus, in path order.
Input ts_sources() {
  Input in;
  in.options = ParseOptions::for_type(SourceType::Ts);
  std::vector<fs::path> paths;
  if (fs::is_directory(CORPUS)) {
    for (const auto& e : fs::recursive_directory_iterator(CORPUS)) {
      std::string n = e.path().filename().string();
      if (e.is_regular_file() && n.size() > 3 && n.ends_with(".ts") && !n.ends_with(".d.ts"))
        paths.push_back(e.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    in.texts.push_back(read(p));
    in.bytes += in.texts.back().size();
  }
  return in;
}

void run(benchmark::State& state, const Input& in, bool comments) {
  if (in.bytes == 0) {
    state.SkipWithError("corpus file missing: run scripts/setup.sh");
    return;
  }
  std::size_t arena_bytes = 0;
  for (auto _ : state) {
    arena_bytes = 0;
    for (const std::string& text : in.texts) {
      AstContext cx;
      CommentStore store;
      auto r = parse_program(text, 1, cx, in.options, comments ? &store : nullptr);
      if (!r) {
        state.SkipWithError(r.error().message.c_str());
        return;
      }
      benchmark::DoNotOptimize(r.value());
      arena_bytes += cx.arena.bytes_reserved();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes));
  // Tree memory: arena bytes reserved per source byte.
  state.counters["arena_per_byte"] = static_cast<double>(arena_bytes) / in.bytes;
}

void BM_ParseTypeScriptCompilerJs(benchmark::State& state) {
  static const Input in = single("typescript/lib/typescript.js", SourceType::Js, false);
  run(state, in, true);
}
BENCHMARK(BM_ParseTypeScriptCompilerJs)->Unit(benchmark::kMillisecond);

void BM_ParseTypeScriptCompilerJsNoComments(benchmark::State& state) {
  static const Input in = single("typescript/lib/typescript.js", SourceType::Js, false);
  run(state, in, false);
}
BENCHMARK(BM_ParseTypeScriptCompilerJsNoComments)->Unit(benchmark::kMillisecond);

void BM_ParseLibDomDts(benchmark::State& state) {
  static const Input in = single("typescript/lib/lib.dom.d.ts", SourceType::Ts, true);
  run(state, in, true);
}
BENCHMARK(BM_ParseLibDomDts)->Unit(benchmark::kMillisecond);

void BM_ParseCorpusTsSources(benchmark::State& state) {
  static const Input in = ts_sources();
  run(state, in, true);
}
BENCHMARK(BM_ParseCorpusTsSources)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
