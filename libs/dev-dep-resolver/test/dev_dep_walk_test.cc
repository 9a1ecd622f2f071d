/*
 * Runs walks over small file trees written by the fixture and checks the three things a walk
 * reports: change conditions, create conditions and the startup flag. Read counts taken from fs_
 * show which files were opened and how often, while stored() and lists_of() expose the record kept
 * for a single file. Walks in one test share the stored records, so a later walk can be answered
 * without reading; fresh_resolver() is called where a test has to start again after a file was
 * changed.
 */
#include "varlo/dev_dep/dev_dep_walk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "walk_fixture.h"

namespace varlo::dev_dep::testing {
namespace {

using Paths = std::set<std::string>;

TEST_F(WalkTest, ResolvedImportsAreChangeConditionsAndMissingOnesLeaveTheirAttempts) {
  write("config.js", "const p = require('./plugin.js');\nrequire('./missing.js');\n");
  write("plugin.js", "module.exports = 1;\n");
  const Outcome r = walk("config.js");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  // The comparison is exact, so it also shows that the walked file is not listed as its own
  // dependency.
  EXPECT_EQ(r.change, paths({"plugin.js"}));
  EXPECT_TRUE(r.create.count("path:" + path("missing.js"))) << "missing.js is watched";
  EXPECT_FALSE(r.startup);
  EXPECT_EQ(fs_->reads_of(path("config.js")), 1u);
  EXPECT_EQ(fs_->reads_of(path("plugin.js")), 1u);
}

// Here a.js does appear in its own change list, because it is imported by itself and by b.js. The
// read counts show that meeting a file which is still being walked does not open it again.
TEST_F(WalkTest, CyclesAndSelfImportsAreWalkedOnce) {
  write("a.js", "require('./b.js'); require('./a.js');\n");
  write("b.js", "import './a.js';\n");
  const Outcome r = walk("a.js");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.change, paths({"a.js", "b.js"}));
  EXPECT_EQ(fs_->reads_of(path("a.js")), 1u);
  EXPECT_EQ(fs_->reads_of(path("b.js")), 1u);
}

TEST_F(WalkTest, BuiltinsAndTypeOnlyImportsAddNoDependency) {
  write("config.js",
        "const fs = require('fs');\nimport 'node:path';\n"
        "import type { T } from './types.js';\nimport type Default from './types2.js';\n");
  write("types.js", "");
  write("types2.js", "");
  const Outcome r = walk("config.js");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.change.empty());
  EXPECT_FALSE(r.startup);
  // The file exists, so a read count of zero comes from skipping the import and not from a failed
  // lookup.
  EXPECT_EQ(fs_->reads_of(path("types.js")), 0u);
  // A type-only import is skipped before resolution: nothing about it is watched.
  for (const auto& c : r.create) EXPECT_EQ(c.find("types"), std::string::npos) << c;
}

// The contents would not lex or parse, so a successful walk shows they were left alone. The single
// read is config.js itself.
TEST_F(WalkTest, NonJavaScriptDependenciesAreRecordedButNotRead) {
  write("config.js", "require('./data.json'); require('./helper.ts'); require('./addon.node');\n");
  write("data.json", "{ not json at all");
  write("helper.ts", "this is ( not javascript");
  write("addon.node", "");
  const Outcome r = walk("config.js");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  EXPECT_EQ(r.change, paths({"data.json", "helper.ts", "addon.node"}));
  EXPECT_EQ(fs_->total_reads(), 1u);
}

