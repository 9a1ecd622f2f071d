// The example project on the real disk in the bundler configuration: imports maps, tsconfig.json
// paths, exports conditions, a root alias and a symbolically linked workspace package.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver_test_fixture.h"
#include "varlo/resolver/native_file_system.h"

namespace varlo::resolver {
namespace {

// The root is made canonical because linked packages are reported by their real path. If the
// source directory were itself reached through a link, the expected texts would otherwise not
// match.
class DriverExampleTest : public ::testing::Test {
 protected:
  DriverExampleTest()
      : root_(std::filesystem::canonical(std::string(VARLO_SOURCE_DIR) + "/examples/app")),
        resolver_(fixture::make_resolver(std::make_shared<NativeFileSystem>(), root_.string(),
                                         fixture::Mode::Bundler)) {}

  fixture::Answer from_index(std::string_view specifier) {
    return fixture::resolve(resolver_, specifier, (root_ / "src/index.ts").string());
  }
  std::string at(std::string_view rel) const { return (root_ / rel).string(); }

  // Must stay declared before resolver_, whose initializer reads it; members are initialized in
  // the order of declaration.
  std::filesystem::path root_;
  Resolver resolver_;
};

TEST_F(DriverExampleTest, EveryImportOfTheEntryFile) {
  EXPECT_EQ(from_index("./utils/format").path(), at("src/utils/format.js"));
  EXPECT_EQ(from_index("#utils/math").path(), at("src/utils/math.js"));
  EXPECT_EQ(from_index("#config").path(), at("src/config.js"));
  fixture::Answer button = from_index("@/components/button");
  EXPECT_EQ(button.path(), at("src/components/button.tsx"));
  // The answer came through a paths entry, so it has to name tsconfig.json as a file whose change
  // makes it stale.
  EXPECT_TRUE(button.has("change:" + at("tsconfig.json")));
  EXPECT_EQ(from_index("pkg-exports/feature").path(),
            at("node_modules/pkg-exports/feature/index.mjs"));
  EXPECT_EQ(from_index("pkg-exports").path(), at("node_modules/pkg-exports/esm/index.mjs"));
  // The workspace package is reached through its link and reported by its real path.
  EXPECT_EQ(from_index("linked-lib").path(), at("packages/linked-lib/lib/index.js"));
  EXPECT_EQ(from_index("react").path(), at("node_modules/preact-lite/compat/index.js"));
  EXPECT_EQ(from_index("./polyfill.js").path(), at("src/polyfill.js"));
  EXPECT_EQ(from_index("./legacy.js").path(), at("src/modern.js"));
  // This answer and the next hold no path, and path() would return only an empty text for them, so
  // the whole resolution is compared.
  EXPECT_EQ(from_index("jquery").result->resolution, Resolution::global("jQuery"));
  EXPECT_EQ(from_index("fs").result->resolution, Resolution::empty());
  fixture::Answer blocked = from_index("pkg-exports/internal/x");
  // Stops the test on a success, because error_kind() may only be read when the result holds an
  // error.
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error_kind(), ResolverError::Kind::PackageJsonError);
}

TEST_F(DriverExampleTest, RequireTakesTheRequireBranches) {
  // The same two specifiers gave .mjs files above with the default Esm type. Only the type of
  // reference differs here, so the .cjs files show that it selects the exports branch.
  auto cjs =
      fixture::resolve(resolver_, "pkg-exports", at("src/index.ts"), SpecifierType::CommonJS);
  EXPECT_EQ(cjs.path(), at("node_modules/pkg-exports/cjs/index.cjs"));
  auto feature = fixture::resolve(resolver_, "pkg-exports/feature", at("src/index.ts"),
                                  SpecifierType::CommonJS);
  EXPECT_EQ(feature.path(), at("node_modules/pkg-exports/feature/index.cjs"));
}

}  // namespace
}  // namespace varlo::resolver
