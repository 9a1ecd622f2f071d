// alias and browser lookups with glob keys and captures, the package-name fallback, and the
// sideEffects test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "package_json_memory_fs.h"
#include "varlo/resolver/package_aliases.h"
#include "varlo/resolver/package_json.h"

namespace varlo::resolver {
namespace {

// Each test hands JSON and a specifier or file path to a helper and compares a short text or a
// bool, so one line shows the whole case. The cache sits on an in-memory file system and serves
// all packages of a test.
class AliasLookupTest : public ::testing::Test {
 protected:
  AliasLookupTest() : cache_(std::make_shared<testing::MemoryFileSystem>()) {}

  // The manifest is always placed at /p/pkg/package.json, which makes /p/pkg the package directory
  // that the sideEffects paths are measured against. A decode failure is reported with the JSON
  // and yields an empty package, so the test goes on.
  PackageJson package(std::string_view json) {
    auto r = PackageJson::decode(json, cache_.intern("/p/pkg/package.json"), cache_);
    EXPECT_TRUE(r) << json;
    return r ? std::move(*r) : PackageJson{};
  }

  // to_owned detaches the specifier from `text`, so the result can be kept after the argument is
  // gone.
  static Specifier parse(std::string_view text) {
    auto r = parse_specifier(text, SpecifierType::CommonJS, Flags::NONE);
    EXPECT_TRUE(r) << text;
    return r->specifier.to_owned();
  }

  // The value as text: "rel:<path>", "abs:<path>", "tilde:<path>", "pkg:<name>|<subpath>",
  // "builtin:<module>", "true", "false", "global:<name>", or "none".
  static std::string describe(const std::optional<AliasValue>& v) {
    // The bool and global cases have to be ruled out before as_specifier is dereferenced below.
    if (!v) return "none";
    if (auto* b = v->as_bool()) return *b ? "true" : "false";
    if (auto* g = v->as_global()) return "global:" + g->name;
    const Specifier& s = *v->as_specifier();
    if (auto* r = s.get_if<Specifier::Relative>()) return "rel:" + std::string(r->path.view());
    if (auto* a = s.get_if<Specifier::Absolute>()) return "abs:" + std::string(a->path.view());
    if (auto* t = s.get_if<Specifier::Tilde>()) return "tilde:" + std::string(t->path.view());
    if (auto* p = s.get_if<Specifier::Package>()) {
      return "pkg:" + std::string(p->name.view()) + "|" + std::string(p->subpath.view());
    }
    if (auto* b = s.get_if<Specifier::Builtin>()) return "builtin:" + std::string(b->module.view());
    return "other";
  }

  // The package is a local, so the looked-up value is turned into a string before it goes away.
  std::string aliases(std::string_view json, std::string_view specifier,
                      Fields fields = Fields::ALIAS) {
    PackageJson p = package(json);
    return describe(resolve_aliases(p, parse(specifier), fields));
  }

  bool side_effects(std::string_view json, std::string_view file) {
    return has_side_effects(package(json), file);
  }

