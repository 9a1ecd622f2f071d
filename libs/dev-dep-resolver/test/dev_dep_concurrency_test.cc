#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "varlo/dev_dep/dev_dep_walk.h"
#include "walk_fixture.h"

namespace varlo::dev_dep::testing {
namespace {

// Walks on several threads share one path cache and one record cache; each gets the whole
// result, and the stored records are the same for all.
class DevDepConcurrency : public WalkTest {};

TEST_F(DevDepConcurrency, WalksSharingTheCachesAgree) {
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i) {
    std::string text;
    for (int j : {2 * i + 1, 2 * i + 2}) {
      if (j < kFiles) text += "require('./m" + std::to_string(j) + ".js');\n";
    }
    if (i % 20 == 0) text += "require('pkg'); import('./locale/' + name);\n";
    write("m" + std::to_string(i) + ".js", text);
  }
  write("node_modules/pkg/package.json", R"({"main": "main.js"})");
  write("node_modules/pkg/main.js", "");
  write("locale/en.js", "require('../m1.js');\n");

  const Outcome expected = walk("m0.js");
  ASSERT_TRUE(expected.ok);
  for (int round = 0; round < 2; ++round) {
    fresh_resolver();
    std::vector<Outcome> outcomes(6);
    std::vector<std::thread> threads;
    for (auto& out : outcomes) {
      threads.emplace_back([&] { out = walk("m0.js"); });
    }
    for (auto& t : threads) t.join();
    for (const auto& out : outcomes) {
      ASSERT_TRUE(out.ok);
      EXPECT_EQ(out.change, expected.change);
      EXPECT_EQ(out.create, expected.create);
    }
    // Warm walks on many threads at once read the stored records only.
    const size_t reads = fs_->total_reads();
    threads.clear();
    for (auto& out : outcomes) {
      threads.emplace_back([&] { out = walk("m0.js"); });
    }
    for (auto& t : threads) t.join();
    for (const auto& out : outcomes) EXPECT_EQ(out.change, expected.change);
    EXPECT_EQ(fs_->total_reads(), reads);
  }
}

}  // namespace
}  // namespace varlo::dev_dep::testing