// The same extensionless specifiers are tried under three module types: CommonJS by default, ES
// module through package.json, and ES module through the .mjs extension. In the ES-module cases
// the unresolved './util' and './dir' do not fail the walk; they are just absent from the change
// list.
TEST_F(WalkTest, CommonJsSearchesExtensionsWhileEsModulesNameFilesExactly) {
  write("cjs/config.js", "require('./util'); require('./dir');\n");
  write("cjs/util.js", "");
  write("cjs/dir/index.js", "");
  write("esm/package.json", R"({"type": "module"})");
  write("esm/config.js", "import './util';\nimport './dir';\nimport './exact.js';\n");
  write("esm/util.js", "");
  write("esm/dir/index.js", "");
  write("esm/exact.js", "");
  write("mjs/config.mjs", "import './util';\nimport './util.js';\n");
  write("mjs/util.js", "");

  const Outcome cjs = walk("cjs/config.js");
  ASSERT_TRUE(cjs.ok);
  EXPECT_EQ(cjs.change, paths({"cjs/util.js", "cjs/dir/index.js"}));
  const Outcome esm = walk("esm/config.js");
  ASSERT_TRUE(esm.ok);
  // The package.json read for the module type is watched too.
  EXPECT_EQ(esm.change, paths({"esm/exact.js", "esm/package.json"}));
  const Outcome mjs = walk("mjs/config.mjs");
  ASSERT_TRUE(mjs.ok);
  // The extension settles the module type here, and no package.json exists to be listed.
  EXPECT_EQ(mjs.change, paths({"mjs/util.js"}));
}

TEST_F(WalkTest, PackagesInNodeModulesAreResolvedAndWalked) {
  write("config.js", "require('plug');\nrequire('@scope/thing/sub.js');\n");
  write("node_modules/plug/package.json", R"({"main": "main.js"})");
  write("node_modules/plug/main.js", "require('./inner');\n");
  write("node_modules/plug/inner.js", "");
  write("node_modules/@scope/thing/package.json", R"({})");
  write("node_modules/@scope/thing/sub.js", "");
  const Outcome r = walk("config.js");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  // Both package.json files are listed beside the modules, since a change to either could send the
  // specifier to another file. The './inner' import is resolved from the directory of main.js, not
  // from that of config.js.
  EXPECT_EQ(r.change, paths({"node_modules/plug/main.js", "node_modules/plug/inner.js",
                             "node_modules/@scope/thing/sub.js", "node_modules/plug/package.json",
                             "node_modules/@scope/thing/package.json"}));
}

TEST_F(WalkTest, ComputedImportsThatCannotBeAnalysedNeedRecomputingOnStartup) {
  // In order: a bare variable, require used as a value, a conditional, and a call. None begins
  // with literal text from which a glob could be built.
  const char* sources[] = {
      "require(name);\n",
      "const r = require; r('./x');\n",
      "import(cond ? './a.js' : './b.js');\n",
      "import(path.join(dir, 'x'));\n",
  };
  int i = 0;
  for (const char* source : sources) {
    const std::string file = "startup" + std::to_string(i++) + ".js";
    write(file, source);
    const Outcome r = walk(file);
    ASSERT_TRUE(r.ok) << source;
    EXPECT_TRUE(r.startup) << source;
  }
  // This file has a fully literal import of its own, so its startup flag can come only from
  // startup0.js, which holds `require(name)`.
  write("plain.js", "require('./startup0.js');\n");
  const Outcome r = walk("plain.js");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.startup) << "a dependency's startup condition reaches its importer";
}

TEST_F(WalkTest, TemplateGlobRecordsItsPatternAndWalksEveryMatch) {
  write("config.js", "const load = (l) => import(`./locale/${l}.json`);\n");
  write("locale/en.json", "{");
  write("locale/de/at.json", "{");
  write("locale/readme.md", "");
  const Outcome r = walk("config.js");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  EXPECT_TRUE(r.create.count("glob:" + path("locale/**/*.json")));
  EXPECT_EQ(r.change, paths({"locale/en.json", "locale/de/at.json"}));
  // The matches are JSON, so they are recorded without being opened and config.js accounts for the
  // one read.
  EXPECT_EQ(fs_->total_reads(), 1u);
  EXPECT_FALSE(r.startup);
}

