// bench-libs: varlo_resolver varlo_support
// Decoding a large real package.json (date-fns, with an exports map of several hundred
// subpaths, from the test corpus) into the resolver's record, next to the bare JSON reader
// passes over the same text. Without the corpus a generated file of the same shape is used.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/package_exports.h"
#include "varlo/resolver/package_json.h"
#include "varlo/support/json_reader.h"
#include "varlo/support/json_value.h"

namespace {

using namespace varlo::resolver;

// Gives the cache the file system it needs without touching the disk: reads and link lookups fail,
// and no path has an entry. The benchmarks pass the package text in directly.
class NoFileSystem final : public FileSystem {
 public:
  varlo::Result<std::string, SharedIoError> read_text(std::string_view) const override {
    return varlo::unexpected(IoError::from_os(2));
  }
  EntryKind entry_kind(std::string_view) const override { return EntryKind::NONE; }
  varlo::Result<std::string, SharedIoError> link_target(std::string_view) const override {
    return varlo::unexpected(IoError::from_os(22));
  }
};

// Builds 300 subpaths, each with import and require branches that hold types and default. Every
// generated entry ends in a comma, which is valid JSON only because the "./package.json" entry
// follows the last one.
std::string generated_package_json() {
  std::string s = R"({"name": "generated", "type": "module", "main": "./index.cjs", "exports": {)";
  for (int i = 0; i < 300; ++i) {
    std::string n = "mod" + std::to_string(i);
    s += "\"./" + n + "\": {\"import\": {\"types\": \"./" + n + ".d.ts\", \"default\": \"./" + n +
         ".js\"}, \"require\": {\"types\": \"./" + n + ".d.cts\", \"default\": \"./" + n +
         ".cjs\"}},";
  }
  s += R"("./package.json": "./package.json"}, "sideEffects": false})";
  return s;
}

// Chosen once and kept, so the benchmarks in one run work on the same text. Only a failure to open
// the corpus file selects the generated one.
const std::string& package_text() {
  static const std::string text = [] {
    std::ifstream in(std::string(VARLO_SOURCE_DIR) +
                     "/test/corpus/node_modules/date-fns/package.json");
    if (!in) return generated_package_json();
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }();
  return text;
}

void BM_DecodePackageJson(benchmark::State& state) {
  const std::string& text = package_text();
  // The cache outlives the loop, so a path that decoding interns is new to it in the first round
  // only.
  Cache cache(std::make_shared<NoFileSystem>());
  InternedPath path = cache.intern("/p/node_modules/date-fns/package.json");
  for (auto _ : state) {
    auto pkg = PackageJson::decode(text, path, cache);
    if (!pkg) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pkg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodePackageJson);

void BM_JsonSkip(benchmark::State& state) {
  const std::string& text = package_text();
  for (auto _ : state) {
    varlo::support::JsonReader reader(text);
    auto r = reader.skip_value();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonSkip);

void BM_JsonTree(benchmark::State& state) {
  const std::string& text = package_text();
  for (auto _ : state) {
    // The parsed value is destroyed at the end of each iteration, so the time includes freeing it
    // as well as building it.
    auto v = varlo::support::parse_json(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonTree);

// One exact-key exports lookup on the decoded record: the common case of resolution.
void BM_ExportsExactKey(benchmark::State& state) {
  const std::string& text = package_text();
  Cache cache(std::make_shared<NoFileSystem>());
  // Decoded once before the loop, so that only the lookup is timed.
  auto pkg =
      PackageJson::decode(text, cache.intern("/p/node_modules/date-fns/package.json"), cache);
  if (!pkg) {
    state.SkipWithError("decode failed");
    return;
  }
  std::string subpath = "addDays";
  if (auto* map = pkg->exports.as_map(); map && !map->empty()) {
    // Takes a key from the middle of the map, neither the best nor the worst case for a search
    // from one end. The generated text has 301 keys, so the index is 301 / 2 = 150. If the key
    // there is not a Pattern, get_if gives null and "addDays" stays.
    if (auto* p = map->entries()[map->size() / 2].key.get_if<ExportsKey::Pattern>()) {
      subpath = p->text;
    }
  }
  // With import and node active, a generated entry such as mod150 goes through its import branch,
  // passes over types, which is not active, and ends at default, "./mod150.js".
  ActiveConditions active{ExportsCondition::IMPORT | ExportsCondition::NODE, {}};
  for (auto _ : state) {
    auto r = resolve_package_exports(*pkg, subpath, active, cache);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ExportsExactKey);

}  // namespace

BENCHMARK_MAIN();
