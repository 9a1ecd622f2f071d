/*
 * Checks the native file system against real files, links and pipes made in a temporary directory.
 * Each test builds its entries through `dir`, then asks `fs` for kinds, contents or link targets
 * and compares the answers, errors included. The paths with an embedded NUL byte matter because
 * the system's C calls would stop reading the path there. The errno numbers, their messages and
 * the /proc paths are those of Linux.
 */
#include "varlo/resolver/native_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"

namespace varlo::resolver {
namespace {

// GoogleTest constructs a new fixture for every test, so several tests can create `pipe` or
// `file.txt` without meeting each other's entries.
class NativeFileSystemTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  NativeFileSystem fs;
};

TEST_F(NativeFileSystemTest, EntryKinds) {
  dir.write("file.txt", "x");
  dir.mkdir("sub");
  // The link name comes first and the target second. The system reads a relative target from the
  // link's own directory.
  dir.symlink("to-dir", "sub");
  dir.symlink("to-file", dir / "file.txt");
  dir.symlink("dangling", "nowhere");
  dir.symlink("loop", "loop");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  struct C {
    const char* name;
    EntryKind kind;
  };
  // A link reports SYMLINK plus the kind of its final target, so a dangling or circular one is
  // SYMLINK alone. In `to-dir/` the trailing slash makes the system follow the link, which leaves
  // only DIRECTORY.
  for (const C& c :
       {C{"file.txt", EntryKind::FILE}, C{"sub", EntryKind::DIRECTORY},
        C{"to-dir", EntryKind::SYMLINK | EntryKind::DIRECTORY},
        C{"to-file", EntryKind::SYMLINK | EntryKind::FILE}, C{"dangling", EntryKind::SYMLINK},
        C{"loop", EntryKind::SYMLINK}, C{"missing", EntryKind::NONE}, C{"pipe", EntryKind::NONE},
        C{"file.txt/x", EntryKind::NONE}, C{"to-dir/", EntryKind::DIRECTORY}}) {
    EXPECT_EQ(fs.entry_kind(dir / c.name), c.kind) << c.name;
  }
  // Cut at the NUL, this path would name the existing file.txt and answer FILE.
  EXPECT_EQ(fs.entry_kind(std::string(dir / "file.txt") + std::string(1, '\0')), EntryKind::NONE);
}

TEST_F(NativeFileSystemTest, ReadText) {
  dir.write("a.json", "{\"name\": \"\xC3\xA9\"}");
  dir.write("empty", "");
  std::string big(200000, 'z');
  dir.write("big", big);
  EXPECT_EQ(*fs.read_text(dir / "a.json"), "{\"name\": \"\xC3\xA9\"}");
  EXPECT_EQ(*fs.read_text(dir / "empty"), "");
  EXPECT_EQ(*fs.read_text(dir / "big"), big);

  auto missing = fs.read_text(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error()->kind(), IoErrorKind::NotFound);
  EXPECT_EQ(missing.error()->os_errno(), 2);
  EXPECT_EQ(missing.error()->message(), "No such file or directory (os error 2)");

  EXPECT_FALSE(fs.read_text(dir.path()).has_value());  // a directory

  // The byte E9 opens a three-byte sequence in UTF-8, and the text ends right after it, so it
  // cannot be decoded.
  dir.write("latin1", "caf\xE9");
  auto bad = fs.read_text(dir / "latin1");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error()->kind(), IoErrorKind::InvalidData);

  // Cut at the NUL, this would read a.json successfully. The errno of 0 below shows that the error
  // does not carry a system error number.
  auto nul = fs.read_text(std::string(dir / "a.json") + std::string(1, '\0') + "x");
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error()->kind(), IoErrorKind::InvalidInput);
  EXPECT_EQ(nul.error()->os_errno(), 0);
}

