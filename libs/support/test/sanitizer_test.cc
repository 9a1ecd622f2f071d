// Under the undefined-behaviour sanitizer, undefined behaviour ends the run: a test that hits
// it fails instead of passing with a report nobody reads.
#include <gtest/gtest.h>

#include <climits>

namespace varlo::support {
namespace {

#if defined(VARLO_UNDEFINED_SANITIZER)
int add(int a, int b) {
  return a + b;
}

TEST(UndefinedBehaviourSanitizer, StopsTheProcessOnSignedOverflow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  volatile int big = INT_MAX;
  EXPECT_DEATH(
      {
        volatile int sum = add(big, 1);
        (void)sum;
      },
      "signed integer overflow");
}
#endif

}  // namespace
}  // namespace varlo::support
