// Bare package specifiers: includeNodeModules, aliases, self-reference, the node_modules walk,
// the package entry step, exports and the module directory callback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver_test_fixture.h"

namespace varlo::resolver {
namespace {

using fixture::Answer;
using fixture::make_resolver;
using fixture::MemoryFileSystem;
using fixture::Mode;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// GoogleTest builds a new fixture object for each test, so a test can add to or overwrite these
// files without affecting the others. The lodash package.json writes its main without a leading
// "./" while react's has one, and fp.js is not mentioned in any package.json.
class PackageResolutionTest : public ::testing::Test {
 protected:
  PackageResolutionTest() : fs_(std::make_shared<MemoryFileSystem>()) {
    fs_->file("/p/package.json", R"({"name": "app"})");
    fs_->file("/p/src/x.js");
    fs_->file("/p/node_modules/react/package.json", R"({"main": "./index.js"})");
    fs_->file("/p/node_modules/react/index.js");
    fs_->file("/p/node_modules/lodash/package.json", R"({"main": "lodash.js"})");
    fs_->file("/p/node_modules/lodash/lodash.js");
    fs_->file("/p/node_modules/lodash/fp.js");
  }
  // Each call builds another Resolver over the same fs_, so files that a test adds between two
  // calls are there for the next resolver. In EntryStepFallbacks, "gone" fails first and resolves
  // once index.js has been added.
  Resolver bundler() { return make_resolver(fs_, "/p", Mode::Bundler); }
  Resolver node() { return make_resolver(fs_, "/p", Mode::Node); }

  std::shared_ptr<MemoryFileSystem> fs_;
};

TEST_F(PackageResolutionTest, MainEntryAndSubpath) {
  // The main value "lodash.js" is joined to the package directory. The specifier has no subpath,
  // so the package entry step gives the answer.
  Answer a = fixture::resolve(bundler(), "lodash", "/p/src/x.js");
  EXPECT_EQ(a.path(), "/p/node_modules/lodash/lodash.js");
  // The text after "@" is the directory the walk starts from, here the importer's own directory
  // /p/src, although the package is found one level higher in /p/node_modules.
  EXPECT_TRUE(a.has("above:node_modules/lodash@/p/src"));
  EXPECT_TRUE(a.has("change:/p/node_modules/lodash/package.json"));
  // This package.json has no exports, so the subpath is joined to the package directory and the
  // extension search turns fp into fp.js.
  EXPECT_EQ(fixture::resolve(bundler(), "lodash/fp", "/p/src/x.js").path(),
            "/p/node_modules/lodash/fp.js");
  Answer missing = fixture::resolve(bundler(), "lodash/nope", "/p/src/x.js");
  ASSERT_FALSE(missing.ok());
  auto* e = missing.result.error().get_if<ResolverError::ModuleSubpathNotFound>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->module, "lodash");
  // The reported path is the requested one without an extension, not one of the candidates that
  // the extension search may have tried.
  EXPECT_EQ(e->path, "/p/node_modules/lodash/nope");
  EXPECT_EQ(e->package_path, "/p/node_modules/lodash/package.json");
  Answer none = fixture::resolve(bundler(), "nothing-here", "/p/src/x.js");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error_kind(), ResolverError::Kind::ModuleNotFound);
  // One create condition stands for the whole walk.
  EXPECT_THAT(none.with_prefix("above:node_modules/"),
              ElementsAre("above:node_modules/nothing-here@/p/src"));
}

TEST_F(PackageResolutionTest, EveryLookupOfAPackageResolutionIsRecorded) {
  Answer a = fixture::resolve(bundler(), "lodash", "/p/src/x.js");
  EXPECT_EQ(a.path(), "/p/node_modules/lodash/lodash.js");
  // The matcher pairs entries one to one, so an extra or repeated entry fails the test just as a
  // missing one does. The fixture has no tsconfig.json, which is why it leaves an above: entry but
  // no change: entry, while both package.json files that were read have a change: entry.
  EXPECT_THAT(a.invalidations,
              UnorderedElementsAre("change:/p/package.json", "above:package.json@/p/src",
                                   "above:tsconfig.json@/p/src", "above:node_modules/lodash@/p/src",
                                   "change:/p/node_modules/lodash/package.json"));
  // Mode 2 has no aliases, no tsconfig.json and no root package lookup.
  Answer n = fixture::resolve(node(), "lodash", "/p/src/x.js");
  EXPECT_EQ(n.path(), "/p/node_modules/lodash/lodash.js");
  // /p/package.json is still listed here because it is the nearest package.json above the
  // importer, which this configuration looks up as well.
  EXPECT_THAT(n.invalidations,
              UnorderedElementsAre("change:/p/package.json", "above:package.json@/p/src",
                                   "above:node_modules/lodash@/p/src",
                                   "change:/p/node_modules/lodash/package.json"));
}