// The read is sized from the file's length; every length around the buffer's edges reads back
// whole, and so does a file whose length the system reports as 0 (as /proc files do).
TEST_F(NativeFileSystemTest, ReadTextReadsEveryLengthWhole) {
  for (size_t length : {1, 15, 16, 4095, 4096, 4097, 8191, 8192, 8193, 65537}) {
    std::string text;
    // The letters repeat every 26 bytes, and 4096 leaves a remainder of 14, so a 4096-byte block
    // put in the wrong place changes the text as well.
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    const std::string name = "len-" + std::to_string(length);
    dir.write(name, text);
    auto read = fs.read_text(dir / name);
    ASSERT_TRUE(read.has_value()) << length;
    EXPECT_EQ(*read, text) << length;
  }
  auto status = fs.read_text("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find("Name:"), std::string::npos);
  auto maps = fs.read_text("/proc/self/maps");  // usually longer than one 4096-byte room
  ASSERT_TRUE(maps.has_value());
  EXPECT_FALSE(maps->empty());
  EXPECT_EQ(maps->back(), '\n');
}

// A read stands in for a kind question before a package.json is opened, so it must answer
// "nothing there" exactly where entry_kind does, and never block or run on without end.
TEST_F(NativeFileSystemTest, ReadsOnlyRegularFilesAndTellsAbsenceLikeEntryKind) {
  dir.write("file.txt", "x");
  dir.mkdir("sub");
  dir.symlink("to-file", dir / "file.txt");
  dir.symlink("dangling", "nowhere");
  dir.symlink("loop", "loop");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // no writer: a blocking open would hang
  ASSERT_TRUE(fs.read_answers_absence());

  struct C {
    const char* name;
    bool read;  // the read succeeds
  };
  for (const C& c : {C{"file.txt", true}, C{"to-file", true}, C{"sub", false}, C{"dangling", false},
                     C{"loop", false}, C{"missing", false}, C{"pipe", false},
                     C{"file.txt/x", false}, C{"missing/x", false}}) {
    auto text = fs.read_text(dir / c.name);
    EXPECT_EQ(text.has_value(), c.read) << c.name;
    // The check runs one way: an absence reported by the read rules out FILE, while other errors,
    // as for `sub` or `pipe`, are pinned after the loop.
    const bool file = has_any(fs.entry_kind(dir / c.name), EntryKind::FILE);
    if (text) {
      EXPECT_TRUE(file) << c.name;
      continue;
    }
    const IoErrorKind kind = text.error()->kind();
    // "Not found" from the read means entry_kind finds no file either.
    if (kind == IoErrorKind::NotFound || kind == IoErrorKind::NotADirectory) {
      EXPECT_FALSE(file) << c.name;
    }
  }
  EXPECT_EQ(fs.read_text(dir / "dangling").error()->kind(), IoErrorKind::NotFound);
  EXPECT_EQ(fs.read_text(dir / "sub").error()->kind(), IoErrorKind::IsADirectory);
  EXPECT_EQ(fs.read_text(dir / "pipe").error()->message(), "not a regular file");
  EXPECT_EQ(fs.read_text(dir / "loop").error()->kind(), IoErrorKind::Other);  // ELOOP
}

TEST_F(NativeFileSystemTest, LinkTargetIsReturnedAsStored) {
  dir.symlink("rel", "../x/./y");
  dir.symlink("abs", "/q/r/");
  std::string long_target;
  while (long_target.size() < 700) long_target += "segment-of-a-long-link/";
  dir.symlink("long", long_target);
  // readlink cuts a long target without an error, so a result that exactly fills its buffer looks
  // the same as a cut one.
  std::string exactly256(256, 'a');
  dir.symlink("exact", exactly256);

  EXPECT_EQ(*fs.link_target(dir / "rel"), "../x/./y");
  EXPECT_EQ(*fs.link_target(dir / "abs"), "/q/r/");
  EXPECT_EQ(*fs.link_target(dir / "long"), long_target);
  EXPECT_EQ(*fs.link_target(dir / "exact"), exactly256);

  dir.write("plain", "");
  auto not_link = fs.link_target(dir / "plain");
  ASSERT_FALSE(not_link.has_value());
  // 22 is EINVAL, the answer of readlink for an entry that is not a link.
  EXPECT_EQ(not_link.error()->message(), "Invalid argument (os error 22)");
  EXPECT_FALSE(fs.link_target(std::string("/tmp") + std::string(1, '\0')).has_value());
}

}  // namespace
}  // namespace varlo::resolver
