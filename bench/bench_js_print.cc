// bench-libs: varlo_js_codegen varlo_js_syntax
// Code generator throughput (printing, and printing plus the source map) on the large inputs of
// the parser benchmark: typescript's bundled compiler (JS) and its DOM declarations (TS).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "varlo/js/parser.h"
#include "varlo/js/printer.h"
#include "varlo/js/source_map.h"

namespace {

using namespace varlo::js;

// Keeps together what a parsed program depends on: cx holds the tree that program points into, and
// registry holds the source text. program is not owned separately and is valid only as long as its
// Input.
struct Input {
  SourceRegistry registry;
  AstContext cx;
  CommentStore comments;
  Program* program = nullptr;
  std::size_t bytes = 0;
};

// Returns null if the file is missing or empty, cannot be registered or does not parse. The Input
// is on the heap, so the addresses handed to the parser stay the same when the pointer is
// returned.
std::unique_ptr<Input> load(const std::string& relative, SourceType type) {
  const std::string path = std::string(VARLO_SOURCE_DIR) + "/test/corpus/node_modules/" + relative;
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto input = std::make_unique<Input>();
  // The size has to be taken before text is moved into the registry. A file that cannot be opened
  // gives an empty text, so the zero check below covers it too.
  input->bytes = text.size();
  auto file = input->registry.add(path, SourceNameKind::RealPath, std::move(text));
  if (!file || input->bytes == 0) return nullptr;
  auto program = parse_program(**file, input->cx, ParseOptions::for_type(type), &input->comments);
  if (!program) return nullptr;
  input->program = *program;
  return input;
}

// The first call loads both inputs, whichever is asked for, and a null from a failed load is kept
// as well, so it is not tried again.
const Input* input_for(int which) {
  static const auto js = load("typescript/lib/typescript.js", SourceType::Js);
  static const auto ts = load("typescript/lib/lib.dom.d.ts", SourceType::Ts);
  return which == 0 ? js.get() : ts.get();
}

void BM_Print(benchmark::State& state) {
  const Input* in = input_for(static_cast<int>(state.range(0)));
  if (in == nullptr) {
    state.SkipWithError("input missing or does not parse: run scripts/setup.sh");
    return;
  }
  const CommentStore* comments = &in->comments;
  PrintOptions options;
  // Leaves the cost of recording mappings out of this figure; the source map benchmark uses the
  // default options and reads out->mappings.
  options.record_mappings = false;
  for (auto _ : state) {
    auto out = print_program(*in->program, in->registry, comments, options);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->bytes));
}

void BM_PrintWithSourceMap(benchmark::State& state) {
  const Input* in = input_for(static_cast<int>(state.range(0)));
  if (in == nullptr) {
    state.SkipWithError("input missing or does not parse: run scripts/setup.sh");
    return;
  }
  const CommentStore* comments = &in->comments;
  for (auto _ : state) {
    auto out = print_program(*in->program, in->registry, comments);
    if (!out) {
      state.SkipWithError("print failed");
      return;
    }
    // A new builder for each iteration keeps the mappings of earlier rounds from piling up in the
    // map.
    SourceMapBuilder builder(in->registry);
    builder.add_all(out->mappings);
    std::string map = builder.to_json();
    benchmark::DoNotOptimize(map);
  }
  // Counts source bytes, not bytes of output or map, so the figure can be set against BM_Print on
  // the same input.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->bytes));
}

BENCHMARK(BM_Print)->Arg(0)->Arg(1)->ArgName("ts_input")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintWithSourceMap)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("ts_input")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
