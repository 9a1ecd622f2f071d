// Loading package.json files: lenient field decoding, load-time normalisation, JSON errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "package_json_memory_fs.h"
#include "varlo/resolver/package_exports.h"
#include "varlo/resolver/package_json.h"

namespace varlo::resolver {
namespace {

// Most tests decode JSON text directly under a chosen path, without storing a file. The file
// system matters where a test loads through it or where the real path of the package decides the
// result.
class PackageJsonRead : public ::testing::Test {
 protected:
  PackageJsonRead() : fs_(std::make_shared<testing::MemoryFileSystem>()), cache_(fs_) {}

  // Decodes `text` as /p/pkg/package.json.
  Result<PackageJson, ResolverError> decode(std::string_view text,
                                            std::string_view path = "/p/pkg/package.json") {
    return PackageJson::decode(text, cache_.intern(path), cache_);
  }

  // A failed decode is recorded and a default PackageJson returned, so the test goes on to its
  // other checks instead of dereferencing an error.
  PackageJson ok(std::string_view text, std::string_view path = "/p/pkg/package.json") {
    auto r = decode(text, path);
    EXPECT_TRUE(r) << text;
    return r ? std::move(*r) : PackageJson{};
  }

  // The inverse of `ok`: the text must fail, and with a JsonError. If either check fails, an empty
  // error comes back and the comparisons in the caller still run.
  const ResolverError::JsonError json_error(std::string_view text) {
    auto r = decode(text);
    EXPECT_FALSE(r) << text;
    if (r) return {};
    const auto* e = r.error().get_if<ResolverError::JsonError>();
    EXPECT_NE(e, nullptr) << text;
    return e ? *e : ResolverError::JsonError{};
  }

  // Turns an absent field into a text that no absolute path can equal, so present and absent cases
  // fit in one table.
  std::string path_of(const std::optional<InternedPath>& p) {
    return p ? std::string(p->path()) : std::string("<absent>");
  }

  // What a loaded exports target resolves to: its path, or "<error>".
  std::string target_of(const ExportsField& target, const PackageJson& p) {
    auto r = resolve_target(target, {}, false, ActiveConditions{}, p, cache_);
    if (!r) return "<error>";
    return r->as_path() ? std::string(r->as_path()->path()) : std::string("<not a path>");
  }

