/*
 * Checks the encoder and the map builder from single VLQ numbers up to a whole map read by another
 * implementation. Several tests register texts in a SourceRegistry, feed source positions with
 * their generated places to a SourceMapBuilder and compare the exact JSON. The last test sends a
 * map and a list of probes to Node, where source-map-js resolves each probe and the answers are
 * compared as text.
 */
#include <gtest/gtest.h>

#include <string>

#include "printer_node_oracle.h"
#include "varlo/js/source_map.h"
#include "varlo/js/vlq.h"
#include "varlo/support/json_string.h"

namespace varlo::js {
namespace {

TEST(SourceMapVlq, RoundTripsAndMatchesKnownDigits) {
  // A digit carries five bits plus a continuation bit, and the sign is the lowest bit of the first
  // digit. So 16 is shifted to 32: its low five bits are 0 with more to follow ("g"), then comes 1
  // ("B"). The last value needs more than 32 bits once shifted, so it tests the 64-bit arithmetic.
  struct Case {
    std::int64_t value;
    const char* text;
  } cases[] = {{0, "A"},
               {1, "C"},
               {-1, "D"},
               {15, "e"},
               {16, "gB"},
               {-16, "hB"},
               {123456, "gkxH"},
               {2147483647, "+/////D"},
               {-2147483648LL, "hgggggE"}};
  for (const auto& c : cases) {
    std::string out;
    append_vlq(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
    std::size_t i = 0;
    auto back = read_vlq(out, i);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.value);
    // The reader must stop right behind the last digit, because the fields of a mapping follow
    // each other without a separator.
    EXPECT_EQ(i, out.size());
  }
  // No input, a number cut off after a continuation digit, a character outside the alphabet and an
  // endless run of continuation digits must all fail instead of giving a number.
  for (const char* bad : {"", "g", "!", "gggggggg"}) {
    std::size_t i = 0;
    EXPECT_FALSE(read_vlq(bad, i)) << bad;
  }
}

TEST(SourceMapBuilder, EmptyInputGivesEmptySourcesList) {
  SourceRegistry reg;
  // Registering a file does not list it in the map; with no mapping added and no include_source
  // call, sources stays empty.
  ASSERT_TRUE(reg.add("/p/empty.js", SourceNameKind::RealPath, ""));
  SourceMapBuilder b(reg);
  EXPECT_EQ(b.to_json(), R"({"version":3,"sources":[],"names":[],"mappings":""})");
}

TEST(SourceMapBuilder, LeavesOutUnpositionedAndMacroExpansionPairs) {
  SourceRegistry reg;
  auto in = *reg.add("src/a \"q\".js", SourceNameKind::RealPath, "ab\ncd");
  auto mac = *reg.add_macro_expansion("x => x");
  SourceMapBuilder b(reg);
  b.add(in->pos_at(0), 0, 0);
  b.add(0, 0, 3);
  b.add(mac->pos_at(1), 0, 5);
  b.add(in->pos_at(4), 1, 2);
  b.add(in->pos_at(3), 1, 2);  // same generated position: the first one is kept
  b.add(999999, 1, 7);         // outside every source
  SourceMap map = b.build();
  ASSERT_EQ(map.sources.size(), 1u);
  EXPECT_EQ(map.sources[0], "src/a \"q\".js");
  ASSERT_EQ(map.mappings.size(), 2u);
  EXPECT_EQ(map.mappings[1].original_line, 1u);
  EXPECT_EQ(map.mappings[1].original_column, 1u);
  EXPECT_EQ(map.to_json(),
            R"({"version":3,"sources":["src/a \"q\".js"],"names":[],"mappings":"AAAA;EACC"})");
}

