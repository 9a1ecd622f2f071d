/*
 * Checks that a DiagnosticList drained with take_all while eight threads emit into it yields 8 *
 * 500 = 4000 diagnostics in total and ends empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "varlo/js/diagnostics.h"

namespace varlo::js {
namespace {

TEST(DiagnosticListConcurrency, EmitsFromManyThreadsLoseNothing) {
  DiagnosticList list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&list, t] {
      for (int i = 0; i < 500; ++i) {
        list.emit(Diagnostic::error(std::to_string(t) + ":" + std::to_string(i), Span{}));
      }
    });
  }
  std::size_t drained = 0;
  while (drained < 1000) drained += list.take_all().size();  // drain while others emit
  for (auto& th : threads) th.join();
  // With the emitters joined nothing can arrive later, so this last take_all completes the count.
  drained += list.take_all().size();
  EXPECT_EQ(drained, 4000u);
  EXPECT_EQ(list.size(), 0u);
}

}  // namespace
}  // namespace varlo::js
