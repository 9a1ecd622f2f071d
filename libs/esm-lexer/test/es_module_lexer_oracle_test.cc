// Compares the lexer with es-module-lexer (npm) on every .js/.mjs file of the test corpus: the
// same static specifiers, dynamic-import ranges and import.meta positions, with every deliberate
// difference named below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "varlo/esm_lexer/lex_imports.h"

namespace varlo::esm_lexer {
namespace {

namespace fs = std::filesystem;

struct Ref {
  char kind;  // S static, D dynamic import(), M import.meta
  std::size_t start;
  std::size_t end;
  std::size_t paren;  // D only
  auto operator<=>(const Ref&) const = default;
};

std::string to_string(const Ref& r) {
  std::string s(1, r.kind);
  s += " " + std::to_string(r.start) + ".." + std::to_string(r.end);
  if (r.kind == 'D') s += " (" + std::to_string(r.paren);
  return s;
}

struct OracleFile {
  std::string path;
  bool not_utf8 = false;
  std::optional<std::size_t> error;
  std::vector<Ref> refs;
};

fs::path corpus_dir() {
  return fs::path(VARLO_SOURCE_DIR) / "test" / "corpus" / "node_modules";
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string run_oracle() {
  const std::string command = "node '" + std::string(VARLO_TEST_DIR) +
                              "/test/es_module_lexer_oracle.mjs' '" + corpus_dir().string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[1 << 16];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

std::vector<OracleFile> parse_oracle(const std::string& text) {
  std::vector<OracleFile> files;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 1) continue;
    std::istringstream fields(line.substr(std::min<std::size_t>(2, line.size())));
    switch (line[0]) {
      case 'F':
        files.push_back({line.substr(2), false, std::nullopt, {}});
        break;
      case 'X':
        files.back().not_utf8 = true;
        break;
      case 'E': {
        std::size_t at = 0;
        fields >> at;
        files.back().error = at;
        break;
      }
      default: {
        Ref r{line[0], 0, 0, 0};
        fields >> r.start >> r.end;
        if (r.kind == 'D') fields >> r.paren;
        files.back().refs.push_back(r);
        break;
      }
    }
  }
  return files;
}

bool starts_with_at(std::string_view source, std::size_t at, std::string_view word) {
  return at <= source.size() && source.substr(at, word.size()) == word;
}

// The references our lexer reports that es-module-lexer also knows about (it has no `require`).
std::vector<Ref> our_refs(std::string_view source, std::span<const LexedImport> records) {
  std::vector<Ref> refs;
  for (const LexedImport& r : records) {
    switch (r.kind) {
      case ImportKind::Static:
        refs.push_back({'S', r.start, r.end, 0});
        break;
      case ImportKind::Meta:
        refs.push_back({'M', r.start, r.end, 0});
        break;
      case ImportKind::Call:
        if (starts_with_at(source, r.statement_start, "import")) {
          refs.push_back({'D', r.start, r.end, r.call_paren});
        }
        break;
    }
  }
  return refs;
}

// A difference we make on purpose: when it applies, and why.
struct Deliberate {
  const char* name;
  const char* reason;
  // Called for a file on which es-module-lexer succeeds and we fail.
  bool (*applies)(std::string_view source, const LexError& ours);
};

const Deliberate kDeliberate[] = {
    {"empty entry in an export clause",
     "`export {a,,b}` is invalid JavaScript; es-module-lexer skips the empty entry, we report a "
     "malformed export statement so the walk does not trust a broken file",
     [](std::string_view source, const LexError& ours) {
       return ours.kind == LexErrorKind::MalformedExport && ours.offset < source.size() &&
              source[ours.offset] == ',';
     }},
};

TEST(EsModuleLexerOracle, SameReferencesOnTheCorpus) {
  ASSERT_TRUE(fs::is_directory(corpus_dir()))
      << "the test corpus is missing at " << corpus_dir()
      << ": run scripts/setup.sh (npm install --prefix test/corpus --ignore-scripts)";
  const std::string output = run_oracle();
  ASSERT_FALSE(output.empty()) << "running es-module-lexer under node produced nothing";
  const std::vector<OracleFile> files = parse_oracle(output);
  ASSERT_GT(files.size(), 1000u) << "the corpus looks incomplete";

  std::size_t compared = 0;
  std::size_t references = 0;
  std::size_t skipped = 0;
  std::vector<std::string> unexplained;
  std::map<std::string, std::size_t> deliberate;
  ImportArena arena;
  for (const OracleFile& file : files) {
    if (file.not_utf8) {
      ++skipped;  // es-module-lexer would lex the replacement text, not these bytes
      continue;
    }
    const auto source = read_file(corpus_dir() / file.path);
    ASSERT_TRUE(source) << file.path;
    arena.reset();
    auto result = lex_imports(*source, arena);
    ++compared;
    if (file.error || !result) {
      if (file.error && !result) continue;  // both give up
      if (!file.error) {
        const Deliberate* known = nullptr;
        for (const Deliberate& d : kDeliberate) {
          if (d.applies(*source, result.error())) known = &d;
        }
        if (known != nullptr) {
          ++deliberate[known->name];
          continue;
        }
      }
      std::string what = file.path + ": ";
      if (file.error) {
        what += "es-module-lexer fails at " + std::to_string(*file.error) + ", we succeed";
      } else {
        what += "we fail at " + std::to_string(result.error().offset) + " (" +
                std::string(describe(result.error().kind)) + "), es-module-lexer succeeds";
      }
      unexplained.push_back(what);
      continue;
    }
    std::vector<Ref> ours = our_refs(*source, *result);
    std::vector<Ref> theirs = file.refs;
    references += theirs.size();
    if (ours == theirs) continue;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    std::vector<Ref> only_ours;
    std::vector<Ref> only_theirs;
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                        std::back_inserter(only_ours));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                        std::back_inserter(only_theirs));
    std::string what = file.path + ":";
    if (only_ours.empty() && only_theirs.empty()) what += " same references in another order";
    for (const Ref& r : only_ours) {
      what += " ours[" + to_string(r) + " " +
              source->substr(r.start, std::min<std::size_t>(r.end - r.start, 40)) + "]";
    }
    for (const Ref& r : only_theirs) {
      what += " theirs[" + to_string(r) + " " +
              source->substr(r.start, std::min<std::size_t>(r.end - r.start, 40)) + "]";
    }
    unexplained.push_back(what);
  }
  std::string report;
  for (std::size_t i = 0; i < unexplained.size() && i < 60; ++i) report += unexplained[i] + "\n";
  EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " files differ:\n" << report;
  std::printf("compared %zu files (%zu skipped), %zu references\n", compared, skipped, references);
  for (const auto& [name, count] : deliberate) {
    std::printf("deliberate difference \"%s\": %zu files\n", name.c_str(), count);
  }
}

}  // namespace
}  // namespace varlo::esm_lexer
