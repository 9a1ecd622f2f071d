/*
 * Exercises the path cache on a single thread: interning, the lexical facts kept with a record,
 * path building, memoised kind queries and the once-only slots. The fixture gives each test a new
 * cache over a file system that counts its calls, so a repeated query shows up as a changed
 * counter. Path tests compare a result with the record that interning the same text gives, because
 * equal bytes must lead to one record. The last tests drive initialisers into re-entry and
 * unwinding, where a slot must neither wait for its own thread nor stay occupied.
 */
#include "varlo/resolver/cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "support/counting_file_system.h"
#include "varlo/resolver/native_file_system.h"
#include "varlo/resolver/once_slot.h"

namespace varlo::resolver {
namespace {

class CacheTest : public ::testing::Test {
 protected:
  // Declared before the cache because members are initialised in order and the cache's initialiser
  // reads this pointer.
  std::shared_ptr<testing::CountingFileSystem> fs = std::make_shared<testing::CountingFileSystem>();
  Cache cache{fs};

  std::string text(const InternedPath& p) { return std::string(p.path()); }
};

TEST_F(CacheTest, SameBytesGiveTheSameRecord) {
  InternedPath a = cache.intern("/p/src/a.js");
  // Built at run time, so the match has to come from the bytes and not from a shared literal.
  InternedPath b = cache.intern(std::string("/p/src/") + "a.js");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.record(), b.record());
  EXPECT_EQ(a.hash(), hash_path("/p/src/a.js"));
  // No normalisation: a trailing slash or a dot segment is another path.
  EXPECT_FALSE(cache.intern("/p/src") == cache.intern("/p/src/"));
  EXPECT_FALSE(cache.intern("/p/src") == cache.intern("/p/./src"));
}

TEST_F(CacheTest, AncestorsAreInternedFirst) {
  InternedPath leaf = cache.intern("/a/b/c");
  EXPECT_EQ(cache.size(), 4u);  // /, /a, /a/b, /a/b/c
  const InternedPath* p = leaf.parent();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, cache.intern("/a/b"));
  EXPECT_EQ(*p->parent(), cache.intern("/a"));
  EXPECT_EQ(*p->parent()->parent(), cache.intern("/"));
  EXPECT_EQ(p->parent()->parent()->parent(), nullptr);
  // Walking up and interning the ancestors again adds nothing, as interning the leaf had already
  // stored all four records.
  EXPECT_EQ(cache.size(), 4u);
}

// Parents come from the text alone. Trailing slashes and "." segments after the first component
// are skipped: "/a/b/." loses its dot, then "b", and gives "/a". A leading "." counts as a
// component, so "./a" has the parent ".", and ".." always counts, so "/a/.." has the parent "/a".
TEST_F(CacheTest, LexicalParents) {
  struct C {
    const char* path;
    // Empty means that there is no parent record; "" is a real parent, the record with empty text,
    // as for "a".
    std::optional<const char*> parent;
  };
  for (const C& c :
       {C{"/", {}}, C{"", {}}, C{"/a", "/"}, C{"a", ""}, C{"a/b/", "a"}, C{"/a/b/", "/a"},
        C{"./a", "."}, C{".", ""}, C{"..", ""}, C{"/a//b", "/a"}, C{"/a/./b", "/a"},
        C{"/a/b/.", "/a"}, C{"/a/..", "/a"}, C{"//", {}}, C{"/.", {}}}) {
    InternedPath p = cache.intern(c.path);
    if (!c.parent) {
      EXPECT_EQ(p.parent(), nullptr) << c.path;
    } else {
      ASSERT_NE(p.parent(), nullptr) << c.path;
      EXPECT_EQ(text(*p.parent()), *c.parent) << c.path;
    }
  }
}

TEST_F(CacheTest, NodeModulesFlags) {
  struct C {
    const char* path;
    // The first flag looks at the last component only, ignoring a trailing slash; the second also
    // holds for everything below such a directory. The component must match whole and in case.
    bool is, in;
  };
  for (const C& c :
       {C{"/p/node_modules", true, true}, C{"/p/node_modules/", true, true},
        C{"/p/node_modules/x", false, true}, C{"/p/node_modules/@s/x/lib", false, true},
        C{"/p/node_modules_x", false, false}, C{"/p/Node_Modules", false, false},
        C{"/p/x/node_modules", true, true}, C{"node_modules", true, true}, C{"/p", false, false}}) {
    InternedPath p = cache.intern(c.path);
    EXPECT_EQ(p.is_node_modules(), c.is) << c.path;
    EXPECT_EQ(p.in_node_modules(), c.in) << c.path;
  }
}

