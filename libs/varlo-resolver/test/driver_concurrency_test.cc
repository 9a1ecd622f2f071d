// One resolver shared by several threads: every configuration file is loaded once, through its
// slot, and every thread gets the answers a single thread gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "driver_test_fixture.h"

namespace varlo::resolver {
namespace {

using fixture::make_resolver;
using fixture::MemoryFileSystem;
using fixture::Mode;

std::shared_ptr<MemoryFileSystem> project() {
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->file("/p/package.json",
           R"({"alias": {"react": "preact"}, "imports": {"#u/*": "./src/u/*.js"}})");
  fs->file("/p/tsconfig.json", R"({"extends": "./base.json"})");
  fs->file("/p/base.json", R"({"compilerOptions": {"paths": {"@/*": ["./src/*"]}}})");
  fs->file("/p/node_modules/preact/package.json", R"({"exports": {".": "./dist/preact.js"}})");
  fs->file("/p/node_modules/preact/dist/preact.js");
  fs->file("/p/node_modules/lodash/package.json", R"({"main": "lodash.js"})");
  fs->file("/p/node_modules/lodash/lodash.js");
  // Each number gives three targets: a file found by its extension, an exact imports target and a
  // directory with an index.
  for (int i = 0; i < 16; ++i) {
    std::string n = std::to_string(i);
    fs->file("/p/src/m" + n + ".ts");
    fs->file("/p/src/u/" + n + ".js");
    fs->file("/p/src/d" + n + "/index.tsx");
  }
  return fs;
}

// Five fixed names and 16 times 4 generated ones make 69 specifiers. "./nope" and "missing-pkg"
// are the two that must fail.
std::vector<std::string> specifiers() {
  std::vector<std::string> out = {"react", "lodash", "fs", "./nope", "missing-pkg"};
  for (int i = 0; i < 16; ++i) {
    std::string n = std::to_string(i);
    out.push_back("./m" + n);
    out.push_back("@/m" + n);
    out.push_back("#u/" + n);
    out.push_back("./d" + n);
  }
  return out;
}

// Turns an outcome into text that can be compared across resolvers. Errors are reduced to their
// kind, and a success without a path, such as the one for "fs", becomes "other".
std::string answer(const Resolver& r, const std::string& specifier) {
  fixture::Answer a = fixture::resolve(r, specifier, "/p/src/x.ts");
  if (!a.ok()) return "error " + std::to_string(static_cast<int>(a.error_kind()));
  return a.path().empty() ? "other" : a.path();
}

TEST(DriverConcurrencyTest, ThreadsSharingOneResolverAgreeWithOneThread) {
  auto fs = project();
  Resolver single = make_resolver(fs, "/p", Mode::Bundler);
  std::vector<std::string> specs = specifiers();
  std::vector<std::string> expected;
  for (const std::string& s : specs) expected.push_back(answer(single, s));
  // Without this count, a project in which everything fails would still let the threads agree with
  // the single one.
  ASSERT_EQ(std::count_if(expected.begin(), expected.end(),
                          [](const std::string& e) { return e.starts_with("error"); }),
            2);

  for (int round = 0; round < 4; ++round) {
    // A new resolver brings an empty cache, so in each round the threads meet on the first load
    // again.
    Resolver shared = make_resolver(fs, "/p", Mode::Bundler);
    constexpr int kThreads = 8;
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is copied because the loop goes on changing it. Each thread appends only to its own
      // got[t], and the outer vector already has its full size, so no lock is needed.
      threads.emplace_back([&, t] {
        // Each thread walks the list from its own starting point.
        for (size_t i = 0; i < specs.size(); ++i) {
          // With 69 specifiers, thread 3 starts at 21 and wraps to 0 at i = 48, still visiting
          // each index once.
          size_t k = (i + static_cast<size_t>(t) * 7) % specs.size();
          got[t].push_back(std::to_string(k) + ":" + answer(shared, specs[k]));
        }
      });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      for (const std::string& entry : got[t]) {
        // The index holds only digits, so the first colon ends it: "9:/p/src/m1.ts" is checked
        // against expected[9].
        size_t colon = entry.find(':');
        size_t k = std::stoul(entry.substr(0, colon));
        EXPECT_EQ(entry.substr(colon + 1), expected[k]) << specs[k];
      }
    }
  }
}

}  // namespace
}  // namespace varlo::resolver