// The alias would lead to a file that exists, so an External answer shows that the include check
// was made before the alias map was read. The last assertion resolves the same specifier without
// the setting and does reach the aliased file.
TEST_F(PackageResolutionTest, IncludeNodeModulesComesBeforeAliases) {
  fs_->file("/p/package.json", R"({"alias": {"react": "./src/my-react.js"}})");
  fs_->file("/p/src/my-react.js");
  Resolver none = bundler();
  none.include_node_modules = std::make_shared<const IncludeNodeModules>(IncludeNodeModules{false});
  Answer a = fixture::resolve(none, "react", "/p/src/x.js");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.result->resolution, Resolution::external());

  Resolver mapped = bundler();
  // In the map form a package set to false becomes external, and one that the map does not name,
  // such as lodash, stays included.
  mapped.include_node_modules = std::make_shared<const IncludeNodeModules>(
      IncludeNodeModules{IncludeNodeModules::Map{{"react", false}}});
  EXPECT_EQ(fixture::resolve(mapped, "react", "/p/src/x.js").result->resolution,
            Resolution::external());
  EXPECT_EQ(fixture::resolve(mapped, "lodash", "/p/src/x.js").path(),
            "/p/node_modules/lodash/lodash.js");

  Resolver listed = bundler();
  // In the array form the listed packages are the included ones. The check uses the package name
  // and not the whole specifier: "react/jsx" is external because "react" is not listed, even
  // though no such file exists, and "lodash/fp" is included through "lodash".
  listed.include_node_modules = std::make_shared<const IncludeNodeModules>(
      IncludeNodeModules{IncludeNodeModules::Array{"lodash"}});
  EXPECT_EQ(fixture::resolve(listed, "react/jsx", "/p/src/x.js").result->resolution,
            Resolution::external());
  EXPECT_EQ(fixture::resolve(listed, "lodash/fp", "/p/src/x.js").path(),
            "/p/node_modules/lodash/fp.js");
  // With the package included the alias applies.
  EXPECT_EQ(fixture::resolve(bundler(), "react", "/p/src/x.js").path(), "/p/src/my-react.js");
}

TEST_F(PackageResolutionTest, SelfReferenceGoesThroughOwnExports) {
  // The importer's own package is named "app" and has exports, so "app" is answered from this map.
  // The package of the same name in node_modules is a decoy: reaching its other.js would mean that
  // the walk had come first.
  fs_->file("/p/package.json",
            R"({"name": "app", "exports": {".": "./src/main.js", "./util": "./src/util.js"}})");
  fs_->file("/p/src/main.js");
  fs_->file("/p/src/util.js");
  fs_->file("/p/node_modules/app/package.json", R"({"main": "other.js"})");
  fs_->file("/p/node_modules/app/other.js");
  EXPECT_EQ(fixture::resolve(bundler(), "app", "/p/src/x.js").path(), "/p/src/main.js");
  EXPECT_EQ(fixture::resolve(bundler(), "app/util", "/p/src/x.js").path(), "/p/src/util.js");
  // The file /p/src/util.js exists, but the exports map has no "./src/util.js" key. The
  // self-reference therefore ends with an error and does not go on to node_modules/app.
  Answer hidden = fixture::resolve(bundler(), "app/src/util.js", "/p/src/x.js");
  ASSERT_FALSE(hidden.ok());
  EXPECT_EQ(hidden.error_kind(), ResolverError::Kind::PackageJsonError);
}

