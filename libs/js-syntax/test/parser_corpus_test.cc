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

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

// Walks the installed packages, picks parse options for each source file from its name, and parses
// them all, expecting no errors. The walk yields a sorted list of paths with options; the test
// then reads one file at a time and parses it with its own context and comment store. A failure
// names the file, message and byte offset and lets the loop go on, so one run lists every file
// that fails.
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
  // Iterating a missing directory would throw; an empty list lets the size check in the test
  // report it with a hint.
  if (!fs::is_directory(ROOT)) return out;
  for (auto it = fs::recursive_directory_iterator(ROOT); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && it->path().filename() == "test262-parser-tests") {
      // Has to be called before the loop's increment, which is the step that would enter the
      // directory. That package also holds programs that must be rejected.
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string name = it->path().filename().string();
    File f{it->path(), {}};
    // Declaration suffixes are tested first because `x.d.ts` also ends with `.ts` and would
    // otherwise lose its declaration flag.
    if (ends_with(name, ".d.ts") || ends_with(name, ".d.mts") || ends_with(name, ".d.cts")) {
      f.options = ParseOptions::for_type(SourceType::Ts);
      f.options.declaration_file = true;
    } else if (ends_with(name, ".ts") || ends_with(name, ".mts") || ends_with(name, ".cts")) {
      f.options = ParseOptions::for_type(SourceType::Ts);
    } else if (ends_with(name, ".tsx")) {
      f.options = ParseOptions::for_type(SourceType::Tsx);
    } else if (ends_with(name, ".js") || ends_with(name, ".mjs") || ends_with(name, ".cjs") ||
               ends_with(name, ".jsx")) {
      f.options = ParseOptions::for_type(SourceType::Js);
    } else {
      continue;
    }
    out.push_back(std::move(f));
  }
  // Directory order is unspecified, so sorting keeps the order of failures the same between runs.
  std::sort(out.begin(), out.end(), [](const File& a, const File& b) { return a.path < b.path; });
  return out;
}

TEST(RealCode, EveryInstalledSourceFileParses) {
  std::vector<File> files = corpus();
  // Without a lower bound, an empty or partial install would pass with almost nothing parsed.
  ASSERT_GT(files.size(), 1000u) << "the test corpus is missing: run scripts/setup.sh";
  std::size_t bytes = 0, ts = 0;
  bool saw_bundled_compiler = false;
  for (const File& f : files) {
    // Binary mode keeps line endings untouched, so reported offsets match the bytes on disk.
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

}  // namespace
}  // namespace varlo::js