  // Must stay declared before `cache_`: members are initialised in declaration order, and the
  // cache is built from this pointer.
  std::shared_ptr<testing::MemoryFileSystem> fs_;
  Cache cache_;
};

TEST_F(PackageJsonRead, EmptyObjectHasEveryDefault) {
  PackageJson p = ok("{}");
  EXPECT_EQ(p.name, "");
  EXPECT_EQ(p.module_type, ModuleType::CommonJs);
  // One check for four optional fields: it fails as soon as one of them is set.
  EXPECT_FALSE(p.main || p.module || p.types || p.tsconfig);
  EXPECT_EQ(p.exports.kind(), ExportsField::Kind::None);
  EXPECT_EQ(p.browser.kind(), BrowserField::Kind::None);
  EXPECT_EQ(p.source.kind(), SourceField::Kind::None);
  EXPECT_EQ(p.side_effects.kind(), SideEffects::Kind::None);
  EXPECT_TRUE(p.alias.empty());
  EXPECT_TRUE(p.imports.empty());
  // The path comes from the caller and not from the JSON, so it is set even for an empty object.
  EXPECT_EQ(p.path.path(), "/p/pkg/package.json");
}

TEST_F(PackageJsonRead, EntryFieldsAreResolvedAgainstThePackageDirectory) {
  struct Case {
    const char* json;
    const char* main;
  };
  // A value that is not a string leaves the field absent, while an empty string is a value and
  // names the package directory. Steps above the root stay at the root: from /p/pkg, two of the
  // four `..` reach `/` and the other two change nothing, which gives /x.js.
  const Case cases[] = {
      {R"({"main": 5})", "<absent>"},
      {R"({"main": null})", "<absent>"},
      {R"({"main": {"a": 1}})", "<absent>"},
      {R"({"main": "./lib/../index.js"})", "/p/pkg/index.js"},
      {R"({"main": "lib/main.js"})", "/p/pkg/lib/main.js"},
      {R"({"main": ""})", "/p/pkg"},
      {R"({"main": "../../../../x.js"})", "/x.js"},
      // An absolute text names the absolute path it spells.
      {R"({"main": "/opt/lib/./main.js"})", "/opt/lib/main.js"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_of(ok(c.json).main), c.main) << c.json;

  // `t.d.ts` has no leading `./` and is still read as a path in the package, not as a package
  // name.
  PackageJson p =
      ok(R"({"module": "./m.mjs", "types": "t.d.ts", "tsconfig": "./tsconfig.base.json"})");
  EXPECT_EQ(path_of(p.module), "/p/pkg/m.mjs");
  EXPECT_EQ(path_of(p.types), "/p/pkg/t.d.ts");
  EXPECT_EQ(path_of(p.tsconfig), "/p/pkg/tsconfig.base.json");
}

TEST_F(PackageJsonRead, TypeField) {
  // The value must match exactly, including its case. `Module`, like a number, falls back to
  // CommonJs.
  EXPECT_EQ(ok(R"({"type": "module"})").module_type, ModuleType::Module);
  EXPECT_EQ(ok(R"({"type": "json"})").module_type, ModuleType::Json);
  EXPECT_EQ(ok(R"({"type": "commonjs"})").module_type, ModuleType::CommonJs);
  EXPECT_EQ(ok(R"({"type": "Module"})").module_type, ModuleType::CommonJs);
  EXPECT_EQ(ok(R"({"type": 1})").module_type, ModuleType::CommonJs);
}

TEST_F(PackageJsonRead, AFieldOfTheWrongShapeTakesItsDefaultAndTheRestIsRead) {
  // `name` and `type` stand after malformed fields on purpose: a decoder that gave up at the first
  // bad value would lose them.
  PackageJson p = ok(R"({
    "exports": 5, "name": "a", "sideEffects": {}, "main": {"x": [1, 2]},
    "alias": ["x"], "imports": "#x", "browser": 7, "source": 1.5, "type": "module"})");
  EXPECT_EQ(p.exports.kind(), ExportsField::Kind::None);
  EXPECT_EQ(p.side_effects.kind(), SideEffects::Kind::None);
  EXPECT_FALSE(p.main);
  EXPECT_TRUE(p.alias.empty());
  EXPECT_TRUE(p.imports.empty());
  EXPECT_EQ(p.browser.kind(), BrowserField::Kind::None);
  EXPECT_EQ(p.source.kind(), SourceField::Kind::None);
  EXPECT_EQ(p.name, "a");
  EXPECT_EQ(p.module_type, ModuleType::Module);

  // One bad element anywhere inside a field makes the whole field take its default.
  EXPECT_EQ(ok(R"({"exports": ["./a.js", 5]})").exports.kind(), ExportsField::Kind::None);
  // The bad value sits two levels down, in a condition of the `.` entry, and still empties the
  // whole of `exports`.
  EXPECT_EQ(ok(R"({"exports": {".": {"import": true}}})").exports.kind(), ExportsField::Kind::None);
  EXPECT_TRUE(ok(R"({"alias": {"": "x"}})").alias.empty());        // key refused by the parser
  EXPECT_TRUE(ok(R"({"alias": {"a": ""}})").alias.empty());        // value refused by the parser
  EXPECT_TRUE(ok(R"({"alias": {"a": {"g": 1}}})").alias.empty());  // object without global
  // The entry for `b` is valid but is dropped together with the bad one, so a partly read alias
  // map is never seen here.
  EXPECT_TRUE(ok(R"({"alias": {"a": 1, "b": "c"}})").alias.empty());
  EXPECT_EQ(ok(R"({"sideEffects": ["a", 1]})").side_effects.kind(), SideEffects::Kind::None);
  // null makes the list invalid when it is an element, just as a number does in the case above.
  EXPECT_EQ(ok(R"({"source": ["a", null]})").source.kind(), SourceField::Kind::None);
  // Unknown keys are skipped whatever their value.
  EXPECT_EQ(ok(R"({"x": {"y": [1, {"z": null}]}, "name": "n"})").name, "n");
}

TEST_F(PackageJsonRead, FieldShapesInTheirOrder) {
  PackageJson p = ok(R"({"sideEffects": ["*.css", "./src/a.js"], "browser": "./b.js",
                         "exports": [{"import": "./i.mjs"}, "./c.js"]})");
  // `std::get` throws if the variant holds another type, so this checks the shape as well as the
  // contents.
  EXPECT_EQ(std::get<std::vector<std::string>>(p.side_effects.value),
            (std::vector<std::string>{"*.css", "./src/a.js"}));
  EXPECT_EQ(std::get<std::string>(p.browser.value), "./b.js");
  ASSERT_EQ(p.exports.kind(), ExportsField::Kind::Array);
  // The list mixes a condition map and a string, and both are kept as elements.
  EXPECT_EQ(p.exports.as_array()->size(), 2u);

