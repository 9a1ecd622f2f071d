// Compares the lexer with es-module-lexer (npm) on every .js/.mjs file of the test corpus and of
// the fixtures folder: the same static specifiers, dynamic-import ranges and import.meta
// positions, with every deliberate difference named below.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "oracle_support.h"
#include "varlo/esm_lexer/lex_imports.h"

namespace varlo::esm_lexer {
namespace {

using oracle::OracleFile;
using oracle::Ref;

// es-module-lexer prints S start end / D start end paren / M start end.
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
        // es-module-lexer knows nothing of require
        if (oracle::keyword_at(source, r.statement_start, "import")) {
          // Deliberate difference: a computed argument ends at the closing parenthesis for us,
          // while es-module-lexer stops after its last significant byte; compare without the
          // white space in between.
          std::size_t end = r.end;
          if (!r.safe) {
            while (end > r.start &&
                   std::string_view(" \t\r\n").find(source[end - 1]) != std::string_view::npos) {
              --end;
            }
          }
          refs.push_back({'D', r.start, end, r.call_paren});
        }
        break;
    }
  }
  return refs;
}

// A difference we make on purpose: when it applies, and why. `applies` is called for a file on
// which exactly one side fails; `their_error` is es-module-lexer's offset when it fails.
struct Deliberate {
  const char* name;
  const char* reason;
  bool (*applies)(std::string_view source,
                  const Result<std::span<const LexedImport>, LexError>& ours,
                  std::optional<std::size_t> their_error);
};

const Deliberate kDeliberate[] = {
    {"empty entry in an export clause",
     "`export {a,,b}` is invalid JavaScript; es-module-lexer skips the empty entry, we report a "
     "malformed export statement so the walk does not trust a broken file",
     [](std::string_view source, const auto& ours, std::optional<std::size_t>) {
       return !ours && ours.error().kind == LexErrorKind::MalformedExport &&
              ours.error().offset < source.size() && source[ours.error().offset] == ',';
     }},
    {"block at the start of the source",
     "`{}/=/` is a block followed by a regular expression; es-module-lexer takes the `/` for a "
     "division and fails, we treat a brace that opens the source as a block",
     [](std::string_view source, const auto& ours, std::optional<std::size_t> their_error) {
       const std::size_t first = source.find_first_not_of(" \t\r\n");
       return ours && their_error && first != std::string_view::npos && source[first] == '{';
     }},
    {"quoted name in a default-and-named import",
     "`import a, { 'b' as c } from 'd'` is valid JavaScript; es-module-lexer takes 'b' for the "
     "specifier and then fails, we read the whole clause",
     [](std::string_view source, const auto& ours, std::optional<std::size_t> their_error) {
       if (!ours || !their_error) return false;
       const std::string_view before = source.substr(0, std::min(*their_error, source.size()));
       const std::size_t keyword = before.rfind("import");
       if (keyword == std::string_view::npos) return false;
       const std::string_view clause = before.substr(keyword);
       const std::size_t brace = clause.find('{');
       return brace != std::string_view::npos && clause.find('\'', brace) != std::string_view::npos;
     }},
};

void compare(const oracle::fs::path& folder, std::size_t minimum_files) {
  ASSERT_TRUE(oracle::fs::is_directory(oracle::corpus_dir()))
      << "the test corpus is missing at " << oracle::corpus_dir()
      << ": run scripts/setup.sh (npm install --prefix test/corpus --ignore-scripts)";
  const std::vector<OracleFile> files = oracle::run_oracle("es_module_lexer_oracle.mjs", folder);
  ASSERT_GE(files.size(), minimum_files) << "running es-module-lexer under node failed or the "
                                            "folder "
                                         << folder << " looks incomplete";
  std::size_t references = 0;
  std::vector<std::string> unexplained;
  std::map<std::string, std::size_t> deliberate;
  ImportArena arena;
  for (const OracleFile& file : files) {
    if (file.not_utf8) continue;  // es-module-lexer would see replacement characters
    const auto source = oracle::read_file(folder / file.path);
    ASSERT_TRUE(source) << file.path;
    arena.reset();
    auto result = lex_imports(*source, arena);
    if (file.failed || !result) {
      if (file.failed && !result) continue;  // both give up
      std::optional<std::size_t> their_error;
      if (file.failed) their_error = file.error_offset;
      const Deliberate* known = nullptr;
      for (const Deliberate& d : kDeliberate) {
        if (d.applies(*source, result, their_error)) known = &d;
      }
      if (known != nullptr) {
        ++deliberate[known->name];
        continue;
      }
      unexplained.push_back(
          file.path + ": " +
          (file.failed
               ? "es-module-lexer fails at " + std::to_string(file.error_offset) + ", we succeed"
               : "we fail at " + std::to_string(result.error().offset) + " (" +
                     std::string(describe(result.error().kind)) + "), es-module-lexer succeeds"));
      continue;
    }
    const std::vector<Ref> ours = our_refs(*source, *result);
    references += file.refs.size();
    if (ours == file.refs) continue;
    unexplained.push_back(file.path + ":" + oracle::describe_difference(ours, file.refs, *source));
  }
  std::string report;
  for (std::size_t i = 0; i < unexplained.size() && i < 60; ++i) report += unexplained[i] + "\n";
  EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " files differ:\n" << report;
  std::printf("%s: %zu files, %zu references\n", folder.c_str(), files.size(), references);
  for (const auto& [name, count] : deliberate) {
    std::printf("  deliberate difference \"%s\": %zu files\n", name.c_str(), count);
  }
}

TEST(EsModuleLexerOracle, SameReferencesOnTheCorpus) {
  compare(oracle::corpus_dir(), 1000);
}

TEST(EsModuleLexerOracle, SameReferencesOnTheFixtures) {
  compare(oracle::fixtures_dir(), 1);
}

}  // namespace
}  // namespace varlo::esm_lexer
