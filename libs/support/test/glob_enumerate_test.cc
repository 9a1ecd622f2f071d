/*
 * Runs glob_enumerate over a real directory tree, and checks pattern validation and
 * single-component matching without one. The fixture builds a new temporary tree before each of
 * its tests and deletes it afterwards, with root_ carrying the path between the steps. list() puts
 * root_ in front of a relative pattern and strips it from the results, so expectations read as
 * relative paths. They are compared as whole vectors, so a wrong order or a repeated path fails as
 * well as a missing one.
 */
#include "varlo/support/glob_enumerate.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace varlo::support {
namespace {

class GlobEnumerate : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/varlo-glob-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* f : {"a/b.js", "a/c/d.js", "a/c/e.json", "a/c/deep/f.js", ".hidden/x.js",
                          "locale/en.json", "locale/de/at.json", "x[1].js", "back\\slash.js"}) {
      file(f);
    }
    ASSERT_EQ(::symlink((root_ + "/a/c").c_str(), (root_ + "/a/link").c_str()), 0);
    ASSERT_EQ(::symlink((root_ + "/missing").c_str(), (root_ + "/a/dangling").c_str()), 0);
    ASSERT_EQ(::symlink((root_ + "/a").c_str(), (root_ + "/a/c/up").c_str()), 0);  // a cycle
    file("a/\xff.js");
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  void file(const std::string& rel) {
    std::string path = root_ + "/" + rel;
    // Only the directory part goes through the shell; the file name, with its brackets, backslash
    // or raw byte, goes straight to ofstream.
    std::string dir = path.substr(0, path.rfind('/'));
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::ofstream(path) << "x";
  }

  std::vector<std::string> list(const std::string& pattern) {
    auto r = glob_enumerate(root_ + "/" + pattern);
    EXPECT_TRUE(r) << pattern << ": " << (r ? "" : r.error().to_string());
    std::vector<std::string> out;
    // EXPECT_TRUE does not stop the function, so this return keeps the loop from dereferencing a
    // failed result.
    if (!r) return out;
    for (const auto& p : *r) out.push_back(p.substr(root_.size() + 1));
    return out;
  }

  using V = std::vector<std::string>;
  std::string root_;
};

TEST_F(GlobEnumerate, ComponentsMatchOneLevelEach) {
  EXPECT_EQ(list("a/*.js"), (V{"a/b.js"}));  // the non-UTF-8 name never matches
  EXPECT_EQ(list("a/?.js"), (V{"a/b.js"}));
  EXPECT_EQ(list("a/[ab].js"), (V{"a/b.js"}));
  EXPECT_EQ(list("a/[!b].js"), (V{}));
  EXPECT_EQ(list("a/c/*"), (V{"a/c/d.js", "a/c/deep", "a/c/e.json", "a/c/up"}));
  EXPECT_EQ(list("*/x.js"), (V{".hidden/x.js"}));  // dot names match like others
  EXPECT_EQ(list("a/b.js"), (V{"a/b.js"}));
  EXPECT_EQ(list("a/nope.js"), (V{}));
  EXPECT_EQ(list("a/dangling"), (V{"a/dangling"}));          // a link counts even when dangling
  EXPECT_EQ(list("back\\slash.js"), (V{"back\\slash.js"}));  // backslash is ordinary
  // "[[]" is a class holding just "[", and the "]" after the 1 is then an ordinary character.
  EXPECT_EQ(list("x[[]1].js"), (V{"x[1].js"}));
  EXPECT_EQ(list("a/*/d.js"), (V{"a/c/d.js", "a/link/d.js"}));
  EXPECT_EQ(list("missing/*.js"), (V{}));
}

TEST_F(GlobEnumerate, GlobstarSpansDirectories) {
  EXPECT_EQ(list("locale/**/*.json"), (V{"locale/de/at.json", "locale/en.json"}));
  EXPECT_EQ(list("locale/**"), (V{"locale", "locale/de"}));  // directories only
  // Two globstars can divide the same directories between them in several ways, yet each file is
  // expected once.
  EXPECT_EQ(list("locale/**/**/*.json"), (V{"locale/de/at.json", "locale/en.json"}));
  // The cycle through a/c/up is followed once.
  auto deep = list("a/**/f.js");
  EXPECT_EQ(deep, (V{"a/c/deep/f.js"}));
}

TEST_F(GlobEnumerate, TrailingSlashMeansDirectories) {
  EXPECT_EQ(list("a/c/*/"), (V{"a/c/deep", "a/c/up"}));
}

TEST(GlobEnumeratePattern, InvalidPatterns) {
  // glob_match is more lenient: there "a**b" is a plain star and an unclosed class is literal
  // text.
  for (const char* p : {"/a/***", "/a/b**", "/a/**b/c", "/a/[bc"}) {
    auto r = glob_enumerate(p);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().kind, GlobEnumerateError::Kind::InvalidPattern);
  }
  EXPECT_TRUE(validate_enumeration_pattern("/a/**/b*c/[!x]?/"));
}

TEST(GlobEnumeratePattern, ComponentMatching) {
  EXPECT_TRUE(GlobComponent("*a*a*b").matches("xaaab"));
  EXPECT_FALSE(GlobComponent("*a*a*a*a*b").matches(std::string(5000, 'a')));
  EXPECT_TRUE(GlobComponent("[]x]").matches("]"));
  EXPECT_TRUE(GlobComponent("[a-c]?").matches("b\xC3\xA9"));
  EXPECT_FALSE(GlobComponent("?").matches("ab"));
  EXPECT_FALSE(GlobComponent("a").has_wildcards());
}

// "**" over a directory tree as deep as paths allow, walked on a thread with a small stack: the
// walk below a directory keeps its own stack.
TEST_F(GlobEnumerate, GlobstarWalksDeepTreesWithoutNativeRecursion) {
  std::string rel = "deep";
  // Adds 3000 bytes, which keeps the whole path under Linux's 4096-byte limit.
  for (int i = 0; i < 1500; ++i) rel += "/d";
  file(rel + "/x.js");
  std::vector<std::string> found;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 64 KiB over 1500 levels leaves about 43 bytes a level, too little for a call frame each.
  pthread_attr_setstacksize(&attr, 64 * 1024);
  struct Job {
    std::string pattern;
    std::vector<std::string>* out;
  } job{root_ + "/deep/**/x.js", &found};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* j = static_cast<Job*>(arg);
                  auto r = glob_enumerate(j->pattern);
                  // An error leaves the output empty, so the comparison after the join fails.
                  if (r) *j->out = *r;
                  return nullptr;
                },
                &job),
            0);
  // Both job and found live on this stack frame, so the thread must end before found is read or
  // the test returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(found, (V{root_ + "/" + rel + "/x.js"}));
}

}  // namespace
}  // namespace varlo::support
