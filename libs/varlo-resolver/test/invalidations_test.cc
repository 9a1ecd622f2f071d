/*
 * Checks the record of conditions under which a resolver answer goes stale: a file appearing, a
 * file changing, or a startup. Tests fill an Invalidations record directly, or let search_upward
 * and track_load fill it, then mostly compare the whole record as a sorted Snapshot, so a surplus
 * entry fails as surely as a missing one. The fixture's record gathers conditions across the calls
 * of one test. The last test runs the same searches on real directories in two modes and expects
 * equal records.
 */
#include "varlo/resolver/invalidations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/counting_file_system.h"
#include "support/temp_dir.h"
#include "varlo/resolver/native_file_system.h"
#include "varlo/resolver/package_json.h"
#include "varlo/resolver/resolver.h"
#include "varlo/resolver/search_upward.h"
#include "varlo/resolver/track_load.h"

namespace varlo::resolver {
namespace {

// A readable form of the record, sorted, for whole-record comparisons.
struct Snapshot {
  std::vector<std::string> create;
  std::vector<std::string> change;
  bool startup;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Flattens a record to text. Each create entry starts with its kind, so "x" as a path and "x" as a
// glob stay apart, and sorting takes the order of insertion out of the comparison. Duplicates are
// kept, which lets a test see a condition recorded twice.
Snapshot snapshot(const Invalidations& v) {
  Snapshot s{{}, {}, v.invalidate_on_startup()};
  for (const auto& c : v.invalidate_on_file_create()) {
    if (const auto* p = std::get_if<FileCreateInvalidation::Path>(&c.value)) {
      s.create.push_back("path " + std::string(p->path.path()));
    } else if (const auto* f = std::get_if<FileCreateInvalidation::FileName>(&c.value)) {
      s.create.push_back("name " + f->file_name + " above " + std::string(f->above.path()));
    } else {
      // std::get throws if the value is not a glob, so a further kind of condition would need its
      // own branch before this one.
      s.create.push_back("glob " + std::get<FileCreateInvalidation::Glob>(c.value).pattern);
    }
  }
  for (const auto& p : v.invalidate_on_file_change()) s.change.emplace_back(p.path());
  std::sort(s.create.begin(), s.create.end());
  std::sort(s.change.begin(), s.change.end());
  return s;
}

// GoogleTest finds this by argument-dependent lookup and uses it to print a failed comparison, so
// it must stay in the namespace of Snapshot.
void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "create{";
  for (auto& c : s.create) *os << c << "; ";
  *os << "} change{";
  for (auto& c : s.change) *os << c << "; ";
  *os << "} startup=" << s.startup;
}

class InvalidationsTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::CountingFileSystem> fs = std::make_shared<testing::CountingFileSystem>();
  // Members initialise in declaration order: the lambda reads fs, and cache below refers into the
  // resolver, so the three must stay in this sequence. The project root /p is where searches from
  // inside the project stop.
  Resolver resolver = [this] {
    Resolver r;
    r.cache = std::make_shared<Cache>(fs);
    r.project_root = r.cache->intern("/p");
    return r;
  }();
  Cache& cache = *resolver.cache;
  Invalidations inv;