  Cache cache_;
};

TEST_F(AliasLookupTest, PackageNamesAndTheSubpathFallback) {
  const char* json = R"({"alias": {"react": "preact/compat"}})";
  EXPECT_EQ(aliases(json, "react"), "pkg:preact|compat");
  // No key equals the full specifier, so the lookup falls back to the name "react" and appends the
  // rest: "compat" + "/" + "jsx-runtime".
  EXPECT_EQ(aliases(json, "react/jsx-runtime"), "pkg:preact|compat/jsx-runtime");
  // The fallback goes by whole package name; sharing the leading letters "react" is not enough.
  EXPECT_EQ(aliases(json, "react-dom"), "none");
  EXPECT_EQ(aliases(R"({"alias": {"react": "preact"}})", "react/hooks"), "pkg:preact|hooks");
  // The subpath is appended even when the value is a path to a file.
  EXPECT_EQ(aliases(R"({"alias": {"lodash": "./vendor/lodash.js"}})", "lodash/fp"),
            "rel:vendor/lodash.js/fp");
  // The value already ends in "/", and no second slash is added.
  EXPECT_EQ(aliases(R"({"alias": {"lodash": "/v/lodash/"}})", "lodash/fp"), "abs:/v/lodash/fp");
  // There is no path to extend in `false`, so it comes back as it is.
  EXPECT_EQ(aliases(R"({"alias": {"lodash": false}})", "lodash/fp"), "false");
}

TEST_F(AliasLookupTest, GlobKeysWithCaptures) {
  // "*" captures "core", which replaces $1.
  EXPECT_EQ(aliases(R"({"alias": {"ui-*": "./packages/$1/src"}})", "ui-core"),
            "rel:packages/core/src");
  EXPECT_EQ(aliases(R"({"alias": {"./src/*.js": "./shims/$1.js"}})", "./src/a.js"),
            "rel:shims/a.js");
  EXPECT_EQ(aliases(R"({"alias": {"./src/*.js": "./shims/$1.js"}})", "./lib/a.js"), "none");
  // Kinds must agree: a relative key never matches an absolute specifier.
  EXPECT_EQ(aliases(R"({"alias": {"./src/*.js": "./shims/$1.js"}})", "/src/a.js"), "none");
  // Same package name: the subpaths are matched.
  EXPECT_EQ(aliases(R"({"alias": {"lodash/*": "lodash-es/$1"}})", "lodash/fp"), "pkg:lodash-es|fp");
  // A package value keeps its name as written; only its subpath takes captures.
  EXPECT_EQ(aliases(R"({"alias": {"@s/*": "@t/x/$1"}})", "@s/a"), "pkg:@t/x|a");
  // The specifier splits into name "@s/x" and subpath "y". The name matches the key, "$1" in the
  // value's name stays literal, and "y" is appended as in the fallback above.
  EXPECT_EQ(aliases(R"({"alias": {"@s/*": "@t/$1"}})", "@s/x/y"), "pkg:@t/$1|y");
  // Other references stay as written.
  EXPECT_EQ(aliases(R"({"alias": {"a-*": "./x/$0/$9/$x/$/$1"}})", "a-b"), "rel:x/$0/$9/$x/$/b");
  // Inserted text is never scanned again.
  EXPECT_EQ(aliases(R"({"alias": {"a-*": "./$1$1"}})", "a-$1"), "rel:$1$1");
  // Braces capture as well: $1 is "b", $2 is "x", and "**" spans the slash, so $3 is "y/z".
  EXPECT_EQ(aliases(R"({"alias": {"{a,b}-*/**": "./$1/$2/$3"}})", "b-x/y/z"), "rel:b/x/y/z");
  // The first matching key in map order wins; an exact key wins over every glob.
  EXPECT_EQ(aliases(R"({"alias": {"a*": "one", "ab*": "two"}})", "abc"), "pkg:one|");
  EXPECT_EQ(aliases(R"({"alias": {"a*": "one", "abc": "two"}})", "abc"), "pkg:two|");
  // Non-specifier values are used unchanged.
  EXPECT_EQ(aliases(R"({"alias": {"x-*": {"global": "X$1"}}})", "x-a"), "global:X$1");
}

TEST_F(AliasLookupTest, ValueKinds) {
  EXPECT_EQ(aliases(R"({"alias": {"jquery": {"global": "$"}}})", "jquery"), "global:$");
  EXPECT_EQ(aliases(R"({"alias": {"fs": true}})", "fs"), "true");
  // The "node:" prefix is gone from the parsed builtin, which holds only the module name.
  EXPECT_EQ(aliases(R"({"alias": {"fs": "node:fs"}})", "fs"), "builtin:fs");
  EXPECT_EQ(aliases(R"({"alias": {"~/a": "~/b"}})", "~/a"), "tilde:b");
}

TEST_F(AliasLookupTest, BrowserMapOnlyWithTheBrowserField) {
  const char* json = R"({"browser": {"fs": false, "./lib/node.js": "./lib/browser.js"}})";
  // `Fields` values combine as flags; without BROWSER the same lookup finds nothing, as the next
  // line shows.
  EXPECT_EQ(aliases(json, "fs", Fields::ALIAS | Fields::BROWSER), "false");
  EXPECT_EQ(aliases(json, "fs", Fields::ALIAS), "none");
  EXPECT_EQ(aliases(json, "./lib/node.js", Fields::ALIAS | Fields::BROWSER), "rel:lib/browser.js");
  // alias wins over browser in one package.
  EXPECT_EQ(aliases(R"({"alias": {"x": "a"}, "browser": {"x": "b"}})", "x",
                    Fields::ALIAS | Fields::BROWSER),
            "pkg:a|");
  // A browser string names an entry file, it rewrites nothing.
  EXPECT_EQ(aliases(R"({"browser": "./b.js"})", "x", Fields::ALIAS | Fields::BROWSER), "none");
}

TEST_F(AliasLookupTest, ManyKeysUseTheIndex) {
  std::string json = R"({"alias": {)";
  // Writes k0 to k49, each with a trailing comma that the closing piece below relies on.
  for (int i = 0; i < 50; ++i)
    json += "\"k" + std::to_string(i) + "\": \"v" + std::to_string(i) + "\",";
  // Repeats k7 to show that the later value replaces "v7", and adds one glob key that must still
  // be found among the many exact ones.
  json += R"("k7": "last", "g-*": "./g/$1"}})";
  EXPECT_EQ(aliases(json, "k7"), "pkg:last|");
  EXPECT_EQ(aliases(json, "k49"), "pkg:v49|");
  EXPECT_EQ(aliases(json, "g-z"), "rel:g/z");
  EXPECT_EQ(aliases(json, "k50"), "none");
}

TEST_F(AliasLookupTest, SideEffects) {
  EXPECT_FALSE(side_effects(R"({"sideEffects": false})", "/p/pkg/src/a.js"));
  // A package's sideEffects says nothing about files outside its directory, so these count as
  // having effects. The next path begins with the same characters, "/p/pkg", but lies in a sibling
  // directory.
  EXPECT_TRUE(side_effects(R"({"sideEffects": false})", "/p/other/a.js"));
  EXPECT_TRUE(side_effects(R"({"sideEffects": false})", "/p/pkg-other/a.js"));
  EXPECT_TRUE(side_effects(R"({"sideEffects": true})", "/p/pkg/a.js"));
  // Null acts like a missing field, while the empty list below is a real answer: no file matches,
  // so none has effects.
  EXPECT_TRUE(side_effects(R"({"sideEffects": null})", "/p/pkg/a.js"));
  EXPECT_TRUE(side_effects(R"({})", "/p/pkg/a.js"));
  EXPECT_FALSE(side_effects(R"({"sideEffects": []})", "/p/pkg/a.js"));

  // A pattern without a slash matches at any depth, hence both src/a.css and a.css.
  const char* css = R"({"sideEffects": "*.css"})";
  EXPECT_TRUE(side_effects(css, "/p/pkg/src/a.css"));
  EXPECT_TRUE(side_effects(css, "/p/pkg/a.css"));
  EXPECT_FALSE(side_effects(css, "/p/pkg/src/a.js"));

  const char* polyfill = R"({"sideEffects": ["./src/polyfill.js", "**/*.scss"]})";
  // This pattern contains a slash beyond the leading "./", so it is tied to the package root and
  // lib/src/polyfill.js does not match.
  EXPECT_TRUE(side_effects(polyfill, "/p/pkg/src/polyfill.js"));
  EXPECT_FALSE(side_effects(polyfill, "/p/pkg/lib/src/polyfill.js"));
  EXPECT_TRUE(side_effects(polyfill, "/p/pkg/a/b.scss"));
  // Without its "./" this pattern has no slash left, so it matches at any depth.
  EXPECT_TRUE(side_effects(R"({"sideEffects": "./polyfill.js"})", "/p/pkg/deep/polyfill.js"));
  EXPECT_TRUE(side_effects(R"({"sideEffects": "{a,b}.js"})", "/p/pkg/x/b.js"));
  // After the "**/" prefix a leading "!" is an ordinary character.
  EXPECT_FALSE(side_effects(R"({"sideEffects": "!*.js"})", "/p/pkg/x/a.css"));
  EXPECT_TRUE(side_effects(R"({"sideEffects": "!*.js"})", "/p/pkg/x/!a.js"));
  EXPECT_TRUE(side_effects(R"({"sideEffects": "!src/*.js"})", "/p/pkg/lib/a.js"));
  EXPECT_TRUE(side_effects(R"({"sideEffects": false})", "/p/pkg/\xff.js"));  // not UTF-8
}

TEST(SubstituteCaptures, ReferencesAreReplacedOnce) {
  // Captures are start and end offsets into "abc", the end not included: {0, 1} is "a" and {1, 3}
  // is "bc".
  std::vector<support::GlobCapture> caps = {{0, 1}, {1, 3}};
  // All digits after "$" are read as one number, so "$12" is reference 12 and not "$1" followed by
  // "2". References with no capture, "$0" and a lone "$" stay as written.
  EXPECT_EQ(substitute_captures("$1-$2-$3-$0-$12-$", "abc", caps), "a-bc-$3-$0-$12-$");
  // The number is too large for 64 bits; it must stay as text and not wrap around to a valid
  // index.
  EXPECT_EQ(substitute_captures("$99999999999999999999999", "abc", caps),
            "$99999999999999999999999");
  EXPECT_EQ(substitute_captures("x", "abc", {}), "x");
}

}  // namespace
}  // namespace varlo::resolver