TEST_F(PackageResolutionTest, WalkSkipsNodeModulesDirectoriesAsBases) {
  fs_->file("/p/node_modules/a/index.js");
  // This decoy would be found if /p/node_modules were itself used as a base. From
  // /p/node_modules/a the walk tries a/node_modules/b, leaves out /p/node_modules/node_modules/b
  // and then finds /p/node_modules/b.
  fs_->file("/p/node_modules/node_modules/b/index.js");
  fs_->file("/p/node_modules/b/index.js");
  Answer a = fixture::resolve(bundler(), "b", "/p/node_modules/a/index.js");
  EXPECT_EQ(a.path(), "/p/node_modules/b/index.js");
  EXPECT_TRUE(a.has("above:node_modules/b@/p/node_modules/a"));
  // Once a nested copy exists, the nearest directory wins over the one in /p/node_modules.
  fs_->file("/p/node_modules/a/node_modules/b/index.js");
  Resolver r = bundler();
  EXPECT_EQ(fixture::resolve(r, "b", "/p/node_modules/a/index.js").path(),
            "/p/node_modules/a/node_modules/b/index.js");
  // The walk does not stop at the project root /p: it goes on up to the root of the file system.
  fs_->file("/node_modules/c/index.js");
  EXPECT_EQ(fixture::resolve(r, "c", "/p/node_modules/a/index.js").path(),
            "/node_modules/c/index.js");
}

TEST_F(PackageResolutionTest, ExportsMapDecidesEvenWhenTheFileExists) {
  fs_->file("/p/node_modules/ex/package.json", R"({"name": "ex", "exports": {
      ".": {"import": "./esm/index.mjs", "require": "./cjs/index.cjs"},
      "./feature": "./feature.js", "./missing": "./missing.js"}})");
  fs_->file("/p/node_modules/ex/esm/index.mjs");
  fs_->file("/p/node_modules/ex/cjs/index.cjs");
  fs_->file("/p/node_modules/ex/feature.js");
  fs_->file("/p/node_modules/ex/secret.js");
  // With no specifier type given, the import condition is the one that matches. The CommonJS
  // request below picks the require branch of the same entry.
  EXPECT_EQ(fixture::resolve(bundler(), "ex", "/p/src/x.js").path(),
            "/p/node_modules/ex/esm/index.mjs");
  EXPECT_EQ(fixture::resolve(bundler(), "ex", "/p/src/x.js", SpecifierType::CommonJS).path(),
            "/p/node_modules/ex/cjs/index.cjs");
  // secret.js is on disk, but no exports key covers it. The answer is an error about the
  // package.json, and the file is not tried.
  Answer secret = fixture::resolve(bundler(), "ex/secret.js", "/p/src/x.js");
  ASSERT_FALSE(secret.ok());
  auto* e = secret.result.error().get_if<ResolverError::PackageJsonError>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->error, PackageJsonErrorKind::PackagePathNotExported);
  EXPECT_EQ(e->module, "ex");
  // Here the key "./missing" does match, so the failure concerns the target file. The error is
  // ModuleSubpathNotFound, and its path is the mapped target missing.js rather than the requested
  // "ex/missing".
  Answer missing = fixture::resolve(bundler(), "ex/missing", "/p/src/x.js");
  ASSERT_FALSE(missing.ok());
  auto* m = missing.result.error().get_if<ResolverError::ModuleSubpathNotFound>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->path, "/p/node_modules/ex/missing.js");
  // Call conditions replace the derived import/require conditions.
  CallConditions require_only = CallConditions::from_names(std::vector<std::string>{"require"});
  // The type is still Esm, which would otherwise select the import branch. Since the given names
  // take the place of the derived ones, "import" is not active and "require" is the first key that
  // matches.
  EXPECT_EQ(
      fixture::resolve(bundler(), "ex", "/p/src/x.js", SpecifierType::Esm, require_only).path(),
      "/p/node_modules/ex/cjs/index.cjs");
}

