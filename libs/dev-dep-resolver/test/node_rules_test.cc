// Each reference of a walked file is resolved the way Node.js resolves it: require() by the
// CommonJS rules with the "require" condition, imports by the ES-module rules with "import",
// both preferring "module-sync"; calls of functions made by createRequire are require calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varlo/dev_dep/require_bindings.h"
#include "varlo/esm_lexer/lex_imports.h"
#include "walk_fixture.h"

namespace varlo::dev_dep::testing {
namespace {

// Three packages separate the cases: `e` tells import from require, `s` offers "module-sync" ahead
// of the alternatives, and `a` offers "node-addons" ahead of its default. The kind of the
// reference selects the conditions, not the kind of the file that holds it.
TEST_F(WalkTest, EachReferenceUsesTheConditionsOfItsOwnKind) {
  write("node_modules/e/package.json",
        R"({"exports": {"import": "./e.mjs", "require": "./e.cjs"}})");
  write("node_modules/e/e.mjs", "");
  write("node_modules/e/e.cjs", "");
  // Conditions are tried in the order they are written, so "module-sync" wins for both kinds of
  // reference. Without it, an import would go to i.mjs and a require to d.cjs.
  write("node_modules/s/package.json",
        R"({"exports": {"module-sync": "./sync.js", "import": "./i.mjs", "default": "./d.cjs"}})");
  write("node_modules/s/sync.js", "");
  // A require has to accept "node-addons", or it would fall through to "default" and name
  // fallback.js, which is not written here.
  write("node_modules/a/package.json",
        R"({"exports": {"node-addons": "./addon.node", "default": "./fallback.js"}})");
  write("node_modules/a/addon.node", "");
  struct Case {
    const char* file;  // written with the source below
    const char* source;
    std::vector<const char*> listed;  // below node_modules/
    std::vector<const char*> absent;
  };
  const Case cases[] = {
      {"cjs.js", "require('e');", {"e/e.cjs"}, {"e/e.mjs"}},
      {"esm.mjs", "import 'e';", {"e/e.mjs"}, {"e/e.cjs"}},
      // import() in a CommonJS file follows the ES-module rules.
      {"dyn.cjs", "import('e');", {"e/e.mjs"}, {"e/e.cjs"}},
      // require() in an ES module (through createRequire) follows the CommonJS rules.
      {"req.mjs",
       "import { createRequire } from 'node:module';\n"
       "const require = createRequire(import.meta.url);\nrequire('e');",
       {"e/e.cjs"},
       {"e/e.mjs"}},
      {"sync-esm.mjs", "import 's';", {"s/sync.js"}, {"s/i.mjs"}},
      {"sync-cjs.cjs", "require('s');", {"s/sync.js"}, {"s/d.cjs"}},
      {"addon.cjs", "require('a');", {"a/addon.node"}, {"a/fallback.js"}},
  };
  for (const Case& c : cases) {
    write(c.file, c.source);
    const Outcome r = walk(c.file);
    ASSERT_TRUE(r.ok) << c.file << ": " << r.error->to_string();
    for (const char* rel : c.listed) {
      EXPECT_TRUE(r.change.count(path(std::string("node_modules/") + rel))) << c.file << " " << rel;
    }
    for (const char* rel : c.absent) {
      EXPECT_FALSE(r.change.count(path(std::string("node_modules/") + rel)))
          << c.file << " " << rel;
    }
  }
}

// A bare package import may still fall back on "main" or an index file, even from an ES module.
// That leniency ends at the package entry: subpaths such as 'sub/file' get no extension and no
// index lookup.
TEST_F(WalkTest, AnImportedPackageWithoutEntryFieldFallsBackOnItsIndexFile) {
  write("node_modules/plain/package.json", R"({"name": "plain"})");
  // This is a .js file in a package without a "type", so its own './inner' follows the CommonJS
  // rules and finds inner.js.
  write("node_modules/plain/index.js", "require('./inner');");
  write("node_modules/plain/inner.js", "");
  write("node_modules/bare/index.js", "");  // no package.json at all
  // The entry has no extension, so resolving it takes the search that turns lib/entry into
  // lib/entry.js.
  write("node_modules/main/package.json", R"({"main": "lib/entry"})");
  write("node_modules/main/lib/entry.js", "");
  write("node_modules/sub/package.json", R"({"name": "sub"})");
  write("node_modules/sub/file.js", "");
  write("node_modules/sub/dir/index.js", "");
  write("config.mjs",
        "import 'plain';\nimport 'bare';\nimport 'main';\n"
        // Subpaths of an import name files exactly, as Node.js requires.
        "import 'sub/file';\nimport 'sub/dir';\n");
  const Outcome r = walk("config.mjs");
  // The two subpath imports cannot be resolved, and the walk must succeed all the same.
  ASSERT_TRUE(r.ok) << r.error->to_string();
  for (const char* rel :
       {"plain/index.js", "plain/inner.js", "bare/index.js", "main/lib/entry.js"}) {
    EXPECT_TRUE(r.change.count(path(std::string("node_modules/") + rel))) << rel;
  }
  EXPECT_FALSE(r.change.count(path("node_modules/sub/file.js")));
  EXPECT_FALSE(r.change.count(path("node_modules/sub/dir/index.js")));
}

TEST_F(WalkTest, RequireOfAHashSpecifierReadsThePackageImports) {
  // `#dep` chooses a file by condition, while `#pkg` maps to a bare package name that then has to
  // be looked up in node_modules.
  write(
      "package.json",
      R"({"imports": {"#dep": {"import": "./dep.mjs", "require": "./dep.cjs"}, "#pkg": "plain"}})");
  write("dep.mjs", "");
  write("dep.cjs", "");
  write("node_modules/plain/index.js", "");
  write("a.cjs", "require('#dep');");
  write("b.mjs", "import '#dep';\nimport '#pkg';");
  const Outcome a = walk("a.cjs");
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(a.change.count(path("dep.cjs")));
  EXPECT_FALSE(a.change.count(path("dep.mjs")));
  const Outcome b = walk("b.mjs");
  ASSERT_TRUE(b.ok);
  EXPECT_TRUE(b.change.count(path("dep.mjs")));
  EXPECT_TRUE(b.change.count(path("node_modules/plain/index.js")));
}

TEST_F(WalkTest, CallsOfFunctionsMadeByCreateRequireAreRequireCalls) {
  write("node_modules/dep/index.js", "");
  write("node_modules/other/index.js", "");
  write("node_modules/value/index.js", "");
  // The bundle binds two names: `__require`, with an annotation comment between the `=` and the
  // call, and `req$1`, through the `(0, …)` form. Calls of both must then resolve like require().
  write("bundle.mjs",
        "import { createRequire } from 'node:module';\n"
        "var __require = /* @__PURE__ */ createRequire(import.meta.url);\n"
        "function load() { return __require('dep'); }\n"
        "const req$1 = (0, module$1.createRequire)(import.meta.url);\n"
        "req$1('other');\n"
        // Passing the function around is no call; a look-alike name is no call either.
        "use(__require);\nmy__require('value');\n");
  const Outcome r = walk("bundle.mjs");
  ASSERT_TRUE(r.ok) << r.error->to_string();
  EXPECT_TRUE(r.change.count(path("node_modules/dep/index.js")));
  EXPECT_TRUE(r.change.count(path("node_modules/other/index.js")));
  // The called name must match as a whole: `my__require` merely ends in `__require`.
  EXPECT_FALSE(r.change.count(path("node_modules/value/index.js")));
  // Passing `__require` as a value does not set the startup flag, unlike using the plain `require`
  // as a value.
  EXPECT_FALSE(r.startup);
}

TEST(RequireBindings, NamesBoundToCreateRequireCalls) {
  struct Case {
    const char* source;
    std::vector<std::string_view> names;
  };
  // Names are expected in order of first appearance. The empty results cover a binding called
  // `require`, an import list, a property target, a comparison, and a call whose result is used
  // without being assigned.
  const Case cases[] = {
      {"const __require = createRequire(import.meta.url);", {"__require"}},
      {"var __require = /* #__PURE__ */ (() => createRequire(import.meta.url))();", {"__require"}},
      {"const require$1 = module$1.createRequire(__dirname + '/');", {"require$1"}},
      {"r = (0, import_node_module.createRequire)(import_meta.url);", {"r"}},
      {"\tconst require = __createRequire(import.meta.url);", {}},  // the lexer knows `require`
      {"const a = createRequire(x), b = createRequire(y); const a2 = createRequire(z);",
       {"a", "b", "a2"}},
      {"import { createRequire } from 'node:module';", {}},
      {"x.r = createRequire(u); if (a == createRequire(u)) {}", {}},
      {"return createRequire(p).resolve(name);", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(require_bindings(c.source), c.names) << c.source;
}

// Names found by require_bindings are handed to the lexer in this form, as a list of extra
// callees. A member call `x.__req`, the longer name `__req2` and a plain mention of `__req` must
// leave no record.
TEST(RequireBindings, TheLexerRecordsCallsOfTheGivenNamesOnly) {
  const std::string source =
      "__req('a'); x.__req('b'); __req2('c'); __req(`d`); const f = __req; __req(n);";
  esm_lexer::ImportArena arena;
  const std::string_view names[] = {"__req"};
  auto lexed = esm_lexer::lex_imports(source, arena, names);
  ASSERT_TRUE(lexed);
  std::vector<std::string> texts;
  for (const auto& record : *lexed) {
    // The recorded range includes the quotes. A trailing `?` marks a record that is not safe, so
    // the computed argument `n` shows up as `n?`.
    texts.push_back(source.substr(record.start, record.end - record.start) +
                    (record.safe ? "" : "?"));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"'a'", "`d`", "n?"}));
}

}  // namespace
}  // namespace varlo::dev_dep::testing
