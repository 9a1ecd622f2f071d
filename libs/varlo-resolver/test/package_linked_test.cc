// Workspace packages linked into node_modules on a real directory: answers are canonical paths,
// and a linked package counts as local (its `source` entry applies) while an installed copy of
// the same package does not.
#include <gtest/gtest.h>

#include "driver_test_fixture.h"
#include "support/temp_dir.h"
#include "varlo/resolver/native_file_system.h"

namespace varlo::resolver {
namespace {

TEST(PackageLinkedTest, LinkedWorkspacePackageUsesItsSourceEntry) {
  testing::TempDir dir;
  const char* manifest = R"({"name": "ws", "source": "src/index.ts", "main": "dist/index.js"})";
  dir.write("package.json", "{}");
  dir.write("app/x.js", "");
  dir.write("packages/ws/package.json", manifest);
  dir.write("packages/ws/src/index.ts", "");
  dir.write("packages/ws/dist/index.js", "");
  dir.symlink("node_modules/ws", "../packages/ws");
  dir.write("node_modules/installed/package.json", manifest);
  dir.write("node_modules/installed/src/index.ts", "");
  dir.write("node_modules/installed/dist/index.js", "");

  Resolver r = fixture::make_resolver(std::make_shared<NativeFileSystem>(), dir.path(),
                                      fixture::Mode::Bundler);
  fixture::Answer linked = fixture::resolve(r, "ws", dir / "app/x.js");
  EXPECT_EQ(linked.path(), dir / "packages/ws/src/index.ts");
  // The link's own package.json path is what was read and what a change would affect.
  EXPECT_TRUE(linked.has("change:" + (dir / "node_modules/ws/package.json")));
  EXPECT_EQ(fixture::resolve(r, "installed", dir / "app/x.js").path(),
            dir / "node_modules/installed/dist/index.js");
  // Files inside the linked package are reported by their real path too.
  EXPECT_EQ(fixture::resolve(r, "ws/dist/index.js", dir / "app/x.js").path(),
            dir / "packages/ws/dist/index.js");
  // Mode 2 does not use `source`.
  Resolver node =
      fixture::make_resolver(std::make_shared<NativeFileSystem>(), dir.path(), fixture::Mode::Node);
  EXPECT_EQ(fixture::resolve(node, "ws", dir / "app/x.js").path(),
            dir / "packages/ws/dist/index.js");
}

TEST(PackageLinkedTest, LinkCyclesAreErrorsNotHangs) {
  testing::TempDir dir;
  dir.write("app/x.js", "");
  dir.symlink("app/a.js", "b.js");
  dir.symlink("app/b.js", "a.js");
  Resolver r =
      fixture::make_resolver(std::make_shared<NativeFileSystem>(), dir.path(), fixture::Mode::Node);
  fixture::Answer a = fixture::resolve(r, "./a.js", dir / "app/x.js");
  ASSERT_FALSE(a.ok());
  // A link whose target is missing or circular is no file: the candidates are simply absent.
  EXPECT_EQ(a.error_kind(), ResolverError::Kind::FileNotFound);
}

}  // namespace
}  // namespace varlo::resolver
