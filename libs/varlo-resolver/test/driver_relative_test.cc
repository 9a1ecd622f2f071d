// Relative, absolute, ~ and # specifiers through the driver, in the bundler configuration
// unless stated, on an in-memory file system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <variant>

#include "driver_test_fixture.h"

namespace varlo::resolver {
namespace {

using fixture::Answer;
using fixture::make_resolver;
using fixture::MemoryFileSystem;
using fixture::Mode;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::UnorderedElementsAre;

// The constructor lays out one package at /p with two importers, and each test adds its own files.
// Every call of bundler() or node() builds a resolver with an empty cache over the same fs_, so
// files added between two calls are seen. A test about caching or record identity must keep one
// resolver in a variable instead.
class DriverRelativeTest : public ::testing::Test {
 protected:
  DriverRelativeTest() : fs_(std::make_shared<MemoryFileSystem>()) {
    fs_->file("/p/package.json", "{}");
    fs_->file("/p/src/x.js");
    fs_->file("/p/src/x.ts");
  }
  Resolver bundler() { return make_resolver(fs_, "/p", Mode::Bundler); }
  Resolver node() { return make_resolver(fs_, "/p", Mode::Node); }

  std::shared_ptr<MemoryFileSystem> fs_;
};

// The configured list starts with mjs, yet a.js wins over a.mjs because the importer is itself a
// .js file.
TEST_F(DriverRelativeTest, ImporterExtensionBeforeConfiguredList) {
  fs_->file("/p/src/a.mjs");
  fs_->file("/p/src/a.js");
  Answer a = fixture::resolve(bundler(), "./a", "/p/src/x.js");
  EXPECT_EQ(a.path(), "/p/src/a.js");
  // The found file records nothing; the package.json search records its climb and its file.
  EXPECT_THAT(a.invalidations,
              UnorderedElementsAre("above:package.json@/p/src", "change:/p/package.json",
                                   "above:tsconfig.json@/p/src"));
}

TEST_F(DriverRelativeTest, FoundFileCarriesTheRecordOfItsCanonicalPath) {
  fs_->link("/p/src/y.js", "/p/src/x.js");
  // One resolver is kept for the loop, since the record check below needs the answers and the
  // interned path to come from the same cache.
  const Resolver r = bundler();
  for (const std::string_view specifier : {"./x.js", "./y.js", "./x", "../src/y.js"}) {
    Invalidations invalidations;
    auto out =
        resolve_with_options(r, specifier, "/p/src/x.js", SpecifierType::Esm, invalidations, {});
    ASSERT_TRUE(out) << specifier;
    const auto* found = std::get_if<Resolution::Path>(&out->resolution.value);
    ASSERT_NE(found, nullptr) << specifier;
    EXPECT_EQ(found->path(), "/p/src/x.js") << specifier;
    // Beyond equal text, this asks for the very record that interning the real path gives, also
    // when the specifier went through the link y.js.
    EXPECT_TRUE(found->file == r.path_cache().intern("/p/src/x.js")) << specifier;
    // Answers compare by their paths' text, also across caches.
    Cache other(std::make_shared<MemoryFileSystem>());
    EXPECT_EQ(out->resolution, Resolution::path(other.intern("/p/src/x.js"))) << specifier;
  }
}

// Both a.ts and a.tsx are missing, so the search moves on to the configured list, where mjs stands
// before js. The create entries are exactly the candidates that missed before the hit.
TEST_F(DriverRelativeTest, TypeScriptImporterTriesTsThenTsxThenTheList) {
  fs_->file("/p/src/a.mjs");
  fs_->file("/p/src/a.js");
  Answer a = fixture::resolve(bundler(), "./a", "/p/src/x.ts");
  EXPECT_EQ(a.path(), "/p/src/a.mjs");
  EXPECT_THAT(a.with_prefix("create:"),
              UnorderedElementsAre("create:/p/src/a.ts", "create:/p/src/a.tsx"));
}

// A request for a.js from a .ts importer finds a.ts. The same request inside node_modules fails
// although a.ts lies beside the importer, so the rewriting depends on where the importer is as
// well as on its extension.
TEST_F(DriverRelativeTest, TypeScriptRewritingOfJsNames) {
  fs_->file("/p/src/a.ts");
  fs_->file("/p/node_modules/q/x.ts");
  fs_->file("/p/node_modules/q/a.ts");
  EXPECT_EQ(fixture::resolve(bundler(), "./a.js", "/p/src/x.ts").path(), "/p/src/a.ts");
  Answer in_nm = fixture::resolve(bundler(), "./a.js", "/p/node_modules/q/x.ts");
  ASSERT_FALSE(in_nm.ok());
  EXPECT_EQ(in_nm.error_kind(), ResolverError::Kind::FileNotFound);
  // From a JavaScript importer there is no rewriting either.
  EXPECT_FALSE(fixture::resolve(bundler(), "./a.js", "/p/src/x.js").ok());
}

// Only the TypeScript files exist, so a hit can come from nothing but the rewriting: mjs to mts,
// cjs to cts, jsx to tsx.
TEST_F(DriverRelativeTest, RewritingMapsEachJsExtensionToItsTypeScriptOne) {
  fs_->file("/p/src/m.mts");
  fs_->file("/p/src/c.cts");
  fs_->file("/p/src/j.tsx");
  EXPECT_EQ(fixture::resolve(bundler(), "./m.mjs", "/p/src/x.ts").path(), "/p/src/m.mts");
  EXPECT_EQ(fixture::resolve(bundler(), "./c.cjs", "/p/src/x.ts").path(), "/p/src/c.cts");
  EXPECT_EQ(fixture::resolve(bundler(), "./j.jsx", "/p/src/x.ts").path(), "/p/src/j.tsx");
}

// The exact name a.js is tried first and missed, which gives the single create entry. Then the
// extension .mjs is appended to the full name rather than replacing .js.
TEST_F(DriverRelativeTest, NameWithExtensionGetsFurtherExtensionAppended) {
  fs_->file("/p/src/x.mjs");
  fs_->file("/p/src/a.js.mjs");
  Answer a = fixture::resolve(bundler(), "./a.js", "/p/src/x.mjs");
  EXPECT_EQ(a.path(), "/p/src/a.js.mjs");
  EXPECT_THAT(a.with_prefix("create:"), ElementsAre("create:/p/src/a.js"));
}

// Each missed extension leaves a create entry, because a file of that name would later win over
// the bare one. The .ts candidate is expected even though the importer is a .js file and the
// configured list has no ts.
TEST_F(DriverRelativeTest, BareNameIsTriedAsAFileOnlyAfterEveryExtension) {
  fs_->file("/p/src/LICENSE");
  Answer a = fixture::resolve(bundler(), "./LICENSE", "/p/src/x.js");
  EXPECT_EQ(a.path(), "/p/src/LICENSE");
  EXPECT_THAT(a.invalidations,
              IsSupersetOf({"create:/p/src/LICENSE.js", "create:/p/src/LICENSE.mjs",
                            "create:/p/src/LICENSE.ts", "create:/p/src/LICENSE.json"}));
}

// Both dir.js and dir/index.js exist, so the final slash alone decides. With it the directory
// wins, without it the file does.
TEST_F(DriverRelativeTest, TrailingSlashGoesStraightToTheDirectory) {
  fs_->file("/p/src/dir/index.js");
  fs_->file("/p/src/dir.js");
  Answer with_slash = fixture::resolve(bundler(), "./dir/", "/p/src/x.js");
  EXPECT_EQ(with_slash.path(), "/p/src/dir/index.js");
  // This is the name that would be probed if an extension were appended to the text ending in a
  // slash.
  EXPECT_FALSE(with_slash.has("create:/p/src/dir/.js"));
  EXPECT_EQ(fixture::resolve(bundler(), "./dir", "/p/src/x.js").path(), "/p/src/dir.js");
}

TEST_F(DriverRelativeTest, DirectoryRecordsItsPackageJsonAndResolvesIndex) {
  fs_->file("/p/src/dir/index.js");
  Answer a = fixture::resolve(bundler(), "./dir", "/p/src/x.js");
  EXPECT_EQ(a.path(), "/p/src/dir/index.js");
  // The missing package.json is part of the answer: creating one with a main field could lead to
  // another file than index.js.
  EXPECT_TRUE(a.has("create:/p/src/dir/package.json"));
  EXPECT_TRUE(a.has("create:/p/src/dir.js"));
  EXPECT_FALSE(a.has("create:/p/src/dir/index.js"));
}

// Neither a package.json that cannot be parsed nor a main that names a missing file is an error
// for a relative directory; both lead to its index.js.
TEST_F(DriverRelativeTest, BrokenOrMisleadingDirectoryPackageJsonFallsBackToIndex) {
  fs_->file("/p/src/bad/package.json", "{ \"main\": ");
  fs_->file("/p/src/bad/index.js");
  fs_->file("/p/src/gone/package.json", R"({"main": "./missing.js"})");
  fs_->file("/p/src/gone/index.js");
  Answer bad = fixture::resolve(bundler(), "./bad", "/p/src/x.js");
  EXPECT_EQ(bad.path(), "/p/src/bad/index.js");
  // A file with a syntax error records no condition of its own.
  EXPECT_FALSE(bad.has("change:/p/src/bad/package.json"));
  Answer gone = fixture::resolve(bundler(), "./gone", "/p/src/x.js");
  EXPECT_EQ(gone.path(), "/p/src/gone/index.js");
  // Here the file was read and its main was followed, so the answer depends both on its content
  // and on the missing target.
  EXPECT_TRUE(gone.has("change:/p/src/gone/package.json"));
  EXPECT_TRUE(gone.has("create:/p/src/gone/missing.js"));
}

// Following such a main as a directory entry would lead back to the same package.json, so the
// index has to be taken instead. Each spelling is tried by a relative path and by a package name,
// in both modes.
TEST_F(DriverRelativeTest, MainFieldNamingTheDirectoryItselfResolvesToIndex) {
  for (const char* main : {"", ".", "./"}) {
    SCOPED_TRACE(main);
    auto fs = std::make_shared<MemoryFileSystem>();
    fs->file("/p/src/x.js");
    // The raw string ends just after the opening quote of the value, so "./" gives {"main": "./"}.
    fs->file("/p/src/self/package.json", std::string(R"({"main": ")") + main + "\"}");
    fs->file("/p/src/self/index.js");
    fs->file("/p/node_modules/selfish/package.json", std::string(R"({"main": ")") + main + "\"}");
    fs->file("/p/node_modules/selfish/index.js");
    for (Mode mode : {Mode::Bundler, Mode::Node}) {
      Resolver r = make_resolver(fs, "/p", mode);
      EXPECT_EQ(fixture::resolve(r, "./self", "/p/src/x.js").path(), "/p/src/self/index.js");
      EXPECT_EQ(fixture::resolve(r, "selfish", "/p/src/x.js").path(),
                "/p/node_modules/selfish/index.js");
    }
  }
}

// The main of pp leads to lib, and the main of lib leads back to pp. The search must end with an
// error instead of going round. In qq the same loop exists, but lib has an index.js, which is the
// answer once the way back is given up.
TEST_F(DriverRelativeTest, EntriesThatLeadBackAndForthBetweenDirectoriesEnd) {
  fs_->file("/p/node_modules/pp/package.json", R"({"main": "./lib"})");
  fs_->file("/p/node_modules/pp/lib/package.json", R"({"main": ".."})");
  Answer a = fixture::resolve(bundler(), "pp", "/p/src/x.js");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error_kind(), ResolverError::Kind::ModuleEntryNotFound);
  fs_->file("/p/node_modules/qq/package.json", R"({"main": "./lib"})");
  fs_->file("/p/node_modules/qq/lib/package.json", R"({"main": ".."})");
  fs_->file("/p/node_modules/qq/lib/index.js");
  EXPECT_EQ(fixture::resolve(bundler(), "qq", "/p/src/x.js").path(),
            "/p/node_modules/qq/lib/index.js");
}

TEST_F(DriverRelativeTest, AbsoluteSpecifiers) {
  fs_->file("/p/abs/x.js");
  // In the bundler configuration a leading slash stands for the project root, so "/abs/x" becomes
  // /p/abs/x with the extension still to be found.
  EXPECT_EQ(fixture::resolve(bundler(), "/abs/x", "/p/src/x.js").path(), "/p/abs/x.js");
  fs_->file("/abs/y.js");
  fs_->file("/p/abs/y.js");
  // /abs/y.js exists as well, so this shows that a doubled slash does not escape to the root of
  // the file system.
  EXPECT_EQ(fixture::resolve(bundler(), "//abs/y", "/p/src/x.js").path(), "/p/abs/y.js");
  Answer missing = fixture::resolve(bundler(), "/abs/nope", "/p/src/x.js");
  ASSERT_FALSE(missing.ok());
  auto* fnf = missing.result.error().get_if<ResolverError::FileNotFound>();
  ASSERT_NE(fnf, nullptr);
  // The error keeps the specifier without its slash, and names as its origin the project root
  // joined with the index file name, "/p" and "index".
  EXPECT_EQ(fnf->relative, "abs/nope");
  EXPECT_EQ(fnf->from, "/p/index");

  // The node configuration reads the slash as the root of the file system. No /abs/x.js exists
  // there, and the error keeps the specifier unchanged; the full path below does resolve.
  Answer in_node = fixture::resolve(node(), "/abs/x", "/p/src/x.js");
  ASSERT_FALSE(in_node.ok());
  fnf = in_node.result.error().get_if<ResolverError::FileNotFound>();
  ASSERT_NE(fnf, nullptr);
  EXPECT_EQ(fnf->relative, "/abs/x");
  EXPECT_EQ(fnf->from, "/");
  EXPECT_EQ(fixture::resolve(node(), "/p/abs/x", "/p/src/x.js").path(), "/p/abs/x.js");
}

// The tilde stands for the directory of the nearest package.json above the importer. From
// /p/pkg/src/deep that is /p/pkg, not the project root /p.
TEST_F(DriverRelativeTest, TildeSpecifiers) {
  fs_->file("/p/pkg/package.json", "{}");
  fs_->file("/p/pkg/lib/util.js");
  fs_->file("/p/pkg/src/deep/f.js");
  EXPECT_EQ(fixture::resolve(bundler(), "~/lib/util", "/p/pkg/src/deep/f.js").path(),
            "/p/pkg/lib/util.js");
  // "~//x" stays inside the package.
  EXPECT_EQ(fixture::resolve(bundler(), "~//lib/util", "/p/pkg/src/deep/f.js").path(),
            "/p/pkg/lib/util.js");

  // This tree has no package.json at all, so the climb from /q/src ends without a package to start
  // from.
  auto bare = std::make_shared<MemoryFileSystem>();
  bare->file("/q/src/f.js");
  Answer none = fixture::resolve(make_resolver(bare, "/q", Mode::Bundler), "~/x", "/q/src/f.js");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error_kind(), ResolverError::Kind::PackageJsonNotFound);
  // The importer does lie in a package here, so the failure comes from the node configuration,
  // which does not resolve the tilde form.
  Answer off = fixture::resolve(node(), "~/x", "/p/pkg/src/deep/f.js");
  ASSERT_FALSE(off.ok());
  EXPECT_EQ(off.error_kind(), ResolverError::Kind::UnknownError);
}