  std::optional<std::string> search(const char* start, const char* name) {
    auto found = search_upward(resolver, cache.intern(start), name, inv);
    if (!found) return std::nullopt;
    return std::string(found->path());
  }
};

TEST_F(InvalidationsTest, AddersKeepOneEntryPerCondition) {
  InternedPath a = cache.intern("/p/a.js");
  inv.add_create_path(a);
  inv.add_create_path(cache.intern("/p/a.js"));
  inv.add_create_above("package.json", cache.intern("/p/src"));
  inv.add_create_above("package.json", cache.intern("/p/src"));
  inv.add_create_above("tsconfig.json", cache.intern("/p/src"));
  inv.add_create_glob("/p/src/**/*.js");
  inv.add_create_glob("/p/src/**/*.js");
  inv.add_change(a);
  inv.add_change(cache.intern("/p/a.js"));
  EXPECT_EQ(snapshot(inv), (Snapshot{{"glob /p/src/**/*.js", "name package.json above /p/src",
                                      "name tsconfig.json above /p/src", "path /p/a.js"},
                                     {"/p/a.js"},
                                     false}));
  inv.set_startup();
  inv.set_startup();
  EXPECT_TRUE(inv.invalidate_on_startup());
}

TEST_F(InvalidationsTest, CreateConditionsOfDifferentKindsAreDistinct) {
  // The same text as a glob and as a path is two conditions.
  inv.add_create_path(cache.intern("x"));
  inv.add_create_glob("x");
  inv.add_create_above("x", cache.intern("x"));
  EXPECT_EQ(inv.invalidate_on_file_create().size(), 3u);
}

TEST_F(InvalidationsTest, MergeCopiesEverythingAndTheStartupFlag) {
  Invalidations other;
  other.add_create_path(cache.intern("/p/b.js"));
  other.add_change(cache.intern("/p/package.json"));
  inv.add_change(cache.intern("/p/package.json"));
  // Both records hold /p/package.json, so the merge must leave one entry for it, and the source
  // must come out unchanged.
  inv.merge(other);
  EXPECT_EQ(snapshot(inv), (Snapshot{{"path /p/b.js"}, {"/p/package.json"}, false}));
  EXPECT_EQ(snapshot(other), (Snapshot{{"path /p/b.js"}, {"/p/package.json"}, false}));

  Invalidations startup;
  startup.set_startup();
  inv.merge(startup);
  EXPECT_TRUE(inv.invalidate_on_startup());
  Invalidations plain;
  inv.merge(plain);
  EXPECT_TRUE(inv.invalidate_on_startup());
  inv.merge(inv);  // merging a record into itself changes nothing
  EXPECT_EQ(snapshot(inv).create.size(), 1u);
}

TEST_F(InvalidationsTest, TakeEmptiesTheRecord) {
  inv.add_create_glob("g");
  inv.add_change(cache.intern("/p/a"));
  inv.set_startup();
  auto lists = inv.take();
  EXPECT_EQ(lists.file_create.size(), 1u);
  EXPECT_EQ(lists.file_change.size(), 1u);
  EXPECT_TRUE(lists.startup);
  EXPECT_EQ(snapshot(inv), (Snapshot{{}, {}, false}));
}

TEST_F(InvalidationsTest, TrackLoadRecordsByOutcome) {
  using Load = Result<int, ResolverError>;
  InternedPath path = cache.intern("/p/tsconfig.json");
  const Load loaded = 1;
  // Error 2 is the operating system's "no such file" (ENOENT), the outcome that turns the path
  // into a create condition.
  const Load missing = unexpected(ResolverError::io(IoError::from_os(2)));
  const Load malformed = unexpected(ResolverError::json("/p/tsconfig.json", 1, 2, "x"));
  // The addresses match because track_load hands back the very result it was given, so a call can
  // wrap a load in place.
  EXPECT_EQ(&track_load(path, loaded, inv), &loaded);
  EXPECT_EQ(snapshot(inv), (Snapshot{{}, {"/p/tsconfig.json"}, false}));
  Invalidations m;
  EXPECT_EQ(&track_load(path, missing, m), &missing);
  EXPECT_EQ(snapshot(m), (Snapshot{{"path /p/tsconfig.json"}, {}, false}));
  Invalidations j;
  // A file that exists but does not parse adds nothing here. After search_upward its change
  // condition is already in the record, because the search adds the file it finds.
  track_load(path, malformed, j);
  EXPECT_EQ(snapshot(j), (Snapshot{{}, {}, false}));
}

TEST_F(InvalidationsTest, SearchFindsTheFileInTheStartDirectory) {
  fs->add_file("/p/src/package.json");
  EXPECT_EQ(search("/p/src", "package.json"), "/p/src/package.json");
  // No name condition is needed for a hit in the start directory: no nearer file could appear and
  // take its place.
  EXPECT_EQ(snapshot(inv), (Snapshot{{}, {"/p/src/package.json"}, false}));
}

TEST_F(InvalidationsTest, SearchAboveRecordsTheNameAndTheFileFound) {
  fs->add_file("/p/package.json");
  fs->add_dir("/p/src/lib");
  EXPECT_EQ(search("/p/src/lib", "package.json"), "/p/package.json");
  // One name condition covers the climb instead of a path condition for each directory tried: a
  // package.json created nearer than /p would change the answer.
  EXPECT_EQ(snapshot(inv),
            (Snapshot{{"name package.json above /p/src/lib"}, {"/p/package.json"}, false}));
}

TEST_F(InvalidationsTest, SearchStopsAtTheProjectRoot) {
  fs->add_file("/package.json");
  fs->add_dir("/p/src");
  // The root is the last directory tried, so /package.json stays out of reach. A start at the root
  // itself does not climb and records no name condition; the start one level down does.
  EXPECT_EQ(search("/p", "package.json"), std::nullopt);
  EXPECT_EQ(snapshot(inv), (Snapshot{{}, {}, false}));
  EXPECT_EQ(search("/p/src", "package.json"), std::nullopt);
  EXPECT_EQ(snapshot(inv), (Snapshot{{"name package.json above /p/src"}, {}, false}));
}

TEST_F(InvalidationsTest, SearchNeverEntersNodeModules) {
  fs->add_file("/p/package.json");
  fs->add_file("/p/node_modules/package.json");
  fs->add_dir("/p/node_modules/pkg/lib");
  // The climb ends at node_modules: neither the package.json lying in it nor the one in /p above
  // is reached.
  EXPECT_EQ(search("/p/node_modules/pkg/lib", "package.json"), std::nullopt);
  EXPECT_EQ(snapshot(inv),
            (Snapshot{{"name package.json above /p/node_modules/pkg/lib"}, {}, false}));
  Invalidations fresh;
  // Starting at node_modules itself neither finds the file lying there nor leaves a condition.
  EXPECT_FALSE(search_upward(resolver, cache.intern("/p/node_modules"), "package.json", fresh));
  EXPECT_EQ(snapshot(fresh), (Snapshot{{}, {}, false}));
}

TEST_F(InvalidationsTest, SearchOutsideTheProjectClimbsToTheRoot) {
  fs->add_file("/package.json");
  fs->add_dir("/elsewhere/x");
  EXPECT_EQ(search("/elsewhere/x", "package.json"), "/package.json");
  EXPECT_EQ(search("/nowhere/y", "tsconfig.json"), std::nullopt);
  EXPECT_EQ(
      snapshot(inv),
      (Snapshot{{"name package.json above /elsewhere/x", "name tsconfig.json above /nowhere/y"},
                {"/package.json"},
                false}));
}

TEST_F(InvalidationsTest, DirectoriesNamedLikeTheFileAreNotFiles) {
  fs->add_dir("/p/src/package.json");
  fs->add_file("/p/package.json");
  EXPECT_EQ(search("/p/src", "package.json"), "/p/package.json");
}

// The operating system's file system, with the paths of its questions written down; it can
// claim or disclaim that a read tells absence like a kind question.
class RecordingFileSystem final : public FileSystem {
 public:
  // The flag changes only what read_answers_absence() claims; reads and kind questions reach the
  // native file system either way.
  explicit RecordingFileSystem(bool answers_absence) : answers_absence_(answers_absence) {}
  Result<std::string, SharedIoError> read_text(std::string_view path) const override {
    reads.emplace_back(path);
    return native_.read_text(path);
  }
  EntryKind entry_kind(std::string_view path) const override {
    kinds.emplace_back(path);
    return native_.entry_kind(path);
  }
  Result<std::string, SharedIoError> link_target(std::string_view path) const override {
    return native_.link_target(path);
  }
  bool read_answers_absence() const override { return answers_absence_; }