// A pattern ending in a wildcard names the files inside the directories it matches; the
// directories themselves are not read as modules.
TEST_F(WalkTest, GlobEndingInAWildcardWalksTheFilesBelowMatchingDirectories) {
  write("config.js", "module.exports = (name) => require('./locale/' + name);\n");
  write("locale/en.js", "require('./shared.js');\n");
  write("locale/shared.js", "");
  write("locale/sub/fr.json", "{}");
  write("locale/LICENSE", "Don't read this as JavaScript.\n");  // no extension: passed over
  const Outcome r = walk("config.js");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  EXPECT_TRUE(r.create.count("glob:" + path("locale/**")));
  EXPECT_EQ(r.change, paths({"locale/en.js", "locale/shared.js", "locale/sub/fr.json"}));
  EXPECT_EQ(fs_->reads_of(path("locale/en.js")), 1u);
  // shared.js is reached twice, as a match of the glob and through the require in en.js, yet it is
  // read once.
  EXPECT_EQ(fs_->reads_of(path("locale/shared.js")), 1u);

  // A glob over a directory that does not exist is no failure: it has no matches, but its pattern
  // is still recorded as a create condition.
  write("other.js", "require('./missing-dir/' + name);\n");
  const Outcome none = walk("other.js");
  ASSERT_TRUE(none.ok);
  EXPECT_TRUE(none.change.empty());
  EXPECT_TRUE(none.create.count("glob:" + path("missing-dir/**")));
}

TEST_F(WalkTest, EscapedLiteralTextMatchesItselfOnDisk) {
  write("config.js", "import('./pages/[id]/' + name);\nimport(`./a*b/${x}.js`);\n");
  write("pages/[id]/page.js", "");
  write("pages/i/page.js", "");  // what an unescaped [id] class would match
  write("a*b/one.js", "");
  // This is what an unescaped `a*b` would match if the literal star acted as a wildcard.
  write("axb/two.js", "");
  const Outcome r = walk("config.js");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  // The recorded condition keeps the escapes.
  EXPECT_TRUE(r.create.count("glob:" + path("pages/\\[id\\]/**")));
  EXPECT_TRUE(r.create.count("glob:" + path("a\\*b/**/*.js")));
  EXPECT_EQ(r.change, paths({"pages/[id]/page.js", "a*b/one.js"}));
}

TEST_F(WalkTest, AQueryAfterTheLiteralPathIsNotPartOfTheGlob) {
  write("config.mjs", "import('./theme.js?v=' + version);\n");
  write("theme.js", "");
  const Outcome r = walk("config.mjs");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  // The literal text is cut at the `?`, and the computed version after it adds no wildcard, which
  // leaves a pattern naming exactly one file.
  EXPECT_TRUE(r.create.count("glob:" + path("theme.js")));
  EXPECT_EQ(r.change, paths({"theme.js"}));
}

TEST_F(WalkTest, GlobsBelowADirectoryWithMetacharactersInItsName) {
  write("[app]/config.js", "require('./plugins/' + name);\n");
  write("[app]/plugins/one.js", "");
  // A one-letter directory that `[app]` would match if the enumerator read it as a character
  // class.
  write("a/plugins/two.js", "");
  const Outcome r = walk("[app]/config.js");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  // The directory part is recorded as it stands, without backslashes. Escapes are added to literal
  // text from the import, as in the `[id]` case above.
  EXPECT_TRUE(r.create.count("glob:" + path("[app]/plugins/**")));
  EXPECT_EQ(r.change, paths({"[app]/plugins/one.js"}));
}

TEST_F(WalkTest, GlobPatternsMayClimbAndNamePackages) {
  write("src/config.js",
        "import(`../shared/${x}.js`);\nimport('plug/themes/' + theme);\nimport('/abs/' + y);\n");
  write("shared/a.js", "");
  write("node_modules/plug/package.json", "{}");
  write("node_modules/plug/themes/dark.js", "");
  const Outcome r = walk("src/config.js");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  // The `..` removes src, so the glob is recorded below the root and not as src/../shared.
  EXPECT_TRUE(r.create.count("glob:" + path("shared/**/*.js")));
  EXPECT_TRUE(r.create.count("glob:" + path("node_modules/plug/themes/**")));
  // A pattern starting with a slash ignores the importing file's directory.
  EXPECT_TRUE(r.create.count("glob:/abs/**"));
  EXPECT_EQ(r.change, paths({"shared/a.js", "node_modules/plug/themes/dark.js",
                             "node_modules/plug/package.json"}));
}