TEST(SourceMapBuilder, IncludedSourceIsListedWithoutMappings) {
  SourceRegistry reg;
  auto in = *reg.add("/p/in.js", SourceNameKind::RealPath, "m();");
  auto mac = *reg.add_macro_expansion("() => 1");
  SourceMapBuilder b(reg);
  b.include_source(*in);
  // Neither position lies in a real file, so both pairs are dropped while the included source
  // stays listed.
  b.add(0, 0, 0);
  b.add(mac->base(), 0, 5);
  EXPECT_EQ(b.to_json(), R"({"version":3,"sources":["/p/in.js"],"names":[],"mappings":""})");
}

TEST(SourceMapBuilder, JsonStringsStayValidForAnyFileName) {
  std::string out;
  // The valid two-byte character is copied as it is, but the lone 0xFF comes out as an escaped
  // replacement character, which keeps the output valid UTF-8.
  support::append_json_string(out, std::string("a\\b\n\x01\xC3\xA9\xFF", 8));
  EXPECT_EQ(out, "\"a\\\\b\\n\\u0001\xC3\xA9\\ufffd\"");
}

// source-map-js, an independent reader, maps generated positions back to our originals,
// including UTF-16 columns after astral characters and long single lines.
TEST(SourceMapBuilder, SourceMapJsReadsOriginalPositions) {
  ASSERT_TRUE(testing::has_corpus_package("source-map-js"))
      << "source-map-js missing: run scripts/setup.sh";
  SourceRegistry reg;
  std::string text = "let a = 1;\n\xF0\x9F\x98\x80 + b; \xC3\xA9 + c\r\n";
  std::string long_line;
  // One repeat is 5 bytes of UTF-8 but 3 UTF-16 units: repeat 97 starts at byte 485 of the line
  // and must be reported as column 291.
  for (int i = 0; i < 2000; ++i) long_line += "x\xE6\xBC\xA2;";
  text += long_line;
  auto in = *reg.add("/p/in.js", SourceNameKind::RealPath, text);
  const std::size_t b_off = text.find("b;");
  const std::size_t c_off = text.find("c\r");
  const std::size_t long_off = text.find(long_line);
  SourceMapBuilder builder(reg);
  std::string probes;
  std::string expect;
  // Adds one mapping and records the question for the reader together with the answer it must
  // give. Generated lines count from 0 in the builder and from 1 in source-map-js, hence gl + 1;
  // columns start at 0 in both.
  auto probe = [&](std::size_t offset, std::uint32_t gl, std::uint32_t gc, int line, int col) {
    builder.add(in->pos_at(static_cast<std::uint32_t>(offset)), gl, gc);
    probes += std::to_string(gl + 1) + " " + std::to_string(gc) + "\n";
    expect += std::to_string(line) + ":" + std::to_string(col) + "\n";
  };
  probe(0, 0, 0, 1, 0);
  probe(4, 0, 4, 1, 4);
  probe(b_off, 1, 0, 2, 5);  // the emoji is two UTF-16 units
  probe(c_off, 1, 3, 2, 12);
  for (int i = 0; i < 2000; i += 97) {
    probe(long_off + static_cast<std::size_t>(i) * 5, 2, static_cast<std::uint32_t>(i), 3, i * 3);
  }
  const std::string json = builder.to_json();
  const std::string script = R"(
const fs = require('fs');
const { SourceMapConsumer } = require('source-map-js');
const [json, probes] = fs.readFileSync(process.argv[2], 'utf8').split('\n---\n');
const raw = JSON.parse(json);
if (raw.sourcesContent !== undefined || raw.names.length !== 0) throw new Error('extra fields');
const c = new SourceMapConsumer(raw);
let out = '';
for (const l of probes.trim().split('\n')) {
  const [line, column] = l.split(' ').map(Number);
  const p = c.originalPositionFor({ line, column });
  if (p.source !== '/p/in.js') throw new Error('source ' + p.source);
  out += p.line + ':' + p.column + '\n';
}
process.stdout.write(out);
)";
  auto run = testing::run_node(script, json + "\n---\n" + probes);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, expect);
}

}  // namespace
}  // namespace varlo::js