  // Mutable because the overrides are const. There is no lock, so calls on one instance must not
  // overlap.
  mutable std::vector<std::string> reads;
  mutable std::vector<std::string> kinds;

 private:
  NativeFileSystem native_;
  bool answers_absence_;
};

// Where a read tells absence, a package.json is read at once instead of asked about first:
// the same file is found with the same conditions, and no path read with a clear answer is
// asked about as well.
TEST(SearchUpwardReads, PackageJsonIsReadWithoutAKindQuestionFirst) {
  testing::TempDir dir;
  dir.write("package.json", R"({"name": "root"})");
  dir.mkdir("a/package.json");  // a directory: not a file, the search goes on
  dir.mkdir("a/b/c");
  dir.symlink("a/b/package.json", "nowhere");  // dangling: nothing there
  dir.write("bad/package.json", "{");          // found, and fails to load
  dir.mkdir("bad/d");
  dir.symlink("linked", dir.path());  // linked/package.json: a link to a file

  struct Search {
    std::string start;
    std::string found;
  };
  // From a/b/c the climb passes a dangling link and a directory, both named package.json, before
  // it reaches the root's file. From linked, the answer keeps the link's spelling instead of the
  // real path.
  const Search searches[] = {{dir / "a/b/c", dir / "package.json"},
                             {dir / "bad/d", dir / "bad/package.json"},
                             {dir / "linked", dir / "linked/package.json"}};
  for (const auto& s : searches) {
    std::shared_ptr<RecordingFileSystem> systems[2];
    // The conditions refer to path records, which live as long as their cache.
    std::shared_ptr<Cache> caches[2];
    Invalidations conditions[2];
    // Pass 0 claims that reads do not tell absence, pass 1 that they do. Each has its own cache,
    // so the second cannot reuse answers of the first.
    for (int reads_first = 0; reads_first < 2; ++reads_first) {
      systems[reads_first] = std::make_shared<RecordingFileSystem>(reads_first == 1);
      caches[reads_first] = std::make_shared<Cache>(systems[reads_first]);
      Resolver r;
      r.cache = caches[reads_first];
      r.project_root = r.cache->intern(dir.path());
      auto found =
          search_upward(r, r.cache->intern(s.start), "package.json", conditions[reads_first]);
      ASSERT_TRUE(found) << s.start;
      EXPECT_EQ(found->path(), s.found);
      // What every caller does next.
      track_load(*found, *load_package_json(*found, *r.cache), conditions[reads_first]);
    }
    EXPECT_EQ(snapshot(conditions[0]), snapshot(conditions[1])) << s.start;
    const RecordingFileSystem& asked = *systems[1];
    // A found file that was read well needs no kind question. bad/package.json is exempt because
    // its load fails, and the failure alone does not show that it is a file.
    EXPECT_TRUE(std::find(asked.kinds.begin(), asked.kinds.end(), s.found) == asked.kinds.end() ||
                s.found == dir / "bad/package.json")
        << s.start;
    for (const auto& kind : asked.kinds) {
      // Only a read that did not clearly answer is followed by a kind question: the directory
      // named package.json, or the file that failed to load.
      EXPECT_TRUE(kind == dir / "a/package.json" || kind == dir / "bad/package.json") << kind;
    }
    // Each package.json is read once, the found one included.
    auto reads = asked.reads;
    // Sorting puts equal paths side by side, so adjacent_find reports a path read twice. The load
    // after the search counts too, so it must reuse what the search has read.
    std::sort(reads.begin(), reads.end());
    EXPECT_TRUE(std::adjacent_find(reads.begin(), reads.end()) == reads.end()) << s.start;
    EXPECT_TRUE(std::find(reads.begin(), reads.end(), s.found) != reads.end()) << s.start;
  }
}

}  // namespace
}  // namespace varlo::resolver
