// The test262 parser tests: every pass and pass-explicit test parses, every fail test is
// rejected except those that later editions of the language made valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "varlo/js/parser.h"

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

// The tests below reach the corpus through this path. Its subdirectories sort the files by
// expected verdict, so a file's directory is what says whether it must parse.
const fs::path ROOT = fs::path(VARLO_SOURCE_DIR) / "test/corpus/node_modules/test262-parser-tests";

// fail/ tests that newer editions accept, with the reason.
const std::map<std::string, std::string> ACCEPTED_BY_LATER_EDITIONS = {
    {"0d5e450f1da8a92a.js", "ES2021: \\9 is a NonOctalDecimalEscapeSequence in sloppy strings"},
    {"748656edbfb2d0bb.js", "ES2021: \\8 is a NonOctalDecimalEscapeSequence in sloppy strings"},
    {"79f882da06f88c9f.js", "ES2021: \\8 is a NonOctalDecimalEscapeSequence in sloppy strings"},
    {"92b6af54adef3624.js", "ES2021: \\9 is a NonOctalDecimalEscapeSequence in sloppy strings"},
    {"647e21f8f157c338.js", "ES2019: U+2028 is allowed in string literals (JSON superset)"},
    {"8af69d8f15295ed2.js", "ES2019: U+2029 is allowed in string literals (JSON superset)"},
    {"98204d734f8c72b3.js", "ES2022: class fields"},
    {"ef81b93cf9bdb4ec.js", "ES2022: class fields"},
    {"e3fbcf63d7e43ead.js",
     "ES2017 Annex B: an initializer in a sloppy for-in var declaration is allowed"},
    {"a8beb1480f385441.js",
     "Annex B: a call as an assignment target in sloppy code fails at run time, not parse time"},
};

// early/ tests that the current language accepts, with the reason.
const std::map<std::string, std::string> EARLY_ACCEPTED = {
    {"0f5f47108da5c34e.js",
     "Annex B: a for-of var may redeclare a simple catch parameter (for-in and for-of alike)"},
    {"12a74c60f52a60de.js", "Annex B: duplicate function declarations in a sloppy block"},
    {"1aff49273f3e3a98.js", "Annex B: duplicate function declarations in a sloppy block"},
    {"be7329119eaa3d47.js", "Annex B: duplicate function declarations in a sloppy block"},
    {"ec31fa5e521c5df4.js", "Annex B: duplicate function declarations in a sloppy block"},
};

// Collects the .js files directly inside one corpus directory, without descending into
// subdirectories. Module tests are included, since the extension of `x.module.js` is also `.js`.
std::vector<fs::path> list(const char* dir) {
  std::vector<fs::path> out;
  fs::path p = ROOT / dir;
  // directory_iterator would throw on a missing directory. An empty list lets each test fail with
  // its own hint about the missing corpus.
  if (!fs::is_directory(p)) return out;
  for (const auto& e : fs::directory_iterator(p))
    if (e.path().extension() == ".js") out.push_back(e.path());
  // The iteration order of a directory is unspecified; sorting makes failures appear in the same
  // order on each run.
  std::sort(out.begin(), out.end());
  return out;
}

// Reads in binary mode so that line terminators reach the parser byte for byte. An empty file
// gives an empty string: the insertion then sets failbit on the stream, but str() is unaffected.
std::string read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Parses as the file name says: `.module.js` as a module, everything else as a script.
Result<Program*, ParseError> parse_file(const fs::path& p, AstContext& cx) {
  ParseOptions o;
  // The goal is fixed by the name and not left at Auto, because a module test without any import
  // or export would not be recognised as a module from its text.
  o.goal = p.filename().string().find(".module.js") != std::string::npos ? ParseGoal::Module
                                                                         : ParseGoal::Script;
  std::string text = read(p);
  // The text must outlive the tree only as long as the check below.
  static thread_local std::string keep;
  // One buffer per thread, overwritten by each call. A caller must be done with one result before
  // it parses the next file, as the loops below are.
  keep = std::move(text);
  return parse_program(keep, 1, cx, o);
}

