/*
 * Checks the table of built-in module names and the lookup over it, which accepts a name only when
 * its whole text matches, case included: "fs" is found while "fs/", "fss" and "node:fs" are not.
 */
#include "varlo/resolver/builtin_modules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace varlo::resolver {
namespace {

TEST(BuiltinModules, TableIsSortedAndUnique) {
  EXPECT_TRUE(std::is_sorted(BUILTIN_MODULES.begin(), BUILTIN_MODULES.end()));
  // adjacent_find sees only equal neighbours, so it proves uniqueness only together with the
  // sorted order above.
  EXPECT_EQ(std::adjacent_find(BUILTIN_MODULES.begin(), BUILTIN_MODULES.end()),
            BUILTIN_MODULES.end());
}

TEST(BuiltinModules, ExactWholeTextMatchOnly) {
  struct Case {
    const char* name;
    bool builtin;
  };
  for (auto [name, builtin] :
       {Case{"fs", true}, Case{"fs/promises", true}, Case{"_http_agent", true}, Case{"sys", true},
        Case{"punycode", true}, Case{"stream/consumers", true}, Case{"zlib", true},
        Case{"fs/foo", false}, Case{"Fs", false}, Case{"fs/", false}, Case{"", false},
        Case{"test", false}, Case{"node:fs", false}, Case{"stream/foo", false}, Case{"f", false},
        Case{"fss", false}}) {
    EXPECT_EQ(is_builtin(name), builtin) << name;
  }
}

}  // namespace
}  // namespace varlo::resolver