  // An explicit false has to stay distinct from a missing field, whose kind is None.
  EXPECT_EQ(std::get<bool>(ok(R"({"sideEffects": false})").side_effects.value), false);
  EXPECT_EQ(std::get<std::string>(ok(R"({"sideEffects": "*.css"})").side_effects.value), "*.css");
  // null counts as no value at all, unlike false.
  EXPECT_EQ(ok(R"({"sideEffects": null})").side_effects.kind(), SideEffects::Kind::None);

  PackageJson a = ok(R"({"alias": {"react": "preact/compat", "fs": false, "jquery": {"global": "$"},
                                    "./a.js": "./b.js", "x": true}})");
  // Entries keep the order of the JSON text, and the indexes below depend on that.
  ASSERT_EQ(a.alias.size(), 5u);
  const auto& e = a.alias.entries();
  EXPECT_EQ(e[0].key.kind(), Specifier::Kind::Package);
  // The specifier is parsed at load: `preact/compat` is split, and its package name is `preact`.
  EXPECT_EQ(e[0].value.as_specifier()->get_if<Specifier::Package>()->name.view(), "preact");
  EXPECT_EQ(e[1].key.kind(), Specifier::Kind::Builtin);  // fs is a Node built-in name
  EXPECT_EQ(*e[1].value.as_bool(), false);
  EXPECT_EQ(e[2].value.as_global()->name, "$");
  EXPECT_EQ(e[3].key.kind(), Specifier::Kind::Relative);
  // Both booleans are accepted as alias values, and true is kept as true.
  EXPECT_EQ(*e[4].value.as_bool(), true);
}

TEST_F(PackageJsonRead, RepeatedNestedKeysKeepTheFirstPositionAndTheLastValue) {
  // Duplicates are found after the keys are parsed, not by comparing their text. `#a` becomes the
  // same pattern as `./a`, so the first entry keeps its place and takes `./3.js`. In the alias map
  // `.//x` and `./x` are the same relative key, so four written keys leave three entries, and the
  // third ends with the value `r`.
  PackageJson p = ok(R"({"exports": {"./a": "./1.js", "./b": "./2.js", "#a": "./3.js"},
                         "alias": {"x": "y", "z": "w", ".//x": "q", "./x": "r"}})");
  const ExportsMap& m = *p.exports.as_map();
  ASSERT_EQ(m.size(), 2u);  // "./a" and "#a" are the same pattern
  EXPECT_EQ(m.entries()[0].key, ExportsKey{ExportsKey::Pattern{"a"}});
  EXPECT_EQ(*m.entries()[0].value.as_string(), "./3.js");
  // The package key `x` and the relative key `./x` stay separate entries, because their kinds
  // differ.
  ASSERT_EQ(p.alias.size(), 3u);
  EXPECT_EQ(p.alias.entries()[2].value.as_specifier()->get_if<Specifier::Package>()->name.view(),
            "r");
}