// An absolute segment replaces the base, and an empty one adds just the separator. A slash is
// inserted only when the base is non-empty and does not end with one already. Dot segments stay as
// written, unlike in resolve_relative.
TEST_F(CacheTest, JoinFollowsTheSegmentRule) {
  struct C {
    const char* base;
    const char* segment;
    const char* out;
  };
  for (const C& c : {C{"/", "a", "/a"}, C{"/p", "a", "/p/a"}, C{"/p/", "a", "/p/a"},
                     C{"/p", "/x", "/x"}, C{"", "a", "a"}, C{"/p", "", "/p/"},
                     C{"/p", "a/b", "/p/a/b"}, C{"/p", "../x", "/p/../x"}}) {
    EXPECT_EQ(text(cache.intern(c.base).join(cache, c.segment)), c.out)
        << c.base << " + " << c.segment;
  }
  EXPECT_EQ(text(cache.intern("/p").join_two(cache, "node_modules", "@s/x")),
            "/p/node_modules/@s/x");
  // The rule for absolute segments holds for the second segment too, so both the base and "a" are
  // dropped.
  EXPECT_EQ(text(cache.intern("/p").join_two(cache, "a", "/abs")), "/abs");
  EXPECT_EQ(cache.intern("/p").join(cache, "a"), cache.intern("/p/a"));
}

// The dot and the extension go after the last byte, whatever it is: an existing extension stays,
// and "/p/" becomes "/p/.js".
TEST_F(CacheTest, AppendExtensionIsPlainAppending) {
  EXPECT_EQ(text(cache.intern("a").append_extension(cache, "js")), "a.js");
  EXPECT_EQ(text(cache.intern("/p/a.js").append_extension(cache, "mjs")), "/p/a.js.mjs");
  EXPECT_EQ(text(cache.intern("/p/").append_extension(cache, "js")), "/p/.js");
}

// The result starts from the parent of the record and is normalised on the way: "." and empty
// segments vanish, and ".." removes one component but stops at the root. For "../../../../x" the
// start is "/p/pkg", two steps reach "/", the other two change nothing, and the result is "/x".
TEST_F(CacheTest, ResolveRelativeAgainstTheContainingDirectory) {
  InternedPath pkg = cache.intern("/p/pkg/package.json");
  struct C {
    const char* relative;
    const char* out;
  };
  for (const C& c : {C{"./lib/../main.js", "/p/pkg/main.js"}, C{"../../../../x", "/x"},
                     C{"", "/p/pkg"}, C{".", "/p/pkg"}, C{"a//b/./c", "/p/pkg/a/b/c"},
                     C{"..", "/p"}, C{"dist/", "/p/pkg/dist"}, C{"/abs/./x/../y", "/abs/y"}}) {
    EXPECT_EQ(text(pkg.resolve_relative(cache, c.relative)), c.out) << c.relative;
  }
  // Without a parent the buffer starts empty.
  EXPECT_EQ(text(cache.intern("/").resolve_relative(cache, "a/b")), "a/b");
  // The parent of "x" is the empty path, so ".." has nothing to remove and is dropped instead of
  // being kept in front.
  EXPECT_EQ(text(cache.intern("x").resolve_relative(cache, "../y")), "y");
}

TEST_F(CacheTest, KindIsAskedOnce) {
  fs->add_file("/p/a.js");
  fs->add_link("/p/l", "a.js");
  InternedPath a = cache.intern("/p/a.js");
  EXPECT_TRUE(a.is_file(cache));
  EXPECT_FALSE(a.is_dir(cache));
  EXPECT_EQ(a.kind(cache), EntryKind::FILE);
  // The three questions above share one stored answer, so they cost a single call.
  EXPECT_EQ(fs->kinds.load(), 1);
  // The kind of a link carries the link flag together with the kind of what it points to.
  EXPECT_EQ(cache.intern("/p/l").kind(cache), EntryKind::SYMLINK | EntryKind::FILE);
  EXPECT_TRUE(cache.intern("/p").is_dir(cache));
  EXPECT_EQ(cache.intern("/p/missing").kind(cache), EntryKind::NONE);
  // One call for each of the four paths: the file, the link, the directory and the missing entry.
  EXPECT_EQ(fs->kinds.load(), 4);
}