TEST_F(DriverRelativeTest, HashSpecifiers) {
  // Replaces the empty package.json of the fixture. For "#u/a" the star stands for "a", which
  // gives ./src/u/a.js, while "#dep" leads to a bare name that is then looked up as a package.
  fs_->file("/p/package.json", R"({"imports": {"#u/*": "./src/u/*.js", "#dep": "dep"}})");
  fs_->file("/p/src/u/a.js");
  fs_->file("/p/node_modules/dep/index.js");
  EXPECT_EQ(fixture::resolve(bundler(), "#u/a", "/p/src/x.js").path(), "/p/src/u/a.js");
  EXPECT_EQ(fixture::resolve(bundler(), "#dep", "/p/src/x.js").path(),
            "/p/node_modules/dep/index.js");
  // imports targets are exact files: no extension search.
  Answer missing = fixture::resolve(bundler(), "#u/b", "/p/src/x.js");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error_kind(), ResolverError::Kind::PackageJsonNotFound);
  EXPECT_TRUE(missing.has("create:/p/src/u/b.js"));
  // A name without an entry in the map is told apart from an entry whose target is missing.
  Answer undefined_import = fixture::resolve(bundler(), "#nothing", "/p/src/x.js");
  ASSERT_FALSE(undefined_import.ok());
  auto* pje = undefined_import.result.error().get_if<ResolverError::PackageJsonError>();
  ASSERT_NE(pje, nullptr);
  EXPECT_EQ(pje->error, PackageJsonErrorKind::ImportNotDefined);

  // require('#x') reads the same map, in both modes.
  EXPECT_EQ(fixture::resolve(bundler(), "#u/a", "/p/src/x.js", SpecifierType::CommonJS).path(),
            "/p/src/u/a.js");
  EXPECT_EQ(fixture::resolve(node(), "#u/a", "/p/src/x.js", SpecifierType::CommonJS).path(),
            "/p/src/u/a.js");
  // As a URL the same text is only a fragment, so the imports map is not consulted.
  Answer url = fixture::resolve(bundler(), "#u/a", "/p/src/x.js", SpecifierType::Url);
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url.result->resolution, Resolution::external());
}

