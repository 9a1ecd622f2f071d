// tsconfig.json through the driver: baseUrl, paths, moduleSuffixes and extends chains.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver_test_fixture.h"
#include "varlo/resolver/tsconfig.h"

namespace varlo::resolver {
namespace {

using fixture::Answer;
using fixture::make_resolver;
using fixture::MemoryFileSystem;
using fixture::Mode;
using ::testing::ElementsAre;

// Starts each test with a package root /p and an importer /p/src/x.ts but no tsconfig.json. A test
// adds its own files to fs_ before it asks for an answer.
class TsconfigPathsTest : public ::testing::Test {
 protected:
  TsconfigPathsTest() : fs_(std::make_shared<MemoryFileSystem>()) {
    fs_->file("/p/package.json", "{}");
    fs_->file("/p/src/x.ts");
  }
  // Builds another resolver at each call. Tests about what two requests share keep one in a local
  // variable and use that for both.
  Resolver bundler() { return make_resolver(fs_, "/p", Mode::Bundler); }
  Answer ts(std::string_view specifier, std::string_view from = "/p/src/x.ts") {
    return fixture::resolve(bundler(), specifier, from);
  }
  // The candidates of `specifier` for the tsconfig.json at `path`.
  std::vector<std::string> candidates(std::string_view path, std::string_view specifier) {
    // Loads the tsconfig and asks for its candidates directly, without the search for a file. The
    // paths returned therefore need not exist, and they carry no extension unless the target or
    // specifier has one.
    Resolver r = bundler();
    Invalidations inv;
    auto loaded = load_tsconfig(r.cache->intern(path), r, inv);
    // ASSERT_TRUE would need a function that returns void, so the check is an EXPECT followed by
    // an early return.
    EXPECT_TRUE(loaded);
    if (!loaded) return {};
    auto spec = parse_specifier(specifier, SpecifierType::Esm, Flags::NONE);
    std::vector<std::string> out;
    for (const InternedPath& c : tsconfig_candidates(**loaded, spec->specifier, *r.cache)) {
      out.emplace_back(c.path());
    }
    return out;
  }

  std::shared_ptr<MemoryFileSystem> fs_;
};

TEST_F(TsconfigPathsTest, CommentsAndTrailingCommasLoad) {
  fs_->file("/p/tsconfig.json", R"({
    // line comment
    "compilerOptions": { /* block */
      "baseUrl": "./src", # hash comment
      "paths": { "u/*": ["lib/*",], },
    },
  })");
  fs_->file("/p/src/lib/a.ts");
  EXPECT_EQ(ts("u/a").path(), "/p/src/lib/a.ts");
}

TEST_F(TsconfigPathsTest, BaseUrlCandidateIsNextToTheTsconfig) {
  fs_->file("/p/tsconfig.json", R"({"compilerOptions": {"baseUrl": "src"}})");
  fs_->file("/p/src/lib/x.ts");
  Answer a = ts("lib/x");
  EXPECT_EQ(a.path(), "/p/src/lib/x.ts");
  EXPECT_TRUE(a.has("change:/p/tsconfig.json"));
  // The search for tsconfig.json starts in the importer's directory, /p/src, so the answer also
  // depends on none turning up there.
  EXPECT_TRUE(a.has("above:tsconfig.json@/p/src"));
  EXPECT_THAT(candidates("/p/tsconfig.json", "lib/x"), ElementsAre("/p/src/lib/x"));
  // A bare name stays a plain path, so that it is tried as a file too.
  EXPECT_THAT(candidates("/p/tsconfig.json", "lib"), ElementsAre("/p/src/lib"));
}

TEST_F(TsconfigPathsTest, LongestPrefixWinsAndStarIsSubstituted) {
  fs_->file("/p/tsconfig.json", R"({"compilerOptions": {"paths": {
      "app/*": ["src/app/*"], "app/core/*": ["src/core/*"], "*": ["types/*", "src/*"],
      "x": ["x.d.ts", "x.ts"]}}})");
  EXPECT_THAT(candidates("/p/tsconfig.json", "app/core/db"), ElementsAre("/p/src/core/db"));
  EXPECT_THAT(candidates("/p/tsconfig.json", "app/ui"), ElementsAre("/p/src/app/ui"));
  // The targets of one key all become candidates, in the order written.
  EXPECT_THAT(candidates("/p/tsconfig.json", "react"),
              ElementsAre("/p/types/react", "/p/src/react"));
  // The exact key "x" beats "*", and its "x.d.ts" target is left out of the candidates.
  EXPECT_THAT(candidates("/p/tsconfig.json", "x"), ElementsAre("/p/x.ts"));
  // Relative specifiers are never mapped.
  EXPECT_TRUE(candidates("/p/tsconfig.json", "./react").empty());
}