// Two files with the same glob share one enumeration, but each stored record must still carry the
// glob. Otherwise a walk starting at b.js would lose the create condition.
TEST_F(WalkTest, TheSameGlobTwiceIsEnumeratedOnceAndRecordedForEachFile) {
  write("config.js", "require('./a.js'); require('./b.js');\n");
  write("a.js", "require('./locale/' + x);\n");
  write("b.js", "require('./locale/' + y);\n");
  write("locale/en.js", "");
  const Outcome r = walk("config.js");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(fs_->reads_of(path("locale/en.js")), 1u);
  for (const char* file : {"a.js", "b.js"}) {
    auto own = stored(file);
    ASSERT_NE(own, nullptr) << file;
    const Outcome o = lists_of(*own);
    EXPECT_TRUE(o.create.count("glob:" + path("locale/**"))) << file;
  }
  // Only the first file to meet the glob lists its matches.
  EXPECT_EQ(lists_of(*stored("a.js")).change, paths({"locale/en.js"}));
}

TEST_F(WalkTest, ASecondWalkReusesStoredRecordsAndReadsNothing) {
  write("config.js", "require('./a.js'); import('./locale/' + l); require('./missing');\n");
  // config.js and a.js import each other, so the stored records form a cycle that the second walk
  // has to get through as well.
  write("a.js", "require('./b.js'); require('./config.js');\n");
  write("b.js", "require('./data.json'); require(x);\n");
  write("data.json", "{}");
  write("locale/en.js", "require('./../a.js');\n");
  const Outcome first = walk("config.js");
  ASSERT_TRUE(first.ok) << first.error->to_string();
  // Baseline after the first walk. The later walks must leave this total unchanged.
  const size_t reads = fs_->total_reads();
  for (const char* file : {"config.js", "a.js", "b.js", "locale/en.js"}) {
    EXPECT_EQ(fs_->reads_of(path(file)), 1u) << file;
  }
  const Outcome second = walk("config.js");
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(fs_->total_reads(), reads);
  EXPECT_EQ(second.change, first.change);
  EXPECT_EQ(second.create, first.create);
  EXPECT_EQ(second.startup, first.startup);
  // The flag originates in b.js, from `require(x)`, and must survive being rebuilt from stored
  // records.
  EXPECT_TRUE(second.startup);
  // Starting from a dependency also reuses its record and the records below it.
  const Outcome from_a = walk("a.js");
  ASSERT_TRUE(from_a.ok);
  EXPECT_EQ(fs_->total_reads(), reads);
  // a.js reaches this file only through config.js, so the walk has followed the cycle back to its
  // original starting point.
  EXPECT_TRUE(from_a.change.count(path("locale/en.js")));
}

// Stored records refer to path records, which live as long as their path cache: the walk cache
// keeps that path cache alive after the resolver that made it lets go.
TEST_F(WalkTest, StoredRecordsOutliveTheResolverThatMadeThem) {
  write("config.js", "require('./a.js'); require('./missing.js');\n");
  write("a.js", "");
  ASSERT_TRUE(walk("config.js").ok);
  // The key has to be taken now, while base_ still holds the path cache.
  const resolver::InternedPath config = base_.cache->intern(path("config.js"));
  // A weak pointer watches the cache's lifetime without prolonging it; a shared one would make
  // both expiry checks meaningless.
  const std::weak_ptr<resolver::Cache> weak = base_.cache;
  base_.cache.reset();
  base_.project_root = {};
  EXPECT_FALSE(weak.expired());
  auto stored = dev_deps_->find(config);
  ASSERT_NE(stored, nullptr);
  // The lists are copied out before dev_deps_ is reset below, because that reset ends the life of
  // the path cache which the record refers to.
  const Outcome kept = lists_of(*stored);
  EXPECT_EQ(kept.change, paths({"a.js"}));
  EXPECT_TRUE(kept.create.count("path:" + path("missing.js")));
  dev_deps_.reset();
  EXPECT_TRUE(weak.expired());
}