// "#e" has a branch for each kind of reference, while "#r" has only require and so must fail for
// an import.
TEST_F(DriverRelativeTest, HashSpecifierConditionsFollowTheReference) {
  fs_->file(
      "/p/package.json",
      R"({"imports": {"#e": {"import": "./e.mjs", "require": "./e.cjs"}, "#r": {"require": "./e.cjs"}}})");
  fs_->file("/p/e.mjs");
  fs_->file("/p/e.cjs");
  struct Case {
    const char* specifier;
    SpecifierType type;
    const char* path;  // nullptr: no match
  };
  const Case cases[] = {
      {"#e", SpecifierType::Esm, "/p/e.mjs"},
      {"#e", SpecifierType::CommonJS, "/p/e.cjs"},
      {"#r", SpecifierType::CommonJS, "/p/e.cjs"},
      {"#r", SpecifierType::Esm, nullptr},
  };
  // The two resolvers start from different conditions, NONE and NODE, but the kind of reference
  // must select the same branch in both.
  for (const auto& mode_resolver : {bundler(), node()}) {
    for (const Case& c : cases) {
      Answer a = fixture::resolve(mode_resolver, c.specifier, "/p/src/x.js", c.type);
      if (c.path == nullptr) {
        EXPECT_FALSE(a.ok()) << c.specifier;
      } else {
        EXPECT_EQ(a.path(), c.path) << c.specifier;
      }
    }
  }
}

TEST_F(DriverRelativeTest, UrlModeHasNoExtensionsAndNoDirectories) {
  fs_->file("/p/src/page.html");
  fs_->file("/p/src/a.js");
  fs_->file("/p/src/d/index.js");
  Answer a = fixture::resolve(bundler(), "./a", "/p/src/page.html", SpecifierType::Url);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error_kind(), ResolverError::Kind::FileNotFound);
  // That a.mjs was never recorded shows that no extension was tried, not merely that none matched.
  EXPECT_FALSE(a.has("create:/p/src/a.mjs"));
  EXPECT_FALSE(fixture::resolve(bundler(), "./d/", "/p/src/page.html", SpecifierType::Url).ok());
  // In a URL a name without "./" is still relative to the importing file, where the other types
  // would look for a package.
  EXPECT_EQ(fixture::resolve(bundler(), "a.js", "/p/src/page.html", SpecifierType::Url).path(),
            "/p/src/a.js");
  Answer ext =
      fixture::resolve(bundler(), "https://x.org/a.js", "/p/src/page.html", SpecifierType::Url);
  ASSERT_TRUE(ext.ok());
  EXPECT_EQ(ext.result->resolution, Resolution::external());
}