// A path built from a record creates only the ancestors missing below that record; it must still
// be the very record (and hash) that interning its bytes from scratch gives, whatever the base
// ends with.
TEST_F(CacheTest, BuiltPathsAreTheRecordsOfTheirBytes) {
  struct C {
    const char* base;
    const char* op;  // "join", "ext" or "rel"
    const char* arg;
  };
  for (const C& c : {C{"/p", "join", "a"},
                     C{"/p/", "join", "a"},
                     C{"/", "join", "a"},
                     C{"", "join", "a"},
                     C{"/p", "join", "a/b/c"},
                     C{"/p", "join", "a/"},
                     C{"/p", "join", ""},
                     C{"/p", "join", "../x"},
                     C{"/p", "join", "./x"},
                     C{"/p/.", "join", "x"},
                     C{"/p/..", "join", "x"},
                     C{"/p//", "join", "x"},
                     C{"/p", "join", "node_modules/x"},
                     C{"/p", "join", "/abs/y"},
                     C{"/p/a", "ext", "js"},
                     C{"/p/", "ext", "js"},
                     C{"/p/.", "ext", "js"},
                     C{"a", "ext", "js"},
                     C{"/p/q/f.js", "rel", "./g.js"},
                     C{"/p/q/f.js", "rel", "../g.js"},
                     C{"/p/q/f.js", "rel", "../q2/g.js"},
                     C{"/p/q/f.js", "rel", "x/../../q/y"},
                     C{"/p/q/f.js", "rel", ""},
                     C{"/p/q/f.js", "rel", "/abs"},
                     C{"/p/qq/f.js", "rel", "../q/z"}}) {
    // A fresh cache each time, so that the built path is new rather than found.
    Cache fresh(fs);
    InternedPath base = fresh.intern(c.base);
    std::string_view op = c.op;
    InternedPath built = op == "join"  ? base.join(fresh, c.arg)
                         : op == "ext" ? base.append_extension(fresh, c.arg)
                                       : base.resolve_relative(fresh, c.arg);
    const std::string bytes(built.path());
    EXPECT_EQ(built.hash(), hash_path(bytes)) << c.base << " " << c.op << " " << c.arg;
    // Counted after building, so that the next lookup has to find an existing record; a built path
    // filed under a different hash would be added a second time and raise the count.
    const size_t records = fresh.size();
    EXPECT_EQ(fresh.intern(bytes), built) << c.base << " " << c.op << " " << c.arg;
    EXPECT_EQ(fresh.size(), records);
    // Every ancestor on the way was stored under its own bytes too.
    for (const InternedPath* a = built.parent(); a; a = a->parent()) {
      EXPECT_EQ(a->hash(), hash_path(a->path())) << bytes;
      EXPECT_EQ(fresh.intern(std::string(a->path())), *a) << bytes;
    }
  }
}

// Paths are built in a fixed buffer while they fit and spill beyond it: results of every length
// around that size are the exact bytes.
TEST_F(CacheTest, BuiltPathsOfAnyLengthHaveTheirExactBytes) {
  // The directory has length + 1 bytes, and "/seg" and ".tsx" add four each, so 507 gives results
  // of 512 bytes and 508 gives 513.
  for (size_t length : {1u, 500u, 507u, 508u, 509u, 510u, 511u, 512u, 513u, 1000u, 3000u}) {
    const std::string dir = "/" + std::string(length, 'd');
    InternedPath base = cache.intern(dir);
    EXPECT_EQ(text(base.join(cache, "seg")), dir + "/seg") << length;
    EXPECT_EQ(text(base.append_extension(cache, "tsx")), dir + ".tsx") << length;
    // The 600-byte second segment makes this result long even for the shortest directory.
    EXPECT_EQ(text(base.join_two(cache, "node_modules", std::string(600, 'n'))),
              dir + "/node_modules/" + std::string(600, 'n'))
        << length;
    InternedPath file = base.join(cache, "f.js");
    // The long segment is cancelled by "..", so the result is shorter than the text that went in.
    EXPECT_EQ(text(file.resolve_relative(cache, "./" + std::string(length, 'r') + "/../x.js")),
              dir + "/x.js")
        << length;
    // Climbs out of the directory and back into it by name; substr(1) drops the leading slash,
    // which keeps the argument relative.
    EXPECT_EQ(file.resolve_relative(cache, "../" + dir.substr(1) + "/g.js"),
              cache.intern(dir + "/g.js"))
        << length;
  }
}

