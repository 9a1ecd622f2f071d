/*
 * Prints real packages and a few special inputs, then checks in Node that identifiers in the
 * printed code map back to the same name in the original. For each file, add_file parses, prints
 * and builds the map, and appends a JSON record with both texts, the map and the probes to a
 * shared Sample. After the last file, run_check passes all records to one Node process, which
 * reads the maps with source-map-js, and fails on a wrong mapping or on too few probes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "printer_node_oracle.h"
#include "varlo/js/parser.h"
#include "varlo/js/printer.h"
#include "varlo/js/source_map.h"
#include "varlo/js/visitor.h"
#include "varlo/support/json_string.h"

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

// Collects every identifier with a position.
class IdentCollector : public Visitor {
 public:
  // Points into the syntax tree without owning it, so the tree must outlive the collector.
  std::vector<const Ident*> idents;
  void visit(Node*& slot) override {
    if (slot->kind == NodeKind::Ident && slot->span.has_position()) {
      idents.push_back(slot->as<Ident>());
    }
    // Runs for identifiers too, so that the walk continues in the base class after a node is
    // recorded.
    Visitor::visit(slot);
  }
};

// Grows over many add_file calls. The json field holds the records separated by commas but without
// the enclosing brackets, which run_check adds; files only decides whether a comma is due, and
// probes guards against a run that checked almost nothing.
struct Sample {
  std::string json;
  std::size_t files = 0;
  std::size_t probes = 0;
};

// Prints `text`, builds its map and adds identifier probes: source-map-js must map the
// generated position of each sampled identifier back to a place in the original where the same
// name is written, and the generated text must hold the name at the generated position.
void add_file(Sample& sample, const std::string& name, const std::string& text, SourceType type) {
  SourceRegistry reg;
  auto file = reg.add(name, SourceNameKind::RealPath, text);
  // A failed ASSERT leaves only this function, so the calling test goes on with its next file.
  ASSERT_TRUE(file);
  AstContext cx;
  CommentStore comments;
  auto program = parse_program(**file, cx, ParseOptions::for_type(type), &comments);
  // Inputs the parser rejects are skipped without a failure and add nothing to the sample.
  if (!program) return;
  auto printed = print_program(**program, reg, &comments);
  ASSERT_TRUE(printed) << name << ": " << printed.error().message;
  SourceMapBuilder builder(reg);
  builder.add_all(printed->mappings);
  // Code without a single mapping must still name its source. The script expects exactly one
  // source when the generated text is not empty, and none when it is.
  if (!printed->code.empty()) builder.include_source(**file);
  const SourceMap map = builder.build();
  // Every generated place of each source position (wrapping parentheses may come first).
  std::unordered_map<Pos, std::vector<MappingPoint>> where;
  for (const MappingPoint& m : printed->mappings) where[m.source_pos].push_back(m);
  IdentCollector collect;
  Node* root = *program;
  collect.visit(root);
  // Spreads the probes over the file: 1000 identifiers give a step of 40 and so 25 probes, while
  // fewer than 50 give a step of 1 and all are tried.
  const std::size_t step = std::max<std::size_t>(1, collect.idents.size() / 25);
  std::string probes;
  for (std::size_t i = 0; i < collect.idents.size(); i += step) {
    const Ident* id = collect.idents[i];
    auto it = where.find(id->span.start);
    if (it == where.end()) continue;
    if (reg.file(0).slice(id->span) != id->name.view()) continue;  // written with escapes
    if (!probes.empty()) probes += ",";
    probes += "[";
    support::append_json_string(probes, id->name.view());
    // Passes on every candidate place, since a position may be shared by an opening parenthesis
    // and the name behind it; the script picks the first one that holds the name.
    for (const MappingPoint& m : it->second) {
      probes +=
          ",[" + std::to_string(m.generated_line) + "," + std::to_string(m.generated_column) + "]";
    }
    probes += "]";
    ++sample.probes;
  }
  if (sample.files++ != 0) sample.json += ",";
  sample.json += "{\"name\":";
  support::append_json_string(sample.json, name);
  sample.json += ",\"original\":";
  support::append_json_string(sample.json, text);
  sample.json += ",\"generated\":";
  support::append_json_string(sample.json, printed->code);
  sample.json += ",\"map\":" + map.to_json() + ",\"probes\":[" + probes + "]}";
}

// The original is split at every JavaScript line terminator, the generated text at line feeds
// only. Names are compared with substr, so columns are UTF-16 units on both sides. At most 30
// failures are printed, but count covers them all.
constexpr const char* CHECK_SCRIPT = R"(
const fs = require('fs');
const { SourceMapConsumer } = require('source-map-js');
const files = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const lines = (t) => t.split(/\r\n|\r|\n|\u2028|\u2029/);
let bad = [], checked = 0;
for (const f of files) {
  if (f.map.sourcesContent !== undefined || f.map.names.length !== 0 ||
      f.map.sources.length !== (f.generated.length ? 1 : 0) ||
      (f.map.sources.length && f.map.sources[0] !== f.name)) {
    bad.push(f.name + ': sources ' + JSON.stringify(f.map.sources));
    continue;
  }
  const c = new SourceMapConsumer(f.map);
  const orig = lines(f.original), gen = f.generated.split('\n');
  for (const [name, ...places] of f.probes) {
    checked++;
    const at = places.find(([line, column]) => gen[line].substr(column, name.length) === name);
    if (!at) {
      bad.push(`${f.name}: no generated place of ${name} holds it: ${JSON.stringify(places)}`);
      continue;
    }
    const p = c.originalPositionFor({ line: at[0] + 1, column: at[1] });
    if (p.line === null || orig[p.line - 1].substr(p.column, name.length) !== name) {
      bad.push(`${f.name}: ${name} at ${at[0] + 1}:${at[1]} maps to ${p.line}:${p.column}`);
    }
  }
}
console.log(JSON.stringify({ checked, bad: bad.slice(0, 30), count: bad.length }));
)";

void run_check(Sample& sample, std::size_t min_probes) {
  ASSERT_TRUE(testing::has_corpus_package("source-map-js"))
      << "source-map-js missing: run scripts/setup.sh";
  auto r = testing::run_node(CHECK_SCRIPT, "[" + sample.json + "]");
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 3000);
  EXPECT_NE(r.out.find("\"count\":0}"), std::string::npos) << r.out.substr(0, 4000);
  // Without this lower bound the test would also pass if parsing failed everywhere and no
  // identifier was ever checked.
  EXPECT_GE(sample.probes, min_probes);
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
// empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SourceMapCorpus, IdentifiersMapBackToTheirOriginalPlace) {
  const fs::path root = testing::corpus_modules();
  ASSERT_TRUE(fs::exists(root / "typescript")) << "corpus missing: run scripts/setup.sh";
  Sample sample;
  std::size_t index = 0;
  for (const char* pkg :
       {"lodash-es", "preact", "rxjs", "zod", "date-fns", "typescript/lib", "@babel/parser",
        "acorn", "tslib", "enhanced-resolve", "test262-parser-tests/pass"}) {
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(
             root / pkg, fs::directory_options::follow_directory_symlink)) {
      if (e.is_regular_file()) paths.push_back(e.path());
    }
    // Directory iteration has no fixed order; sorting makes the choice of every 5th file the same
    // on each machine.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      // Only the last suffix counts, so a declaration file such as "a.d.ts" is parsed as Ts.
      const std::string ext = p.extension().string();
      SourceType type;
      if (ext == ".js" || ext == ".mjs" || ext == ".cjs") {
        type = SourceType::Js;
      } else if (ext == ".ts" || ext == ".mts" || ext == ".cts") {
        type = SourceType::Ts;
      } else if (ext == ".tsx") {
        type = SourceType::Tsx;
      } else {
        // Skipped before index is advanced, so other files do not shift the sampling.
        continue;
      }
      // Every 5th file, and never the multi-megabyte bundles (the node side reads it all).
      if (index++ % 5 != 0 || fs::file_size(p) > 2'000'000) continue;
      add_file(sample, fs::relative(p, root).string(), read_file(p), type);
    }
  }
  run_check(sample, 10000);
}

// Covers characters of two, three and four bytes and a combining accent, in names and in strings
// ahead of names, where byte offsets and UTF-16 columns drift apart. The empty file adds no probes
// and checks the empty sources list.
TEST(SourceMapCorpus, NonAsciiAndEmptyInputs) {
  Sample sample;
  add_file(sample, "/p/wide.js",
           "const \xE6\xBC\xA2 = '\xF0\x9F\x98\x80'; let e\xCC\x81t\xC3\xA9 = \xE6\xBC\xA2 + "
           "'\xF0\x9F\x98\x80\xF0\x9F\x98\x80' + x;\nfunction \xF0\x9D\x92\x9C(a) { return a; }\n",
           SourceType::Js);
  add_file(sample, "/p/empty.js", "", SourceType::Js);
  run_check(sample, 4);
}

}  // namespace
}  // namespace varlo::js