TEST_F(DriverRelativeTest, UrlSpecifiersOutsideUrlMode) {
  Answer a = fixture::resolve(bundler(), "HTTPS://x.org/a.js", "/p/src/x.js");
  ASSERT_FALSE(a.ok());
  auto* scheme = a.result.error().get_if<ResolverError::UnknownScheme>();
  ASSERT_NE(scheme, nullptr);
  // The scheme is reported in lower case although the specifier spells it HTTPS.
  EXPECT_EQ(scheme->scheme, "https");
}

// For an import, the fragment is dropped and "?raw" is handed back beside the path. For require,
// the question mark belongs to the file name, so the probe is for a file called "a.js?raw".
TEST_F(DriverRelativeTest, QueryIsReturnedOnlyForNonCommonJsSpecifiers) {
  fs_->file("/p/src/a.js");
  Answer esm = fixture::resolve(bundler(), "./a.js?raw#frag", "/p/src/x.js");
  ASSERT_TRUE(esm.ok());
  EXPECT_EQ(esm.result->query, std::optional<std::string>("?raw"));
  Answer cjs = fixture::resolve(bundler(), "./a.js?raw", "/p/src/x.js", SpecifierType::CommonJS);
  ASSERT_FALSE(cjs.ok());
  EXPECT_TRUE(cjs.has("create:/p/src/a.js?raw"));
}