TEST_F(TsconfigPathsTest, TildeAndRelativeKeysMatchLikeStar) {
  fs_->file("/p/tsconfig.json", R"({"compilerOptions": {"paths": {"~/*": ["a/*"]}}})");
  fs_->file("/p/q/tsconfig.json", R"({"compilerOptions": {"paths": {"./*": ["b/*"]}}})");
  EXPECT_THAT(candidates("/p/tsconfig.json", "react"), ElementsAre("/p/a/react"));
  EXPECT_THAT(candidates("/p/q/tsconfig.json", "react"), ElementsAre("/p/q/b/react"));
}

TEST_F(TsconfigPathsTest, CandidatesAreNormalisedAgainstTheirBase) {
  fs_->file("/p/app/tsconfig.json", R"({"compilerOptions": {"paths": {
      "@/*": ["./src/*"], "shared/*": ["../shared/*"], "abs/*": ["/opt/lib/*"],
      "deep/*": ["./a/./b/../c/*"]}}})");
  EXPECT_THAT(candidates("/p/app/tsconfig.json", "@/util"), ElementsAre("/p/app/src/util"));
  EXPECT_THAT(candidates("/p/app/tsconfig.json", "shared/x"), ElementsAre("/p/shared/x"));
  EXPECT_THAT(candidates("/p/app/tsconfig.json", "abs/y"), ElementsAre("/opt/lib/y"));
  EXPECT_THAT(candidates("/p/app/tsconfig.json", "deep/z"), ElementsAre("/p/app/a/c/z"));
  // One file, one path, however it is reached.
  fs_->file("/p/app/src/util.ts");
  fs_->file("/p/app/main.ts");
  // Both requests go through one resolver, so the mapped and the relative specifier must meet at
  // the same path.
  Resolver r = bundler();
  Answer mapped = fixture::resolve(r, "@/util", "/p/app/main.ts");
  Answer relative = fixture::resolve(r, "./src/util", "/p/app/main.ts");
  EXPECT_EQ(mapped.path(), "/p/app/src/util.ts");
  EXPECT_EQ(mapped.path(), relative.path());
}

// The absolute baseUrl is not joined to /p, but it is normalised: "/opt/./base/" loses its "." and
// its trailing slash.
TEST_F(TsconfigPathsTest, AbsoluteBaseUrlNamesThatDirectory) {
  fs_->file("/p/tsconfig.json", R"({"compilerOptions": {"baseUrl": "/opt/./base/"}})");
  fs_->file("/opt/base/m.ts");
  EXPECT_THAT(candidates("/p/tsconfig.json", "m"), ElementsAre("/opt/base/m"));
  EXPECT_EQ(ts("m").path(), "/opt/base/m.ts");
}

TEST_F(TsconfigPathsTest, BuiltinSpecifiers) {
  fs_->file("/p/tsconfig.json",
            R"({"compilerOptions": {"baseUrl": ".", "paths": {"fs": ["./shims/fs.ts"]}}})");
  // A builtin name gets candidates only if a key in "paths" matches it. "fs" has one, so its
  // target comes first and then the baseUrl itself, /p, with no name added. "path" has none and
  // gets nothing, although a baseUrl is set.
  EXPECT_THAT(candidates("/p/tsconfig.json", "fs"), ElementsAre("/p/shims/fs.ts", "/p"));
  EXPECT_THAT(candidates("/p/tsconfig.json", "path"), ElementsAre());
  fs_->file("/p/shims/fs.ts");
  EXPECT_EQ(ts("fs").path(), "/p/shims/fs.ts");
  // With no candidate to try, the specifier resolves to the builtin module.
  EXPECT_EQ(ts("path").result->resolution, Resolution::builtin({"", "path"}));
}

// Suffixes are tried in list order. For "./a" the first try, a.ios.ts, is missing and the empty
// suffix then finds a.ts; for "./b" both files exist and the earlier suffix wins.
TEST_F(TsconfigPathsTest, ModuleSuffixes) {
  fs_->file("/p/tsconfig.json", R"({"compilerOptions": {"moduleSuffixes": [".ios", ""]}})");
  fs_->file("/p/src/a.ts");
  fs_->file("/p/src/b.ios.ts");
  fs_->file("/p/src/b.ts");
  Answer a = ts("./a");
  EXPECT_EQ(a.path(), "/p/src/a.ts");
  // The failed first try is recorded, since creating a.ios.ts would change the answer.
  EXPECT_TRUE(a.has("create:/p/src/a.ios.ts"));
  EXPECT_EQ(ts("./b").path(), "/p/src/b.ios.ts");
  // A name with an extension gets the suffix before it.
  fs_->file("/p/src/c.ios.js");
  EXPECT_EQ(ts("./c.js").path(), "/p/src/c.ios.js");

  // An empty list is not the same as no list: it leaves no suffix to try, not even the empty one,
  // so "./a" fails although a.ts exists. This needs its own file system because fs_ already holds
  // a different tsconfig.json.
  auto none = std::make_shared<MemoryFileSystem>();
  none->file("/p/tsconfig.json", R"({"compilerOptions": {"moduleSuffixes": []}})");
  none->file("/p/src/x.ts");
  none->file("/p/src/a.ts");
  EXPECT_FALSE(
      fixture::resolve(make_resolver(none, "/p", Mode::Bundler), "./a", "/p/src/x.ts").ok());
}

// The same specifier "m" is asked from four importers. The .ts and .js files in the project are
// mapped; the stylesheet and the file under node_modules are not.
TEST_F(TsconfigPathsTest, ImportersThatUseNoTsconfig) {
  fs_->file("/p/tsconfig.json", R"({"compilerOptions": {"paths": {"m": ["./src/m.ts"]}}})");
  fs_->file("/p/src/m.ts");
  fs_->file("/p/src/style.css");
  fs_->file("/p/node_modules/dep/x.ts");
  EXPECT_EQ(ts("m").path(), "/p/src/m.ts");
  EXPECT_EQ(ts("m", "/p/src/x.js").path(), "/p/src/m.ts");
  Answer css = ts("m", "/p/src/style.css");
  EXPECT_FALSE(css.ok());
  // An importer that does not use the tsconfig must not depend on it either, or editing it would
  // make the answer stale for nothing.
  EXPECT_FALSE(css.has("change:/p/tsconfig.json"));
  EXPECT_FALSE(ts("m", "/p/node_modules/dep/x.ts").ok());
}

// "./a" exists and is never mapped by "paths", yet the request fails, because the broken tsconfig
// is loaded for a relative import too.
TEST_F(TsconfigPathsTest, BrokenTsconfigIsReportedByTheStepThatNeedsIt) {
  fs_->file("/p/tsconfig.json", R"({"compilerOptions": {"baseUrl": 1}})");
  fs_->file("/p/src/a.ts");
  Answer a = ts("./a");
  ASSERT_FALSE(a.ok());
  auto* e = a.result.error().get_if<ResolverError::JsonError>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, "/p/tsconfig.json");
  // Only the start of the message is compared, which leaves the column number open.
  EXPECT_EQ(e->message.rfind("invalid type: integer `1`, expected a string at line 1 column", 0),
            0u)
      << e->message;
  // A syntax error records no condition of its own; the search found the file.
  EXPECT_TRUE(a.has("change:/p/tsconfig.json"));
}

// "./base" is tried as written before "./base.json", so the missing /p/base is recorded as well.
// The inherited baseUrl "./lib" starts from the directory of base.json.
TEST_F(TsconfigPathsTest, ExtendsRelativeWithJsonFallback) {
  fs_->file("/p/base.json", R"({"compilerOptions": {"baseUrl": "./lib"}})");
  fs_->file("/p/tsconfig.json", R"({"extends": "./base"})");
  fs_->file("/p/lib/m.ts");
  Answer a = ts("m");
  EXPECT_EQ(a.path(), "/p/lib/m.ts");
  EXPECT_TRUE(a.has("change:/p/base.json"));
  EXPECT_TRUE(a.has("create:/p/base"));

  auto missing = std::make_shared<MemoryFileSystem>();
  missing->file("/p/tsconfig.json", R"({"extends": "./gone.json"})");
  missing->file("/p/src/x.ts");
  // The error is about the broken chain, not about "./y", which does not exist either. The outer
  // error names the file with the "extends", and its cause says which path was looked for and from
  // where.
  Answer m = fixture::resolve(make_resolver(missing, "/p", Mode::Bundler), "./y", "/p/src/x.ts");
  ASSERT_FALSE(m.ok());
  auto* e = m.result.error().get_if<ResolverError::TsConfigExtendsNotFound>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->tsconfig, "/p/tsconfig.json");
  auto* cause = e->error->get_if<ResolverError::FileNotFound>();
  ASSERT_NE(cause, nullptr);
  EXPECT_EQ(cause->relative, "gone.json");
  EXPECT_EQ(cause->from, "/p/tsconfig.json");
  // Creating the missing file would change the answer.
  EXPECT_TRUE(m.has("create:/p/gone.json"));
}

// From /p/src, ".." names the directory /p, so its tsconfig.json is loaded. The inherited baseUrl
// still counts from /p and not from /p/src: "m" is found in /p/lib.
TEST_F(TsconfigPathsTest, ExtendsDirectoryMeansItsTsconfig) {
  fs_->file("/p/tsconfig.json", R"({"compilerOptions": {"baseUrl": "./lib"}})");
  fs_->file("/p/src/tsconfig.json", R"({"extends": ".."})");
  fs_->file("/p/lib/m.ts");
  EXPECT_EQ(ts("m").path(), "/p/lib/m.ts");
}

// For options set in more than one place, the file's own value comes first, then the "extends"
// entries in list order, the earlier one winning. Each option is merged by itself, so one result
// can take its baseUrl from a.json and its paths from b.json.
TEST_F(TsconfigPathsTest, MergeOrderAndInheritedPathsBase) {
  fs_->file("/p/cfg/a.json",
            R"({"compilerOptions": {"baseUrl": "a", "moduleSuffixes": [".a", ""]}})");
  fs_->file("/p/cfg/b.json", R"({"compilerOptions": {"baseUrl": "b",
      "paths": {"p/*": ["./from-b/*"]}}})");
  fs_->file("/p/tsconfig.json",
            R"({"extends": ["./cfg/a.json", "./cfg/b.json"], "compilerOptions": {}})");
  fs_->file("/p/own.json",
            R"({"extends": ["./cfg/a.json"], "compilerOptions": {"baseUrl": "mine"}})");
  Resolver r = bundler();
  Invalidations inv;
  auto merged = load_tsconfig(r.cache->intern("/p/tsconfig.json"), r, inv);
  ASSERT_TRUE(merged);
  EXPECT_EQ((*merged)->base_url->path(), "/p/cfg/a");
  // Paths stay relative to the base of the file that defined them.
  EXPECT_EQ((*merged)->paths_base.path(), "/p/cfg/b");
  EXPECT_EQ((*merged)->module_suffixes, (std::optional<std::vector<std::string>>({".a", ""})));
  auto own = load_tsconfig(r.cache->intern("/p/own.json"), r, inv);
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)->base_url->path(), "/p/mine");
  // The "paths" target starts from b.json's baseUrl, and the fallback then joins the whole
  // specifier "p/q" to the baseUrl won by a.json.
  EXPECT_THAT(candidates("/p/tsconfig.json", "p/q"),
              ElementsAre("/p/cfg/b/from-b/q", "/p/cfg/a/p/q"));
}

// Three ways into a package: the "tsconfig" field of its package.json, its tsconfig.json when
// there is no package.json, and a subpath that gets ".json" added. Inherited paths start from the
// directory of the file reached, inside node_modules.
TEST_F(TsconfigPathsTest, ExtendsPackageName) {
  fs_->file("/p/node_modules/@tsconfig/base/package.json", R"({"tsconfig": "./conf.json"})");
  fs_->file("/p/node_modules/@tsconfig/base/conf.json",
            R"({"compilerOptions": {"paths": {"m": ["./m.ts"]}}})");
  fs_->file("/p/node_modules/@tsconfig/base/m.ts");
  fs_->file("/p/node_modules/plain/tsconfig.json", R"({"compilerOptions": {"baseUrl": "."}})");
  fs_->file("/p/node_modules/plain/n.ts");
  fs_->file("/p/node_modules/sub/configs/strict.json", R"({"compilerOptions": {"baseUrl": "."}})");
  fs_->file("/p/a/tsconfig.json", R"({"extends": "@tsconfig/base"})");
  fs_->file("/p/b/tsconfig.json", R"({"extends": "plain"})");
  fs_->file("/p/c/tsconfig.json", R"({"extends": "sub/configs/strict"})");
  fs_->file("/p/d/tsconfig.json", R"({"extends": "not-installed"})");
  fs_->file("/p/a/x.ts");
  fs_->file("/p/b/x.ts");
  fs_->file("/p/c/x.ts");
  fs_->file("/p/d/x.ts");
  EXPECT_EQ(ts("m", "/p/a/x.ts").path(), "/p/node_modules/@tsconfig/base/m.ts");
  EXPECT_EQ(ts("n", "/p/b/x.ts").path(), "/p/node_modules/plain/n.ts");
  EXPECT_THAT(candidates("/p/c/tsconfig.json", "q"), ElementsAre("/p/node_modules/sub/configs/q"));
  Answer d = ts("./y", "/p/d/x.ts");
  ASSERT_FALSE(d.ok());
  auto* e = d.result.error().get_if<ResolverError::TsConfigExtendsNotFound>();
  ASSERT_NE(e, nullptr);
  // The cause is an ordinary failed package lookup, wrapped in the error that names the tsconfig.
  EXPECT_EQ(e->error->kind(), ResolverError::Kind::ModuleNotFound);
}

// A cycle of three files and a file that extends itself must both end in an error instead of
// endless loading.
TEST_F(TsconfigPathsTest, ExtendsCycleEndsWithAnError) {
  fs_->file("/p/tsconfig.json", R"({"extends": "./a.json"})");
  fs_->file("/p/a.json", R"({"extends": "./b.json"})");
  fs_->file("/p/b.json", R"({"extends": "./tsconfig.json"})");
  fs_->file("/p/self/tsconfig.json", R"({"extends": "./tsconfig.json"})");
  fs_->file("/p/self/x.ts");
  for (const char* from : {"/p/src/x.ts", "/p/self/x.ts"}) {
    SCOPED_TRACE(from);
    Answer a = ts("./y", from);
    ASSERT_FALSE(a.ok());
    auto* e = a.result.error().get_if<ResolverError::TsConfigExtendsNotFound>();
    ASSERT_NE(e, nullptr);
    // The cause sits directly under the one outer error, even for the longer cycle; it is not
    // wrapped again for each file on the way.
    auto* io = e->error->get_if<ResolverError::IOError>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->error->message(), "Circular tsconfig.json extends");
  }
}

// "node:x" is neither a path nor a package name. Loading succeeds, but the entries after it are
// not read, so the baseUrl of a.json does not arrive.
TEST_F(TsconfigPathsTest, ExtendsOfOtherKindsStopTheChain) {
  fs_->file("/p/a.json", R"({"compilerOptions": {"baseUrl": "a"}})");
  fs_->file("/p/tsconfig.json", R"({"extends": ["node:x", "./a.json"]})");
  Resolver r = bundler();
  Invalidations inv;
  auto loaded = load_tsconfig(r.cache->intern("/p/tsconfig.json"), r, inv);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE((*loaded)->base_url);
}

TEST_F(TsconfigPathsTest, EveryRequestRecordsTheWholeExtendsChain) {
  // The record is loaded once per cache, but every answer that uses it depends on the files of
  // its chain, so each request records them, not only the one that loaded it.
  fs_->file("/p/tsconfig.json", R"({"extends": "./base"})");
  fs_->file("/p/base.json",
            R"({"extends": "shared", "compilerOptions": {"paths": {"@/*": ["./src/*"]}}})");
  fs_->file("/p/node_modules/shared/tsconfig.json", "{}");
  fs_->file("/p/src/k.ts");
  fs_->file("/p/src/y.ts");
  fs_->file("/p/lib/z.ts");
  Resolver r = bundler();
  // The importers cover the first load, another file in the same directory, a file in another
  // directory and a repeat of the first request, all through one resolver.
  for (const char* from : {"/p/src/x.ts", "/p/src/y.ts", "/p/lib/z.ts", "/p/src/x.ts"}) {
    Answer a = fixture::resolve(r, "@/k", from);
    EXPECT_EQ(a.path(), "/p/src/k.ts") << from;
    // A superset is enough because an answer also records conditions of its own, such as those for
    // the importer's directory. The list spans the chain: the two tsconfig files in /p, the name
    // "base" tried without an extension, and the package lookup for "shared" with its absent
    // package.json.
    EXPECT_THAT(a.invalidations,
                ::testing::IsSupersetOf(
                    {"change:/p/tsconfig.json", "create:/p/base", "change:/p/base.json",
                     "change:/p/node_modules/shared/tsconfig.json",
                     "create:/p/node_modules/shared/package.json", "above:node_modules/shared@/p"}))
        << from;
  }
}

// Neither "extends" can be found: one names a package, the other a relative file that is tried
// both as written and with ".json".
TEST_F(TsconfigPathsTest, EveryRequestRecordsTheChainOfAFailedLoad) {
  // The failure is stored once per cache; installing the package or creating the file must make
  // every answer that met it stale, not only the first.
  fs_->file("/p/tsconfig.json", R"({"extends": "not-installed"})");
  fs_->file("/p/rel/tsconfig.json", R"({"extends": "./base"})");
  fs_->file("/p/rel/x.ts");
  struct Case {
    const char* from;
    std::vector<std::string> conditions;
  };
  const std::vector<Case> cases = {
      {"/p/src/x.ts", {"above:node_modules/not-installed@/p"}},
      {"/p/rel/x.ts", {"create:/p/rel/base", "create:/p/rel/base.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // A new resolver for each case makes the first request do the failing load and the second meet
    // the stored failure.
    Resolver r = bundler();
    Answer first = fixture::resolve(r, "./y", c.from);
    ASSERT_FALSE(first.ok());
    EXPECT_NE(first.result.error().get_if<ResolverError::TsConfigExtendsNotFound>(), nullptr);
    EXPECT_THAT(first.invalidations, ::testing::IsSupersetOf(c.conditions));
    Answer second = fixture::resolve(r, "./y", c.from);
    ASSERT_FALSE(second.ok());
    // Full equality here, not a superset: the stored failure must replay the same conditions, with
    // none lost or added.
    EXPECT_EQ(second.invalidations, first.invalidations);
  }
}

}  // namespace
}  // namespace varlo::resolver