// Records belong to their cache: its destructor ends what their slots hold.
TEST_F(CacheTest, TheCacheReleasesWhatItsSlotsHold) {
  struct Counted final : PathAttachment {
    explicit Counted(int& ends) : ends(ends) {}
    ~Counted() override { ++ends; }
    // Refers to the counter of the test, which has to outlive the cache because the destructor
    // above still writes to it.
    int& ends;
  };
  int ends = 0;
  {
    Cache other(fs);
    for (const char* p : {"/a/b", "/a/c", "/a/b/c"}) {
      InternedPath path = other.intern(p);
      EXPECT_NE(path.attachment(other, [&] { return std::make_unique<Counted>(ends); }), nullptr);
      EXPECT_NE(path.loaded_attachment(), nullptr);
    }
    // Asking for a loaded attachment does not create one, so this record adds nothing to the count
    // below.
    EXPECT_EQ(other.intern("/a/d").loaded_attachment(), nullptr);
    EXPECT_EQ(ends, 0);
  }
  // One for each of the three paths that were given an attachment; "/" and "/a" are records too
  // but hold none.
  EXPECT_EQ(ends, 3);
}

}  // namespace
}  // namespace varlo::resolver

namespace varlo::resolver {
namespace {

// A file system whose kind question asks the cache about the same path again, as a JavaScript
// callback that calls back into the resolver could.
class ReentrantKinds final : public FileSystem {
 public:
  // Set after construction, since the cache needs its file system first. It must be set before the
  // first kind query, which dereferences it.
  Cache* cache = nullptr;
  mutable int calls = 0;
  Result<std::string, SharedIoError> read_text(std::string_view) const override {
    return unexpected(IoError::from_os(2));
  }
  EntryKind entry_kind(std::string_view path) const override {
    ++calls;
    // This thread is already filling the kind of this very path, so waiting for the answer would
    // never end. The inner query gets NONE instead, and the outer one still stores FILE.
    EntryKind inner = cache->intern(path).kind(*cache);
    EXPECT_EQ(inner, EntryKind::NONE);
    return EntryKind::FILE;
  }
  Result<std::string, SharedIoError> link_target(std::string_view) const override {
    return unexpected(IoError::from_os(22));
  }
};

TEST(Cache, ReentrantKindQueryReadsAsAbsent) {
  auto fs = std::make_shared<ReentrantKinds>();
  Cache cache(fs);
  fs->cache = &cache;
  EXPECT_EQ(cache.intern("/a").kind(cache), EntryKind::FILE);
  // The inner query was answered without reaching the file system; otherwise the two would call
  // each other without end.
  EXPECT_EQ(fs->calls, 1);
}

TEST(OnceSlot, InitialiserThatUnwindsLeavesTheSlotEmpty) {
  WaitRegistry waits;
  OnceSlot<int> slot;
  EXPECT_THROW(slot.get_or_init(waits, []() -> int { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(slot.get(), nullptr);
  // Owner 0 means that no thread is filling the slot. The mark has to go when the initialiser
  // throws, so that the next call can run its own initialiser and store 7.
  EXPECT_EQ(slot.owner(), 0u);
  EXPECT_EQ(*slot.get_or_init(waits, [] { return 7; }), 7);
}

TEST(OnceSlot, ReentrantUseByTheFillingThreadIsRefused) {
  WaitRegistry waits;
  OnceSlot<int> slot;
  // A non-null marker that is never dereferenced. Finding null at the end proves that the inner
  // call ran and returned null, which a null start value could not show.
  const int* inner = reinterpret_cast<const int*>(1);
  EXPECT_EQ(*slot.get_or_init(waits,
                              [&] {
                                // Refused with null rather than waiting for itself; the outer fill
                                // carries on and stores 1.
                                inner = slot.get_or_init(waits, [] { return 2; });
                                return 1;
                              }),
            1);
  EXPECT_EQ(inner, nullptr);
}

}  // namespace
}  // namespace varlo::resolver