TEST_F(DriverRelativeTest, InvalidSpecifierStopsBeforeTheDisk) {
  // Adding files is not counted, so equal counts before and after mean that neither building the
  // resolver nor the failed call touched the file system.
  int before = fs_->calls;
  Answer a = fixture::resolve(bundler(), "", "/p/src/x.js");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error_kind(), ResolverError::Kind::InvalidSpecifier);
  EXPECT_TRUE(a.invalidations.empty());
  EXPECT_EQ(fs_->calls, before);
  // A decoded package name of dots would name the parent of a node_modules directory.
  fs_->file("/p/node_modules/react/index.js");
  fs_->file("/p/x.js");
  // Decoded, "%2e%2e/x" would lead from node_modules to /p/x.js, and "%2e/react/index.js" to the
  // react file. Both exist, so a missing check would show up as a success.
  for (const char* dots : {"%2e%2e/x", "%2e%2e", "%2e/react/index.js"}) {
    Answer d = fixture::resolve(bundler(), dots, "/p/src/x.js");
    ASSERT_FALSE(d.ok()) << dots << " gave " << d.path();
    EXPECT_EQ(d.error_kind(), ResolverError::Kind::InvalidSpecifier) << dots;
  }
}

TEST_F(DriverRelativeTest, PathsWithoutParentsNeverStopTheProcess) {
  // Climbing to the file-system root: the package.json lookup is skipped and "/" is taken as
  // a directory.
  Answer root = fixture::resolve(bundler(), "../../../../..", "/p/src/x.js");
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error_kind(), ResolverError::Kind::FileNotFound);
  fs_->file("/index.js");
  EXPECT_EQ(fixture::resolve(node(), "../../../..", "/p/src/x.js").path(), "/index.js");
  // An importing path without a parent.
  for (const char* from : {"/", ""}) {
    SCOPED_TRACE(from);
    for (const char* spec : {"#x", "lodash", "fs", "@s/p/x"}) {
      // The answers are left open here; what counts is that each call returns.
      EXPECT_NO_FATAL_FAILURE(fixture::resolve(bundler(), spec, from)) << spec;
    }
    // A relative specifier has no directory to be taken against.
    int calls = fs_->calls;
    Answer rel = fixture::resolve(bundler(), "./a", from);
    ASSERT_FALSE(rel.ok());
    EXPECT_EQ(rel.error_kind(), ResolverError::Kind::FileNotFound);
    // Without a directory there is no candidate to probe, so the error must come without a single
    // file system call.
    EXPECT_EQ(fs_->calls, calls);
    Answer tilde = fixture::resolve(bundler(), "~/x", from);
    ASSERT_FALSE(tilde.ok());
    EXPECT_EQ(tilde.error_kind(), ResolverError::Kind::PackageJsonNotFound);
  }
}

