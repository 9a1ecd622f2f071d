/*
 * Tests how paths are made canonical by following links in any component and storing the answer
 * with each record. Tests on disk build trees in a temporary directory and mostly take the C
 * library's realpath as the reference. Where entries are missing, realpath fails but
 * canonicalisation still answers, so those results are written out by hand. Other tests use
 * substitute file systems to count link reads and kind queries or to make a link read fail. Cycles
 * have to end in a "Circular symlink" error.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include <memory>
#include <string>

#include "support/counting_file_system.h"
#include "support/temp_dir.h"
#include "varlo/resolver/cache.h"
#include "varlo/resolver/native_file_system.h"
#include "varlo/resolver/resolver_error_js.h"

namespace varlo::resolver {
namespace {

class CanonicalizeOnDisk : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Lives as long as the test and remembers what it learned, so create an entry before asking
  // about its path.
  Cache cache{std::make_shared<NativeFileSystem>()};

  // Turns a failure into text, so that one comparison covers both outcomes and a mismatch prints
  // the error kind.
  std::string canonical(const std::string& path) {
    auto r = cache.intern(path).canonicalize(cache);
    if (!r) return "error: " + std::string(resolver_error_kind_name(r.error().kind()));
    return std::string(r->path());
  }
};

std::string realpath_of(const std::string& path) {
  // With a null buffer realpath allocates the result, which the caller has to free.
  char* p = ::realpath(path.c_str(), nullptr);
  // Differs from the failure text of canonical(), so a comparison fails even when both sides do.
  if (!p) return "realpath failed";
  std::string out(p);
  ::free(p);
  return out;
}

TEST_F(CanonicalizeOnDisk, AgreesWithRealpathOnExistingPaths) {
  const std::string& d = dir.path();
  dir.write("q/file.js", "");
  dir.write("q/r/deep.js", "");
  dir.symlink("p/a", "b");  // relative, dangling at first
  dir.write("p/b", "");
  dir.symlink("p/link", d + "/q");
  dir.symlink("p/rel-up", "../q/r");
  dir.symlink("p/chain1", "chain2");
  // Makes chain1 lead through chain2 to link/file.js, whose first component is a link as well, and
  // so to q/file.js.
  dir.symlink("p/chain2", "link/file.js");
  dir.symlink("p/abs-dots", d + "/q/r/../file.js");
  dir.symlink("p/abs-slash", d + "/q/");
  // A relative target starts at the directory that holds the link, so q/r/back is q, and
  // p/link/r/back/r/deep.js ends at q/r/deep.js.
  dir.symlink("q/r/back", "..");
  for (const char* rel :
       {"p/a", "p/b", "p/link", "p/link/file.js", "p/rel-up", "p/rel-up/deep.js", "p/chain1",
        "p/chain2", "p/abs-dots", "p/abs-slash/file.js", "q/r/back", "q/r/back/file.js",
        "p/link/r/back/r/deep.js", "p/link/r/../file.js", "p"}) {
    EXPECT_EQ(canonical(dir / rel), realpath_of(dir / rel)) << rel;
  }
}

TEST_F(CanonicalizeOnDisk, MissingPathsKeepTheirLastComponents) {
  dir.mkdir("q");
  dir.symlink("p/link", dir / "q");
  // The file does not exist: the link is replaced by its target and the missing name is kept
  // behind it.
  EXPECT_EQ(canonical(dir / "p/link/file.js"), dir / "q/file.js");
  EXPECT_EQ(canonical(dir / "p/link/x/y"), dir / "q/x/y");
  dir.symlink("p/dangling", "/nonexistent-varlo-target");
  // A dangling link is followed too, so the result lies below a target that does not exist.
  EXPECT_EQ(canonical(dir / "p/dangling/x"), "/nonexistent-varlo-target/x");
}

TEST_F(CanonicalizeOnDisk, AbsoluteTargetsAreNormalisedAndKeepTheirTrailingSlash) {
  dir.mkdir("q/s");
  dir.symlink("p/slash", dir / "q/");
  // There is no q/r, yet ".." removes it from the text and leaves q/s.
  dir.symlink("p/dots", dir / "q/r/../s");
  // The slash at the end of the target survives here, where realpath would drop it; for a path
  // below the link it serves as the separator and is not doubled.
  EXPECT_EQ(canonical(dir / "p/slash"), dir / "q/");
  EXPECT_EQ(canonical(dir / "p/slash/f"), dir / "q/f");
  EXPECT_EQ(canonical(dir / "p/dots"), dir / "q/s");
  // The record of a trailing-slash path is a separate one whose links are still followed.
  dir.symlink("p/to-q", dir / "q");
  EXPECT_EQ(canonical(dir / "p/to-q/"), dir / "q/");
}

TEST_F(CanonicalizeOnDisk, RootIsItself) {
  auto r = cache.intern("/").canonicalize(cache);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, cache.intern("/"));
}

TEST_F(CanonicalizeOnDisk, CyclesFailWithCircularSymlink) {
  dir.symlink("x", "y");
  dir.symlink("y", "x");
  dir.symlink("self", "self");
  // The target lies below the link itself, so resolving it needs its parent, which is the link
  // still being resolved.
  dir.symlink("via-dir", "via-dir/child");
  for (const char* rel : {"x", "y", "self", "via-dir", "x/below"}) {
    auto r = cache.intern(dir / rel).canonicalize(cache);
    ASSERT_FALSE(r.has_value()) << rel;
    const auto* io = r.error().get_if<ResolverError::IOError>();
    ASSERT_NE(io, nullptr) << rel;
    EXPECT_EQ(io->error->message(), "Circular symlink");
    EXPECT_EQ(io->error->kind(), IoErrorKind::NotFound);
    // Zero means that no thread is marked as working on the record; the mark must be cleared after
    // a failure as well.
    EXPECT_EQ(cache.intern(dir / rel).canonicalizing_thread(), 0u) << rel;
  }
}

class CanonicalizeInMemory : public ::testing::Test {
 protected:
  std::shared_ptr<testing::CountingFileSystem> fs = std::make_shared<testing::CountingFileSystem>();
  Cache cache{fs};
};

TEST_F(CanonicalizeInMemory, ResultsAndErrorsAreMemoised) {
  fs->add_link("/p/a", "b");
  fs->add_link("/p/b", "c");
  fs->add_file("/p/c");
  fs->add_link("/p/x", "y");
  fs->add_link("/p/y", "x");

  auto a = cache.intern("/p/a").canonicalize(cache);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->path(), "/p/c");
  // One read each for the two links; the plain file at the end needs none.
  EXPECT_EQ(fs->links.load(), 2);
  // Every record on the chain memoised its own answer.
  EXPECT_EQ(cache.intern("/p/b").canonicalize(cache)->path(), "/p/c");
  EXPECT_EQ(cache.intern("/p/a").canonicalize(cache)->path(), "/p/c");
  EXPECT_EQ(fs->links.load(), 2);

  auto first = cache.intern("/p/x").canonicalize(cache);
  ASSERT_FALSE(first.has_value());
  // Taken after the first failure, so both later calls have to be served from stored errors,
  // including the one for "/p/y", which was reached only as part of the cycle.
  int links = fs->links.load();
  int kinds = fs->kinds.load();
  auto again = cache.intern("/p/x").canonicalize(cache);
  auto other = cache.intern("/p/y").canonicalize(cache);
  ASSERT_FALSE(again.has_value());
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(again.error().get_if<ResolverError::IOError>()->error,
            first.error().get_if<ResolverError::IOError>()->error);  // the shared I/O error
  EXPECT_EQ(fs->links.load(), links);
  EXPECT_EQ(fs->kinds.load(), kinds);
}

TEST_F(CanonicalizeInMemory, ParentErrorsPropagate) {
  fs->add_link("/p/x", "y");
  fs->add_link("/p/y", "x");
  // Neither "a" nor "b.js" is a link; the error comes from "x", two levels further up.
  auto below = cache.intern("/p/x/a/b.js").canonicalize(cache);
  ASSERT_FALSE(below.has_value());
  EXPECT_EQ(below.error().kind(), ResolverError::Kind::IOError);
}

// A file system that calls every entry a link whose target cannot be read.
class UnreadableLinks final : public FileSystem {
 public:
  Result<std::string, SharedIoError> read_text(std::string_view) const override {
    return unexpected(IoError::from_os(5));
  }
  EntryKind entry_kind(std::string_view path) const override {
    // Only "/l" is a link and other paths are directories, so "/d/x" below succeeds without a link
    // read.
    return path == "/l" ? EntryKind::SYMLINK : EntryKind::DIRECTORY;
  }
  Result<std::string, SharedIoError> link_target(std::string_view) const override {
    return unexpected(IoError::with_message(IoErrorKind::NotFound, "GenericFailure, boom"));
  }
};

TEST(Canonicalize, FailedLinkReadBecomesIOError) {
  Cache cache(std::make_shared<UnreadableLinks>());
  auto r = cache.intern("/l/x").canonicalize(cache);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().get_if<ResolverError::IOError>()->error->message(), "GenericFailure, boom");
  EXPECT_TRUE(cache.intern("/d/x").canonicalize(cache).has_value());
}

}  // namespace
}  // namespace varlo::resolver

namespace varlo::resolver {
namespace {

// Random trees of directories, files and links (relative, absolute, dangling, cyclic) compared
// with the operating system's realpath: where realpath succeeds the canonical path is the same,
// and where it reports a loop canonicalisation reports "Circular symlink".
TEST(CanonicalizeRandomTrees, AgreesWithRealpath) {
  uint64_t state = 0x2545F4914F6CDD1Dull;
  // An xorshift generator with a fixed start value, so each run draws the same sequence. The state
  // must not be zero, which would stay zero for good, and neither may n; results lie between 0 and
  // n - 1.
  auto next = [&](uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % n;
  };
  // The order matters because names are drawn by index range: 0 to 2 are directories, 3 to 6
  // links, 7 the file, 8 and 9 the dot segments. So next(8) leaves out the dots and next(10)
  // allows everything.
  const char* names[] = {"d0", "d1", "d2", "l0", "l1", "l2", "l3", "f0", "..", "."};
  int compared = 0, loops = 0;
  for (int round = 0; round < 40; ++round) {
    testing::TempDir dir;
    // The empty string stands for the top of the tree, so the paths built from it must not start
    // with a slash.
    std::vector<std::string> dirs = {""};
    for (int i = 0; i < 6; ++i) {
      std::string d = dirs[next(dirs.size())];
      d += (d.empty() ? "" : "/") + std::string(names[next(3)]);
      dir.mkdir(d);
      dirs.push_back(d);
      dir.write(d + "/f0", "");
    }
    for (int i = 0; i < 6; ++i) {
      std::string at = dirs[next(dirs.size())];
      std::string link = (at.empty() ? "" : at + "/") + names[3 + next(4)];
      std::string target;
      // Four shapes of target: through the parent directory, two relative components, absolute, or
      // a link name beside the link itself. The last closes cycles easily, since l0 may point to
      // l0.
      switch (next(4)) {
        case 0:
          target = std::string("../") + names[next(3)];
          break;
        case 1:
          target = std::string(names[next(8)]) + "/" + names[next(8)];
          break;
        case 2:
          target = dir / (dirs[next(dirs.size())] + "/" + names[next(8)]);
          break;
        default:
          target = names[3 + next(4)];
          break;
      }
      struct stat st;
      // lstat looks at the entry itself, so a name taken by a dangling link is skipped too;
      // creating it again would fail.
      if (::lstat((dir / link).c_str(), &st) == 0) continue;
      dir.symlink(link, target);
    }
    // Made once the tree is complete and shared by the queries of the round, so later ones also
    // check answers stored by earlier ones.
    Cache cache(std::make_shared<NativeFileSystem>());
    for (int q = 0; q < 60; ++q) {
      std::string path = dir.path();
      for (uint64_t k = 0, n = 1 + next(4); k < n; ++k) path += std::string("/") + names[next(10)];
      char* real = ::realpath(path.c_str(), nullptr);
      // Saved at once, because the system calls made by canonicalisation may overwrite errno.
      int err = real ? 0 : errno;
      auto ours = cache.intern(path).canonicalize(cache);
      // Any realpath error other than a loop, such as a missing component, is left uncompared,
      // because canonicalisation can still give an answer there.
      if (real) {
        ASSERT_TRUE(ours.has_value()) << path;
        EXPECT_EQ(ours->path(), std::string(real)) << path;
        ::free(real);
        ++compared;
      } else if (err == ELOOP) {
        ASSERT_FALSE(ours.has_value()) << path << " -> " << ours->path();
        EXPECT_EQ(ours.error().get_if<ResolverError::IOError>()->error->message(),
                  "Circular symlink")
            << path;
        ++loops;
      }
    }
  }
  // Keeps the test from passing on nothing: of the 40 * 60 = 2400 queries, enough must reach each
  // of the two comparisons.
  EXPECT_GT(compared, 200);
  EXPECT_GT(loops, 10);
}

}  // namespace
}  // namespace varlo::resolver
