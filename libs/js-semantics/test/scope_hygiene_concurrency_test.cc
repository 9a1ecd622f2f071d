// Per-thread hygiene tables under concurrent transforms.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "scope_test_support.h"
#include "varlo/js/syntax_context.h"

namespace varlo::js {
namespace {

// The same program resolved on many threads at once gives every thread the same contexts as a
// run alone: each thread allocates its marks in its own table.
TEST(HygieneConcurrency, TransformsOnDifferentThreadsDoNotShareMarks) {
  const char* code =
      "import { m } from 'm'; function f(a, b = m) { { let m; m(a); } return () => m(b); }\n"
      "class C { static { var v = m; } x = m; } for (let i of m) { const m = i; m; }";
  std::string alone = scope_test::describe(scope_test::resolve(code, SourceType::Js));
  ASSERT_FALSE(alone.empty());
  constexpr int THREADS = 8;
  std::vector<std::string> results(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        std::string r = scope_test::describe(scope_test::resolve(code, SourceType::Js));
        if (round == 0 || r != alone) results[t] = r;
      }
      EXPECT_EQ(current_hygiene(), nullptr);
    });
  }
  for (auto& th : threads) th.join();
  for (const std::string& r : results) EXPECT_EQ(r, alone);
}

}  // namespace
}  // namespace varlo::js