// Exports targets are kept as written (a package may export hundreds of files; none gets a
// path record before a resolution reaches it) and resolve against the package directory.
TEST_F(PackageJsonRead, ExportsTargetsStayTextsAndResolveAgainstThePackage) {
  struct Case {
    const char* target;
    const char* path;  // nullptr: InvalidPackageTarget
  };
  // A target must start with `./`, and percent escapes are decoded on resolution, so `%69ndex.js`
  // becomes index.js. Query and fragment are dropped. A `..` step is refused even where the result
  // would stay inside the package, as in `./a/../b.js`, and so is its escaped form `%2E%2E`. A
  // node_modules segment is refused in either case of letters.
  const Case cases[] = {
      {"./dist/index.js", "/p/pkg/dist/index.js"},
      {"./dist/%69ndex.js", "/p/pkg/dist/index.js"},
      {"./a.js?raw#frag", "/p/pkg/a.js"},
      {"./", "/p/pkg"},
      {"./dist/*.js", "/p/pkg/dist/*.js"},  // no pattern match: the text as written
      {"./a/../b.js", nullptr},
      {"./node_modules/x.js", nullptr},
      {"./NODE_MODULES/x.js", nullptr},
      {"./dist/%2E%2E/secret.js", nullptr},
      {"dist/x.js", nullptr},
      {".", nullptr},
  };
  for (const auto& c : cases) {
    // The target is wrapped in a list under `.`, so the checks also cover a text nested inside
    // other shapes.
    PackageJson p = ok(std::string(R"({"exports": {".": [")") + c.target + R"("]}})");
    const ExportsField& t = p.exports.as_map()->entries()[0].value.as_array()->at(0);
    ASSERT_EQ(t.kind(), ExportsField::Kind::String) << c.target;
    // Loading leaves the text untouched, even for targets that are refused later. Decoding and
    // validation happen in `target_of`.
    EXPECT_EQ(*t.as_string(), c.target);
    EXPECT_EQ(target_of(t, p), c.path ? c.path : "<error>") << c.target;
  }
  // The same interned record, not just the same bytes.
  PackageJson p = ok(R"({"exports": "./dist/index.js"})");
  // The empty subpath asks for the package's main entry, which a plain string in `exports`
  // answers.
  auto r = resolve_package_exports(p, "", ActiveConditions{}, cache_);
  ASSERT_TRUE(r && r->as_path());
  EXPECT_EQ(*r->as_path(), cache_.intern("/p/pkg/dist/index.js"));
  // imports targets stay texts.
  PackageJson i = ok(R"({"imports": {"#a": "./a.js"}})");
  EXPECT_EQ(i.imports.entries()[0].value.kind(), ExportsField::Kind::String);
}

TEST_F(PackageJsonRead, ExportsKeysAreClassified) {
  struct Case {
    const char* key;
    ExportsKey expected;
  };
  // `.` alone is the main entry. A leading `./` or `#` is removed and the rest becomes the
  // pattern, possibly empty. Other texts are condition names, compared with their case, so
  // `Import` is custom while `import` is known. `.a` has no slash after the dot and therefore also
  // ends up as a custom condition.
  const Case cases[] = {
      {".", ExportsKey{ExportsKey::Main{}}},
      {"./", ExportsKey{ExportsKey::Pattern{""}}},
      {"#", ExportsKey{ExportsKey::Pattern{""}}},
      {"./a/*", ExportsKey{ExportsKey::Pattern{"a/*"}}},
      {"#dep", ExportsKey{ExportsKey::Pattern{"dep"}}},
      {"import", ExportsKey{ExportsKey::Condition{ExportsCondition::IMPORT}}},
      {"react-server", ExportsKey{ExportsKey::Condition{ExportsCondition::REACT_SERVER}}},
      {"Import", ExportsKey{ExportsKey::CustomCondition{"Import"}}},
      {"", ExportsKey{ExportsKey::CustomCondition{""}}},
      {".a", ExportsKey{ExportsKey::CustomCondition{".a"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_exports_key(c.key), c.expected) << c.key;
}

TEST_F(PackageJsonRead, SourceIsKeptOnlyForLocalPackages) {
  // `source` appears both as a top-level field and as a condition inside `exports`, since loading
  // has to treat the two alike.
  const char* json = R"({"source": "./src/index.ts",
                         "exports": {"source": "./src/index.ts", "default": "./dist/index.js"}})";
  // Local package: its real path is outside node_modules.
  fs_->add_file("/p/pkg/package.json", json);
  PackageJson local = ok(json);
  EXPECT_EQ(std::get<std::string>(local.source.value), "./src/index.ts");
  // Entry 0 is the `source` condition, which stays usable for a local package.
  EXPECT_EQ(target_of(local.exports.as_map()->entries()[0].value, local), "/p/pkg/src/index.ts");

  // Installed in node_modules.
  fs_->add_file("/p/node_modules/dep/package.json", json);
  PackageJson installed = ok(json, "/p/node_modules/dep/package.json");
  EXPECT_EQ(installed.source.kind(), SourceField::Kind::None);
  const auto& entries = installed.exports.as_map()->entries();
  // The `source` condition keeps its place with an empty value, so `default` is still entry 1.
  EXPECT_TRUE(entries[0].value.is_none());
  EXPECT_EQ(target_of(entries[1].value, installed), "/p/node_modules/dep/dist/index.js");

  // Linked from node_modules into a source tree: local.
  fs_->add_file("/work/linked/package.json", json);
  // The link is on the package directory, not on the file. Following it turns the decoded path
  // into /work/linked/package.json, which has no node_modules segment.
  fs_->add_link("/p/node_modules/linked", "/work/linked");
  PackageJson linked = ok(json, "/p/node_modules/linked/package.json");
  EXPECT_EQ(linked.source.kind(), SourceField::Kind::String);
  EXPECT_FALSE(linked.exports.as_map()->entries()[0].value.is_none());
}

TEST_F(PackageJsonRead, MalformedJsonIsAJsonError) {
  // A byte order mark is not skipped: its first byte already stands where a value is expected.
  auto bom = json_error("\xEF\xBB\xBF{}");
  EXPECT_EQ(bom.message, "expected value at line 1 column 1");
  EXPECT_EQ(bom.path, "/p/pkg/package.json");
  EXPECT_EQ(json_error("// c\n{}").message, "expected value at line 1 column 1");
  auto comma = json_error("{\n  \"name\": \"a\",\n}");
  EXPECT_EQ(comma.message, "trailing comma at line 3 column 1");
  EXPECT_EQ(comma.line, 3u);
  EXPECT_EQ(comma.column, 1u);

  // Column 18 is the closing quote of the second `name`, so the repeat is reported before its
  // value is read. This is stricter than for nested keys, where the last value wins.
  auto dup = json_error(R"({"name":"a","name":"b"})");
  EXPECT_EQ(dup.message, "duplicate field `name` at line 1 column 18");
  // Repeated unknown keys are not errors.
  EXPECT_TRUE(decode(R"({"x": 1, "x": 2})"));

  // The top level must be an object. Valid JSON of another type is reported at the end of the
  // value, here the fourth letter of `true`.
  EXPECT_EQ(json_error("true").message,
            "invalid type: boolean `true`, expected struct SerializedPackageJson at line 1 "
            "column 4");
  EXPECT_EQ(json_error("\"x\"").message,
            "invalid type: string \"x\", expected struct SerializedPackageJson at line 1 column "
            "3");
  EXPECT_EQ(json_error("null").message,
            "invalid type: null, expected struct SerializedPackageJson at line 1 column 4");
  EXPECT_EQ(json_error("12").message,
            "invalid type: integer `12`, expected struct SerializedPackageJson at line 1 column 2");

  // A syntax error inside a field of the wrong shape still fails the file.
  EXPECT_EQ(json_error(R"({"exports": 5, "main": [1,]})").message,
            "trailing comma at line 1 column 27");
  // So does one inside an unknown key's value.
  EXPECT_EQ(json_error(R"({"x": {"y": tru}})").message, "expected ident at line 1 column 16");
  // A complete object must be the whole text. Blank space may follow it, but the second brace at
  // column 4 may not.
  EXPECT_EQ(json_error("{} {}").message, "trailing characters at line 1 column 4");
}

TEST_F(PackageJsonRead, ReadGoesThroughTheFileSystemAndTheSlotOnce) {
  fs_->add_file("/p/pkg/package.json", R"({"name": "pkg", "main": "./main.js"})");
  InternedPath path = cache_.intern("/p/pkg/package.json");
  // The result is read in layers: the pointer, then success or error, then the package itself.
  const PackageJsonLoad* first = load_package_json(path, cache_);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(*first);
  EXPECT_EQ((**first)->name, "pkg");
  // The same pointer comes back, so the second call reuses the stored load and does not create
  // another.
  EXPECT_EQ(load_package_json(path, cache_), first);

  InternedPath missing = cache_.intern("/p/none/package.json");
  // A failed read also gives a load, one that holds the error. Test the pointer first and the
  // result second, as done here.
  const PackageJsonLoad* gone = load_package_json(missing, cache_);
  ASSERT_NE(gone, nullptr);
  ASSERT_FALSE(*gone);
  EXPECT_EQ(gone->error().kind(), ResolverError::Kind::IOError);
}

TEST_F(PackageJsonRead, EntryFollowsTheFixedPriority) {
  PackageJson p = ok(R"({"name": "pkg", "main": "./main.js", "module": "./module.mjs",
                         "types": "./types.d.ts", "tsconfig": "./tsconfig.json",
                         "browser": "./browser.js", "source": "./src/index.ts"})");
  struct Case {
    Fields fields;
    const char* path;
    const char* field;
  };
  // The order is fixed by the code and not by the JSON, where `main` comes first. These cases put
  // `source` ahead of all others, `types` and `browser` each before `module`, then `main`, and
  // `tsconfig` last. A field takes part only if its flag is set.
  const Case cases[] = {
      {Fields::ALL, "/p/pkg/src/index.ts", "source"},
      {Fields::MAIN | Fields::MODULE | Fields::TYPES, "/p/pkg/types.d.ts", "types"},
      {Fields::MAIN | Fields::MODULE | Fields::BROWSER, "/p/pkg/browser.js", "browser"},
      {Fields::MAIN | Fields::MODULE, "/p/pkg/module.mjs", "module"},
      {Fields::MAIN | Fields::TSCONFIG, "/p/pkg/main.js", "main"},
      {Fields::TSCONFIG, "/p/pkg/tsconfig.json", "tsconfig"},
  };
  for (const auto& c : cases) {
    auto e = p.entry(c.fields, cache_);
    ASSERT_TRUE(e) << c.field;
    EXPECT_EQ(e->path.path(), c.path);
    EXPECT_EQ(e->field, c.field);
  }
  // `alias` rewrites specifiers and names no entry file, so asking for it alone finds nothing.
  EXPECT_FALSE(p.entry(Fields::ALIAS, cache_));
  EXPECT_FALSE(ok("{}").entry(Fields::ALL, cache_));

  // Map forms answer for the package's own name with a relative path.
  PackageJson m = ok(R"({"name": "pkg", "main": "./main.js",
                         "browser": {"pkg": "./browser.js", "./x.js": false},
                         "source": {"pkg": "./src/main.ts"}})");
  // The browser map has a key equal to the package name, so its value serves as the entry and wins
  // over `main`.
  EXPECT_EQ(m.entry(Fields::BROWSER | Fields::MAIN, cache_)->path.path(), "/p/pkg/browser.js");
  EXPECT_EQ(m.source_entry(cache_)->path(), "/p/pkg/src/main.ts");
  // Neither map can answer: `browser` has no key `pkg`, and the `source` value `lodash` is not a
  // relative path. The search passes both and ends at `main`.
  PackageJson other = ok(R"({"name": "pkg", "main": "./main.js", "browser": {"other": "./b.js"},
                             "source": {"pkg": "lodash"}})");
  auto e = other.entry(Fields::BROWSER | Fields::MAIN | Fields::SOURCE, cache_);
  EXPECT_EQ(e->field, "main");
  // A boolean `source` carries no path, so there is no source entry.
  EXPECT_FALSE(ok(R"({"source": true})").source_entry(cache_));
}

}  // namespace
}  // namespace varlo::resolver
