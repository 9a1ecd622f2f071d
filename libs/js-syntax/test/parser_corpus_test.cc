// Real code: every JavaScript and TypeScript file of the packages installed as test data parses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "varlo/js/parser.h"
#include "varlo/js/printer.h"
#include "varlo/js/source_registry.h"

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

const fs::path ROOT = fs::path(VARLO_SOURCE_DIR) / "test/corpus/node_modules";

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct File {
  fs::path path;
  ParseOptions options;
};

std::vector<File> corpus() {
  std::vector<File> out;
  if (!fs::is_directory(ROOT)) return out;
  for (auto it = fs::recursive_directory_iterator(ROOT); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && it->path().filename() == "test262-parser-tests") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string name = it->path().filename().string();
    File f{it->path(), {}};
    if (ends_with(name, ".d.ts") || ends_with(name, ".d.mts") || ends_with(name, ".d.cts")) {
      f.options = ParseOptions::for_type(SourceType::TS);
      f.options.declaration_file = true;
    } else if (ends_with(name, ".ts") || ends_with(name, ".mts") || ends_with(name, ".cts")) {
      f.options = ParseOptions::for_type(SourceType::TS);
    } else if (ends_with(name, ".tsx")) {
      f.options = ParseOptions::for_type(SourceType::TSX);
    } else if (ends_with(name, ".js") || ends_with(name, ".mjs") || ends_with(name, ".cjs") ||
               ends_with(name, ".jsx")) {
      f.options = ParseOptions::for_type(SourceType::JS);
    } else {
      continue;
    }
    out.push_back(std::move(f));
  }
  std::sort(out.begin(), out.end(), [](const File& a, const File& b) { return a.path < b.path; });
  return out;
}

TEST(RealCode, EveryInstalledSourceFileParses) {
  std::vector<File> files = corpus();
  ASSERT_GT(files.size(), 1000u) << "the test corpus is missing: run scripts/setup.sh";
  std::size_t bytes = 0, ts = 0;
  bool saw_bundled_compiler = false;
  for (const File& f : files) {
    std::ifstream in(f.path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    bytes += text.size();
    if (f.options.typescript) ++ts;
    if (f.path.filename() == "typescript.js") saw_bundled_compiler = true;
    AstContext cx;
    CommentStore comments;
    auto r = parse_program(text, 1, cx, f.options, &comments);
    EXPECT_TRUE(r.has_value()) << fs::relative(f.path, ROOT).string() << ": "
                               << (r ? "" : r.error().message) << " at byte "
                               << (r ? 0 : r.error().span.start - 1);
  }
  EXPECT_TRUE(saw_bundled_compiler);
  std::cout << "real code: " << files.size() << " files (" << ts << " TypeScript), "
            << bytes / (1024 * 1024) << " MiB parsed\n";
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parses and prints `text`; the printed code, or why there is none.
Result<std::string, std::string> print_once(const std::string& text, const ParseOptions& options) {
  SourceRegistry reg;
  auto file = reg.add("input", SourceNameKind::REAL_PATH, text);
  if (!file) return unexpected(std::string("cannot register the text"));
  AstContext cx;
  CommentStore comments;
  auto program = parse_program(**file, cx, options, &comments);
  if (!program) return unexpected(program.error().message);
  auto printed = print_program(**program, reg, &comments);
  if (!printed) return unexpected(printed.error().message);
  return std::move(printed->code);
}

// The printed code of every file parses again with our own parser and prints to itself.
TEST(RealCode, EveryInstalledSourceFilePrintsIdempotently) {
  std::vector<File> files = corpus();
  ASSERT_GT(files.size(), 1000u) << "the test corpus is missing: run scripts/setup.sh";
  std::size_t failures = 0;
  for (const File& f : files) {
    const std::string name = fs::relative(f.path, ROOT).string();
    auto first = print_once(read_text(f.path), f.options);
    if (!first) continue;  // the parse test above reports it
    auto second = print_once(*first, f.options);
    if (!second) {
      ++failures;
      ADD_FAILURE() << name << ": printed code does not parse: " << second.error();
    } else if (*second != *first) {
      ++failures;
      std::size_t at = 0;
      while (at < first->size() && at < second->size() && (*first)[at] == (*second)[at]) ++at;
      const std::size_t from = at > 120 ? at - 120 : 0;
      ADD_FAILURE() << name << ": reprinting changed the text near\n"
                    << first->substr(from, 240) << "\n---\n"
                    << second->substr(from, 240);
    }
    if (failures > 20) break;
  }
}

}  // namespace
}  // namespace varlo::js