// Separates a missing corpus from a parser fault. The lower bounds also notice a partly installed
// corpus, which the other tests would accept, as they ask only for a list that is not empty.
TEST(Test262, CorpusIsInstalled) {
  ASSERT_TRUE(fs::is_directory(ROOT / "pass"))
      << "test262-parser-tests is missing: run scripts/setup.sh (npm install in test/corpus)";
  EXPECT_GT(list("pass").size(), 1000u);
  EXPECT_GT(list("fail").size(), 500u);
}

// Both directories hold valid programs, so they share one loop. A directory that is missing adds
// nothing to n, and the check after the loop fails only if both came up empty.
TEST(Test262, PassTestsParse) {
  std::size_t n = 0;
  for (const char* dir : {"pass", "pass-explicit"}) {
    for (const fs::path& p : list(dir)) {
      AstContext cx;
      auto r = parse_file(p, cx);
      // error() may be read only on a failed result, hence the test of r before the message is
      // chosen.
      EXPECT_TRUE(r.has_value()) << dir << "/" << p.filename().string() << ": "
                                 << (r ? "" : r.error().message);
      ++n;
    }
  }
  // Without this an absent corpus would pass, because the loop would make no check at all.
  ASSERT_GT(n, 0u) << "test262-parser-tests is missing";
  std::cout << "test262 pass + pass-explicit: " << n << " files parsed\n";
}

// Each file either must be rejected or is named in ACCEPTED_BY_LATER_EDITIONS and must parse.
TEST(Test262, FailTestsAreRejected) {
  std::size_t rejected = 0, excepted = 0;
  std::vector<fs::path> files = list("fail");
  ASSERT_FALSE(files.empty()) << "test262-parser-tests is missing";
  for (const fs::path& p : files) {
    AstContext cx;
    auto r = parse_file(p, cx);
    auto ex = ACCEPTED_BY_LATER_EDITIONS.find(p.filename().string());
    if (ex != ACCEPTED_BY_LATER_EDITIONS.end()) {
      // Listed files are checked the other way round and not skipped, so a parser that starts to
      // reject one of them is noticed and the list cannot go stale unseen.
      EXPECT_TRUE(r.has_value()) << p.filename().string() << " (" << ex->second
                                 << ") should parse: " << (r ? "" : r.error().message);
      ++excepted;
      continue;
    }
    EXPECT_FALSE(r.has_value()) << "fail/" << p.filename().string() << " was accepted:\n"
                                << read(p);
    if (!r) ++rejected;
  }
  // Excepted files are taken out of the total. With 1000 files and 10 exceptions, full agreement
  // prints 990 of 990.
  std::cout << "test262 fail: " << rejected << " of " << files.size() - excepted << " rejected, "
            << excepted << " accepted as later editions allow\n";
}

// Works like the fail test but with EARLY_ACCEPTED. The errors here are static rules on top of the
// grammar, such as clashing declarations, so a parser that only followed the grammar would accept
// these files.
TEST(Test262, EarlyErrorsAreRejected) {
  std::vector<fs::path> files = list("early");
  ASSERT_FALSE(files.empty()) << "test262-parser-tests is missing";
  std::size_t rejected = 0, excepted = 0;
  for (const fs::path& p : files) {
    AstContext cx;
    auto r = parse_file(p, cx);
    auto ex = EARLY_ACCEPTED.find(p.filename().string());
    // An entry matches by bare file name, so it has to be spelled with its extension, and an entry
    // whose file is absent is simply never looked up.
    if (ex != EARLY_ACCEPTED.end()) {
      EXPECT_TRUE(r.has_value()) << p.filename().string() << " (" << ex->second
                                 << ") should parse: " << (r ? "" : r.error().message);
      ++excepted;
      continue;
    }
    EXPECT_FALSE(r.has_value()) << "early/" << p.filename().string() << " was accepted:\n"
                                << read(p);
    if (!r) ++rejected;
  }
  std::cout << "test262 early: " << rejected << " of " << files.size() - excepted << " rejected, "
            << excepted << " accepted as the current language allows\n";
}

}  // namespace
}  // namespace varlo::js
