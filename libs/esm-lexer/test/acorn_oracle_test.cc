// Compares the lexer with the syntax trees of acorn (a full JavaScript parser, npm) on every
// .js/.mjs file of the test corpus and of the fixtures folder that acorn parses: static
// specifiers, import() and require() calls (argument start, and range when the argument is a
// plain literal) and import.meta. This checks the `require` rule, which es-module-lexer lacks,
// and the regular-expression and template decisions against a real parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "oracle_support.h"
#include "varlo/esm_lexer/lex_imports.h"

namespace varlo::esm_lexer {
namespace {

using oracle::OracleFile;
using oracle::Ref;

// acorn prints S start end / D start end literal / M start end / R keyword start end literal;
// the end of a non-literal argument is not compared (we stop at the parenthesis).
std::vector<Ref> our_refs(std::string_view source, std::span<const LexedImport> records) {
  std::vector<Ref> refs;
  for (const LexedImport& r : records) {
    switch (r.kind) {
      case ImportKind::Static:
        refs.push_back({'S', r.start, r.end});
        break;
      case ImportKind::Meta:
        refs.push_back({'M', r.start, r.end});
        break;
      case ImportKind::Call:
        if (r.is_bare_require() || r.start == r.end) break;  // no argument to compare
        if (oracle::keyword_at(source, r.statement_start, "import")) {
          refs.push_back({'D', r.start, r.safe ? r.end : 0, r.safe ? 1u : 0u});
        } else {
          refs.push_back({'R', r.statement_start, r.start, r.safe ? r.end : 0, r.safe ? 1u : 0u});
        }
        break;
    }
  }
  return refs;
}

std::vector<Ref> their_refs(const std::vector<Ref>& refs) {
  std::vector<Ref> out = refs;
  for (Ref& r : out) {
    if (r.kind == 'D' && r.c == 0) r.b = 0;
    if (r.kind == 'R' && r.d == 0) r.c = 0;
  }
  return out;
}

// Files on which we differ from acorn on purpose, with the reason.
struct Deliberate {
  const char* path;
  const char* reason;
};

const Deliberate kDeliberate[] = {
    {"test262-parser-tests/pass/9d3d960e32528788.js",
     "`(function () {} / 1)`: without a parser the lexer cannot tell a function expression's "
     "body from a block; a `}` whose brace follows `)` ends a statement, so the `/` after it "
     "starts a regular expression (es-module-lexer decides the same way)"},
};

void compare(const oracle::fs::path& folder, std::size_t minimum_files) {
  ASSERT_TRUE(oracle::fs::is_directory(oracle::corpus_dir()))
      << "the test corpus is missing at " << oracle::corpus_dir()
      << ": run scripts/setup.sh (npm install --prefix test/corpus --ignore-scripts)";
  const std::vector<OracleFile> files = oracle::run_oracle("acorn_oracle.mjs", folder);
  ASSERT_GE(files.size(), minimum_files)
      << "running acorn under node failed or the folder " << folder << " looks incomplete";
  std::size_t parsed = 0;
  std::size_t references = 0;
  std::vector<std::string> unexplained;
  ImportArena arena;
  for (const OracleFile& file : files) {
    if (file.not_utf8 || file.failed) continue;  // only what a real parser accepts
    if (std::any_of(std::begin(kDeliberate), std::end(kDeliberate),
                    [&](const Deliberate& d) { return file.path == d.path; })) {
      continue;
    }
    const auto source = oracle::read_file(folder / file.path);
    ASSERT_TRUE(source) << file.path;
    arena.reset();
    auto result = lex_imports(*source, arena);
    ++parsed;
    if (!result) {
      unexplained.push_back(file.path + ": we fail at " + std::to_string(result.error().offset) +
                            " (" + std::string(describe(result.error().kind)) +
                            ") on a file acorn parses");
      continue;
    }
    std::vector<Ref> ours = our_refs(*source, *result);
    std::vector<Ref> theirs = their_refs(file.refs);
    references += theirs.size();
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    if (ours == theirs) continue;
    unexplained.push_back(file.path + ":" + oracle::describe_difference(ours, theirs, *source));
  }
  std::string report;
  for (std::size_t i = 0; i < unexplained.size() && i < 60; ++i) report += unexplained[i] + "\n";
  EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " files differ:\n" << report;
  std::printf("%s: %zu files parsed by acorn, %zu references\n", folder.c_str(), parsed,
              references);
}

TEST(AcornOracle, SameReferencesOnTheCorpus) {
  compare(oracle::corpus_dir(), 1000);
}

TEST(AcornOracle, SameReferencesOnTheFixtures) {
  compare(oracle::fixtures_dir(), 1);
}

}  // namespace
}  // namespace varlo::esm_lexer