TEST_F(DriverRelativeTest, FileAliasesAndTheBrowserMapOfTheEnclosingPackage) {
  // The root and /p/lib both map lib/node.js, to different targets. The answer therefore shows
  // whose browser map was applied.
  fs_->file("/p/package.json",
            R"({"alias": {"./src/a.js": false},
      "browser": {"./src/b.js": false, "./lib/node.js": "./nowhere.js"}})");
  fs_->file("/p/src/a.js");
  fs_->file("/p/src/b.js");
  fs_->file("/p/lib/package.json", R"({"browser": {"./node.js": "./browser.js"}})");
  fs_->file("/p/lib/node.js");
  fs_->file("/p/lib/browser.js");
  EXPECT_EQ(fixture::resolve(bundler(), "./a.js", "/p/src/x.js").result->resolution,
            Resolution::empty());
  // Even without the extension: the alias is looked up for every candidate.
  EXPECT_EQ(fixture::resolve(bundler(), "./a", "/p/src/x.js").result->resolution,
            Resolution::empty());
  // The package enclosing the candidate file applies its browser map too.
  EXPECT_EQ(fixture::resolve(bundler(), "../src/b.js", "/p/lib/x.js").result->resolution,
            Resolution::empty());
  EXPECT_EQ(fixture::resolve(bundler(), "./b.js", "/p/src/x.js").result->resolution,
            Resolution::empty());
  // The root package, when it does not enclose the file, contributes only its alias map.
  EXPECT_EQ(fixture::resolve(bundler(), "./node", "/p/lib/x.js").path(), "/p/lib/browser.js");
  // Without BROWSER among the entry fields the map of /p/lib is ignored, and the file itself is
  // the answer.
  Resolver no_browser = bundler();
  no_browser.entries = Fields::MAIN | Fields::MODULE;
  EXPECT_EQ(fixture::resolve(no_browser, "./node", "/p/lib/x.js").path(), "/p/lib/node.js");
  // The alias to false has no effect in the node configuration, so the real file is returned.
  EXPECT_EQ(fixture::resolve(node(), "./a.js", "/p/src/x.js").path(), "/p/src/a.js");
}