TEST_F(WalkTest, AnyFailureFailsTheWholeWalkAndStoresNoUnfinishedFile) {
  write("config.js", "require('./ok.js'); require('./broken.js');\n");
  write("ok.js", "");
  write("broken.js", "const s = 'unterminated;\n");
  const Outcome r = walk("config.js");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error->kind, WalkError::Kind::Lex);
  EXPECT_EQ(r.error->file, path("broken.js"));
  // ok.js is imported first and has no imports, so it is complete before broken.js is met.
  // config.js stays unfinished because one of its dependencies failed, and so gets no record.
  EXPECT_NE(stored("ok.js"), nullptr) << "finished before the failure";
  EXPECT_EQ(stored("broken.js"), nullptr);
  EXPECT_EQ(stored("config.js"), nullptr);
  // The failure is not remembered: a fixed file walks.
  write("broken.js", "const s = 'fixed';\n");
  fresh_resolver();
  EXPECT_TRUE(walk("config.js").ok);
}

TEST_F(WalkTest, UnreadableFilesAndBadPackageJsonFailTheWalk) {
  const Outcome missing = walk("nope.js");
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.error->kind, WalkError::Kind::Read);

  write("bad/package.json", "{ broken");
  // The file is empty and imports nothing. Finding its module type is enough to reach the broken
  // package.json and fail the walk.
  write("bad/config.js", "");
  const Outcome bad = walk("bad/config.js");
  ASSERT_FALSE(bad.ok);
  EXPECT_EQ(bad.error->kind, WalkError::Kind::Resolver);
}

TEST_F(WalkTest, FilesThatAreNotJavaScriptYieldNothing) {
  for (const char* name : {"config.json", "config.ts", "style.css"}) {
    write(name, "whatever (");
    const Outcome r = walk(name);
    ASSERT_TRUE(r.ok) << name;
    EXPECT_TRUE(r.change.empty() && r.create.empty() && !r.startup) << name;
  }
  // The extension decides before the file is opened, so even the starting file is not read.
  EXPECT_EQ(fs_->total_reads(), 0u);
  // No extension, or only a leading dot: walked as JavaScript.
  write(".config", "require('./a.js');\n");
  write("a.js", "");
  EXPECT_EQ(walk(".config").change, paths({"a.js"}));
}

// Each file imports the next, 20000 levels deep, so a walk that used a native call frame per
// import would risk overflowing the stack. The repeated walk puts the same demand on the path that
// reuses stored records.
TEST_F(WalkTest, LongImportChainsDoNotExhaustTheStack) {
  constexpr int kLength = 20000;
  for (int i = 0; i < kLength; ++i) {
    write("chain/" + std::to_string(i) + ".js",
          i + 1 < kLength ? "require('./" + std::to_string(i + 1) + ".js');\n" : "");
  }
  const Outcome r = walk("chain/0.js");
  ASSERT_TRUE(r.ok);
  // Files 1 to 19999 are listed; file 0 is the starting point and nothing imports it.
  EXPECT_EQ(r.change.size(), static_cast<size_t>(kLength - 1));
  const Outcome again = walk("chain/0.js");
  EXPECT_EQ(again.change.size(), static_cast<size_t>(kLength - 1));
}

TEST_F(WalkTest, DependenciesAreWalkedDepthFirstInImportOrder) {
  // The first failure met depth-first is the one reported.
  write("config.js", "require('./a.js'); require('./b.js');\n");
  write("a.js", "require('./a2.js');\n");
  write("a2.js", "'bad a2\n");
  write("b.js", "'bad b\n");
  const Outcome r = walk("config.js");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error->file, path("a2.js"));
  // Both a2.js and b.js are broken. The walk goes config.js, a.js, a2.js and stops there, so b.js
  // is not opened even though config.js imports it directly.
  EXPECT_EQ(fs_->reads_of(path("b.js")), 0u);
}

}  // namespace
}  // namespace varlo::dev_dep::testing