TEST_F(PackageResolutionTest, ExportsTargetsGetExtensionSearchOnlyWithTheFlag) {
  // The pattern sends "loose/a" to ./lib/a, which does not exist as written. The bundler
  // configuration finds it by adding .js, while the Node.js one takes the target literally and
  // reports a missing subpath.
  fs_->file("/p/node_modules/loose/package.json", R"({"exports": {"./*": "./lib/*"}})");
  fs_->file("/p/node_modules/loose/lib/a.js");
  EXPECT_EQ(fixture::resolve(bundler(), "loose/a", "/p/src/x.js").path(),
            "/p/node_modules/loose/lib/a.js");
  Answer strict = fixture::resolve(node(), "loose/a", "/p/src/x.js");
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error_kind(), ResolverError::Kind::ModuleSubpathNotFound);
}

TEST_F(PackageResolutionTest, EntryStepFallbacks) {
  // A package.json without any entry field leads to the index lookup. When that fails too, the
  // error names the extensionless index path and is a ModuleSubpathNotFound, because there is no
  // entry field to blame.
  fs_->file("/p/node_modules/bare/package.json", "{}");
  Answer bare = fixture::resolve(bundler(), "bare", "/p/src/x.js");
  ASSERT_FALSE(bare.ok());
  auto* e = bare.result.error().get_if<ResolverError::ModuleSubpathNotFound>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, "/p/node_modules/bare/index");

  // A main that points to a missing file is not reported at once: the index file is tried first,
  // and only if that is missing as well does the error name the field and its joined path. Adding
  // index.js below turns the same request into a success.
  fs_->file("/p/node_modules/gone/package.json", R"({"main": "dist/gone.js"})");
  Answer gone = fixture::resolve(bundler(), "gone", "/p/src/x.js");
  ASSERT_FALSE(gone.ok());
  auto* entry = gone.result.error().get_if<ResolverError::ModuleEntryNotFound>();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->field, "main");
  EXPECT_EQ(entry->entry_path, "/p/node_modules/gone/dist/gone.js");
  fs_->file("/p/node_modules/gone/index.js");
  EXPECT_EQ(fixture::resolve(bundler(), "gone", "/p/src/x.js").path(),
            "/p/node_modules/gone/index.js");

  // module wins over main in the bundler configuration, main alone counts for Node.js.
  fs_->file("/p/node_modules/dual/package.json", R"({"main": "m.cjs", "module": "m.mjs"})");
  fs_->file("/p/node_modules/dual/m.cjs");
  fs_->file("/p/node_modules/dual/m.mjs");
  EXPECT_EQ(fixture::resolve(bundler(), "dual", "/p/src/x.js").path(),
            "/p/node_modules/dual/m.mjs");
  EXPECT_EQ(fixture::resolve(node(), "dual", "/p/src/x.js").path(), "/p/node_modules/dual/m.cjs");
}

TEST_F(PackageResolutionTest, SourceFieldOfALocalPackageNeverFallsBackToMain) {
  // A package outside node_modules, reached through the module directory callback.
  fs_->file("/p/packages/lib/package.json",
            R"({"name": "lib", "source": "src/missing.ts", "main": "dist/index.js"})");
  fs_->file("/p/packages/lib/dist/index.js");
  Resolver r = bundler();
  // The callback gets the package name and returns the package directory, and the resolver then
  // reads the package.json there. The second argument is not used here. For a name other than
  // "lib" it returns an error, which becomes the answer.
  r.module_dir_resolver = std::make_shared<const ModuleDirResolver>(
      [](std::string_view name, std::string_view) -> Result<std::string, ResolverError> {
        if (name == "lib") return std::string("/p/packages/lib");
        return unexpected(ResolverError::module_not_found(std::string(name)));
      });
  Answer a = fixture::resolve(r, "lib", "/p/src/x.js");
  ASSERT_FALSE(a.ok());
  auto* e = a.result.error().get_if<ResolverError::ModuleEntryNotFound>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->field, "source");
  // An index file in the package directory is still accepted after the source field fails, and the
  // main field stays out of play.
  fs_->file("/p/packages/lib/index.ts");
  // The second resolver is a new one but shares the same callback object through its shared
  // pointer.
  Resolver fresh = bundler();
  fresh.module_dir_resolver = r.module_dir_resolver;
  EXPECT_EQ(fixture::resolve(fresh, "lib", "/p/src/x.ts").path(), "/p/packages/lib/index.ts");
  // react is installed in /p/node_modules, so a ModuleNotFound shows that the resolver did not
  // fall back to the walk after the callback failed.
  Answer other = fixture::resolve(r, "react", "/p/src/x.js");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error_kind(), ResolverError::Kind::ModuleNotFound);
  // The callback replaces the node_modules walk: nothing is recorded for it.
  EXPECT_TRUE(other.with_prefix("above:node_modules/").empty());
}

TEST_F(PackageResolutionTest, BrokenPackageJsonInNodeModulesIsTheAnswer) {
  fs_->file("/p/node_modules/broken/package.json", "{\"main\": \"a.js\",}");
  fs_->file("/p/node_modules/broken/index.js");
  Answer a = fixture::resolve(bundler(), "broken", "/p/src/x.js");
  ASSERT_FALSE(a.ok());
  auto* e = a.result.error().get_if<ResolverError::JsonError>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, "/p/node_modules/broken/package.json");
  EXPECT_EQ(e->line, 1u);
}

TEST_F(PackageResolutionTest, PackageWithoutPackageJson) {
  fs_->file("/p/node_modules/loose/index.js");
  fs_->file("/p/node_modules/loose/sub/thing.js");
  fs_->file("/p/node_modules/loose/dir/index.js");
  EXPECT_EQ(fixture::resolve(bundler(), "loose", "/p/src/x.js").path(),
            "/p/node_modules/loose/index.js");
  // The subpath is resolved inside the directory, never answered with its index file.
  EXPECT_EQ(fixture::resolve(bundler(), "loose/sub/thing", "/p/src/x.js").path(),
            "/p/node_modules/loose/sub/thing.js");
  // A subpath that names a directory is answered with that directory's index file, in the Node.js
  // configuration too.
  EXPECT_EQ(fixture::resolve(node(), "loose/dir", "/p/src/x.js").path(),
            "/p/node_modules/loose/dir/index.js");
  Answer missing = fixture::resolve(bundler(), "loose/nope", "/p/src/x.js");
  ASSERT_FALSE(missing.ok());
  auto* e = missing.result.error().get_if<ResolverError::ModuleSubpathNotFound>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, "/p/node_modules/loose/nope");
  // A package.json that was looked for and not found is recorded with create:, since adding one
  // later could change the answer.
  EXPECT_TRUE(missing.has("create:/p/node_modules/loose/package.json"));
  // The directory exists but has neither a package.json nor an index file, and the result is
  // ModuleNotFound. Compare the "bare" package above: it has a package.json, and the same lack of
  // an entry gives ModuleSubpathNotFound.
  fs_->dir("/p/node_modules/empty");
  Answer empty = fixture::resolve(bundler(), "empty", "/p/src/x.js");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error_kind(), ResolverError::Kind::ModuleNotFound);
}

TEST_F(PackageResolutionTest, AliasesOfRootAndEnclosingPackage) {
  // The keys cover the different target kinds: another package, a global, false for an empty
  // module, a local path, and a file key that is relative to this package.json. Alias and browser
  // both name react, and never.js is not created, so a result from browser would fail.
  fs_->file("/p/package.json", R"({"alias": {"react": "preact/compat", "jquery": {"global": "$"},
      "fs": false, "lodash": "./vendor/lodash.js", "./src/legacy.js": "./src/modern.js"},
      "browser": {"react": "./never.js"}})");
  fs_->file("/p/node_modules/preact/package.json", "{}");
  fs_->file("/p/node_modules/preact/compat/index.js");
  fs_->file("/p/node_modules/preact/compat/jsx-runtime.js");
  // The alias target ./vendor/lodash.js is a directory here despite its name. The rest of
  // "lodash/fp" is appended to the target, giving /p/vendor/lodash.js/fp, and the extension search
  // then finds fp.js.
  fs_->file("/p/vendor/lodash.js/fp.js");
  fs_->file("/p/src/legacy.js");
  fs_->file("/p/src/modern.js");
  EXPECT_EQ(fixture::resolve(bundler(), "react", "/p/src/x.js").path(),
            "/p/node_modules/preact/compat/index.js");
  EXPECT_EQ(fixture::resolve(bundler(), "react/jsx-runtime", "/p/src/x.js").path(),
            "/p/node_modules/preact/compat/jsx-runtime.js");
  EXPECT_EQ(fixture::resolve(bundler(), "jquery", "/p/src/x.js").result->resolution,
            Resolution::global("$"));
  // The false alias is applied before the builtin check, so "fs" becomes an empty module here,
  // while the Node.js configuration below reports the builtin.
  EXPECT_EQ(fixture::resolve(bundler(), "fs", "/p/src/x.js").result->resolution,
            Resolution::empty());
  EXPECT_EQ(fixture::resolve(bundler(), "lodash/fp", "/p/src/x.js").path(),
            "/p/vendor/lodash.js/fp.js");
  // The specifier is first made absolute as /p/src/legacy.js and then matched against the key
  // "./src/legacy.js" of /p/package.json, so the importer's directory does not have to match the
  // key's spelling.
  EXPECT_EQ(fixture::resolve(bundler(), "./legacy.js", "/p/src/x.js").path(), "/p/src/modern.js");
  // Mode 2 has no aliases.
  EXPECT_EQ(fixture::resolve(node(), "fs", "/p/src/x.js").result->resolution,
            Resolution::builtin({"", "fs"}));
  EXPECT_EQ(fixture::resolve(node(), "react", "/p/src/x.js").path(),
            "/p/node_modules/react/index.js");
}

TEST_F(PackageResolutionTest, AliasesThatLoopEndWithAClearError) {
  // Two packages whose aliases send a file back and forth.
  fs_->file("/p/package.json", R"({"alias": {"./a/x.js": "./b/x.js"}})");
  // The root map sends /p/a/x.js to /p/b/x.js. That file belongs to the package /p/b, whose own
  // map sends it back to /p/a/x.js, so the first step comes round again exactly.
  fs_->file("/p/b/package.json", R"({"alias": {"./x.js": "../a/x.js"}})");
  fs_->file("/p/a/x.js");
  fs_->file("/p/b/x.js");
  Answer a = fixture::resolve(bundler(), "../a/x.js", "/p/src/x.js");
  ASSERT_FALSE(a.ok());
  auto* io = a.result.error().get_if<ResolverError::IOError>();
  ASSERT_NE(io, nullptr);
  // Calling rfind with position 0 and comparing with 0 is a starts-with test. The rest of the
  // message is left open.
  EXPECT_EQ(io->error->message().rfind("Circular alias: ", 0), 0u) << io->error->message();

  // Glob aliases of two packages whose targets match each other's keys grow the specifier on
  // every step, so no step repeats exactly.
  auto fs = std::make_shared<MemoryFileSystem>();
  // The specifier grows from a/q.js to b/q.y.js, then a/q.y.z.js, then b/q.y.z.y.js and so on. A
  // check for repeated steps would not end this, so a limit on nesting has to. None of these
  // target files exist.
  fs->file("/p/package.json", R"({"alias": {"./a/*.js": "./b/$1.y.js"}})");
  fs->file("/p/b/package.json", R"({"alias": {"./*.js": "../a/$1.z.js"}})");
  fs->file("/p/src/x.js");
  Answer grow =
      fixture::resolve(make_resolver(fs, "/p", Mode::Bundler), "../a/q.js", "/p/src/x.js");
  ASSERT_FALSE(grow.ok());
  auto* grown = grow.result.error().get_if<ResolverError::IOError>();
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->error->message().rfind("Too many nested aliases: ", 0), 0u);

  // An alias that leads to itself through a package name simply falls through.
  fs_->file("/p/package.json", R"({"alias": {"grow-*": "grow-x-$1"}})");
  Answer once = fixture::resolve(bundler(), "grow-a", "/p/src/x.js");
  ASSERT_FALSE(once.ok());
  EXPECT_EQ(once.error_kind(), ResolverError::Kind::ModuleNotFound);

  // An alias to itself simply falls through to node_modules.
  fs_->file("/p/package.json", R"({"alias": {"react": "react"}})");
  EXPECT_EQ(fixture::resolve(bundler(), "react", "/p/src/x.js").path(),
            "/p/node_modules/react/index.js");
}

TEST_F(PackageResolutionTest, BuiltinsAndSchemes) {
  EXPECT_EQ(fixture::resolve(bundler(), "fs", "/p/src/x.js").result->resolution,
            Resolution::builtin({"", "fs"}));
  // "test" is a builtin just with its node: prefix, and the scheme is kept in the result. "fs"
  // above needs no prefix and has an empty scheme.
  EXPECT_EQ(fixture::resolve(bundler(), "node:test", "/p/src/x.js").result->resolution,
            Resolution::builtin({"node", "test"}));
  EXPECT_EQ(fixture::resolve(bundler(), "npm:lodash/fp", "/p/src/x.js").path(),
            "/p/node_modules/lodash/fp.js");
  // A bare package name in a URL context is an import.
  EXPECT_EQ(
      fixture::resolve(bundler(), "npm:react", "/p/src/index.html", SpecifierType::Url).path(),
      "/p/node_modules/react/index.js");
}

TEST_F(PackageResolutionTest, AliasTargetsKeepTheConditionsOfTheAliasedImport) {
  // The nested request of an alias is written as require() in the package.json, yet it keeps
  // the conditions of the import being aliased, and its per-call names.
  fs_->file("/p/package.json", R"({"alias": {"x": "cond", "y/*": "cond/$1"}})");
  // In "./sub", my-env comes before import and require, so it wins when its name is given in the
  // call. Without that name the import or require branch is chosen from the specifier type.
  fs_->file("/p/node_modules/cond/package.json", R"({"exports": {
      ".": {"import": "./i.js", "require": "./r.js"},
      "./sub": {"my-env": "./custom.js", "import": "./si.js", "require": "./sr.js"}}})");
  for (const char* f : {"i.js", "r.js", "si.js", "sr.js", "custom.js"}) {
    fs_->file(std::string("/p/node_modules/cond/") + f);
  }
  struct C {
    const char* specifier;
    SpecifierType type;
    CallConditions conditions;
    const char* path;
  };
  // Empty conditions mean that import or require is derived from the type. For "y/sub" the glob
  // captures "sub", the alias target becomes "cond/sub", and the "./sub" entry of the exports map
  // decides.
  for (const C& c : {
           C{"x", SpecifierType::Esm, {}, "/p/node_modules/cond/i.js"},
           C{"x", SpecifierType::CommonJS, {}, "/p/node_modules/cond/r.js"},
           C{"y/sub", SpecifierType::Esm, {}, "/p/node_modules/cond/si.js"},
           C{"y/sub", SpecifierType::CommonJS, {}, "/p/node_modules/cond/sr.js"},
           C{"y/sub", SpecifierType::Esm,
             CallConditions::from_names(std::vector<std::string>{"my-env"}),
             "/p/node_modules/cond/custom.js"},
       }) {
    EXPECT_EQ(fixture::resolve(bundler(), c.specifier, "/p/src/x.js", c.type, c.conditions).path(),
              c.path)
        << c.specifier;
  }
}

TEST_F(PackageResolutionTest, RootAliasWinsOverTheEnclosingPackage) {
  fs_->file("/p/package.json", R"({"alias": {"react": "./root-react.js"}})");
  fs_->file("/p/root-react.js");
  // Both maps name react, but lodash is in this one alone. An alias target is relative to the
  // package.json that holds it, so "./lib-lodash.js" means /p/lib/lib-lodash.js.
  fs_->file("/p/lib/package.json",
            R"({"alias": {"react": "./lib-react.js", "lodash": "./lib-lodash.js"}})");
  fs_->file("/p/lib/lib-react.js");
  fs_->file("/p/lib/lib-lodash.js");
  fs_->file("/p/lib/x.js");
  EXPECT_EQ(fixture::resolve(bundler(), "react", "/p/lib/x.js").path(), "/p/root-react.js");
  EXPECT_EQ(fixture::resolve(bundler(), "lodash", "/p/lib/x.js").path(), "/p/lib/lib-lodash.js");
  // Outside that package only the root's map applies.
  EXPECT_EQ(fixture::resolve(bundler(), "lodash", "/p/src/x.js").path(),
            "/p/node_modules/lodash/lodash.js");
}

}  // namespace
}  // namespace varlo::resolver