// The extensions mjs, cjs, json and node settle the type by themselves. For .js the nearest
// package.json above decides, and without a "type" of module the answer is CommonJs.
TEST_F(DriverRelativeTest, ModuleTypeOfResolvedFiles) {
  fs_->file("/p/esm/package.json", R"({"type": "module"})");
  fs_->file("/p/broken/package.json", "{");
  Resolver r = node();
  // The paths are only interned, never added as files: the type follows from the name and the
  // enclosing package, not from the file's content.
  auto type_of = [&](std::string_view path) {
    Invalidations inv;
    return resolve_module_type(r, r.cache->intern(path), inv);
  };
  EXPECT_EQ(*type_of("/p/a.mjs"), ModuleType::Module);
  EXPECT_EQ(*type_of("/p/a.cjs"), ModuleType::CommonJs);
  EXPECT_EQ(*type_of("/p/a.json"), ModuleType::Json);
  EXPECT_EQ(*type_of("/p/a.node"), ModuleType::CommonJs);
  EXPECT_EQ(*type_of("/p/esm/deep/a.js"), ModuleType::Module);
  EXPECT_EQ(*type_of("/p/src/a.js"), ModuleType::CommonJs);
  // An unreadable package.json is reported as an error; the search does not climb past it to the
  // valid one in /p.
  auto broken = type_of("/p/broken/a.js");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), ResolverError::Kind::JsonError);
  auto outside = std::make_shared<MemoryFileSystem>();
  Resolver bare = make_resolver(outside, "/q", Mode::Node);
  Invalidations inv;
  EXPECT_EQ(*resolve_module_type(bare, bare.cache->intern("/q/a.js"), inv), ModuleType::CommonJs);
  EXPECT_EQ(*resolve_module_type(bare, bare.cache->intern("/a.js"), inv), ModuleType::CommonJs);
}

// json is the last configured extension, so the first call probes many missing names. The second
// must take them all from the cache and still record the same invalidations, since its caller
// needs the full list too.
TEST_F(DriverRelativeTest, SecondResolutionRepeatsNoFileSystemCall) {
  fs_->file("/p/src/b.json");
  Resolver r = bundler();
  Answer first = fixture::resolve(r, "./b", "/p/src/x.ts");
  int calls = fs_->calls;
  Answer second = fixture::resolve(r, "./b", "/p/src/x.ts");
  EXPECT_EQ(second.path(), "/p/src/b.json");
  EXPECT_EQ(second.invalidations, first.invalidations);
  EXPECT_EQ(fs_->calls, calls);
}

}  // namespace
}  // namespace varlo::resolver
