// exports and imports resolution: exact keys, pattern specificity, conditions, arrays and the
// target checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "package_json_memory_fs.h"
#include "varlo/resolver/package_exports.h"
#include "varlo/resolver/package_json.h"

namespace varlo::resolver {
namespace {

constexpr ExportsCondition kImport = ExportsCondition::IMPORT;
constexpr ExportsCondition kRequire = ExportsCondition::REQUIRE;

// Each check decodes a manifest, resolves one request against it and flattens the result to a
// string, so paths and error names compare the same way. No test adds a file to the memory file
// system: a "path:" answer says where a target points, not that a file exists there.
class ExportsResolutionTest : public ::testing::Test {
 protected:
  ExportsResolutionTest() : cache_(std::make_shared<testing::MemoryFileSystem>()) {}

  // Decodes under a fixed package.json path whose directory is the prefix that describe() strips,
  // so the two literals must change together. A manifest that fails to decode is reported with its
  // text and replaced by a default PackageJson, so the error is not dereferenced.
  PackageJson package(std::string_view json) {
    auto r = PackageJson::decode(json, cache_.intern("/p/node_modules/pkg/package.json"), cache_);
    EXPECT_TRUE(r) << json;
    return r ? std::move(*r) : PackageJson{};
  }

  // "path:<path relative to the package directory>", "package:<text>" or the error's name.
  std::string exports(std::string_view json, std::string_view subpath,
                      ExportsCondition conditions = kImport, std::vector<std::string> custom = {}) {
    PackageJson p = package(json);
    ActiveConditions active{conditions, custom};
    return describe(resolve_package_exports(p, subpath, active, cache_));
  }

  std::string imports(std::string_view json, std::string_view text,
                      ExportsCondition conditions = kImport) {
    PackageJson p = package(json);
    ActiveConditions active{conditions, {}};
    return describe(resolve_package_imports(p, text, active, cache_));
  }

  // The error is handled first because the accessors below need a value. A path outside the
  // package directory keeps its full text, so a target that leaves the package shows up in the
  // expectation.
  static std::string describe(const ExportsResult& r) {
    if (!r) return std::string(package_json_error_kind_name(r.error()));
    if (const InternedPath* p = r->as_path()) {
      std::string_view dir = "/p/node_modules/pkg/";
      std::string_view s = p->path();
      if (s.starts_with(dir)) return "path:" + std::string(s.substr(dir.size()));
      return "path:" + std::string(s);
    }
    if (const std::string* pkg = r->as_package()) return "package:" + *pkg;
    return "None";
  }

  Cache cache_;
};

// Subpaths are given without "./", and the empty string asks for the "." entry.
TEST_F(ExportsResolutionTest, ExactSubpathKeys) {
  const char* json = R"({"exports": {".": "./index.js", "./feature": "./feature.js"}})";
  EXPECT_EQ(exports(json, "feature"), "path:feature.js");
  EXPECT_EQ(exports(json, "other"), "PackagePathNotExported");
  EXPECT_EQ(exports(json, ""), "path:index.js");
}

TEST_F(ExportsResolutionTest, PatternSpecificity) {
  const char* longer_base = R"({"exports": {"./*": "./src/*.js", "./a/*": "./lib/a/*.js"}})";
  EXPECT_EQ(exports(longer_base, "a/b"), "path:lib/a/b.js");
  EXPECT_EQ(exports(longer_base, "x"), "path:src/x.js");
  // Equal base length: the longer key wins, in either order.
  EXPECT_EQ(exports(R"({"exports": {"./a/*.js": "./1/*.js", "./a/*": "./2/*"}})", "a/b.js"),
            "path:1/b.js");
  EXPECT_EQ(exports(R"({"exports": {"./a/*": "./2/*", "./a/*.js": "./1/*.js"}})", "a/b.js"),
            "path:1/b.js");
  // A complete tie keeps the first key.
  EXPECT_EQ(exports(R"({"exports": {"./a/*": "./1/*", "#a/*": "./2/*"}})", "a/x"), "path:2/x");
  EXPECT_EQ(exports(R"({"exports": {"./a/*": "./1/*", "./b/*": "./2/*"}})", "a/x"), "path:1/x");
  // Two stars never match.
  EXPECT_EQ(exports(R"({"exports": {"./a/*/b/*": "./x/*"}})", "a/1/b/2"), "PackagePathNotExported");
  // An empty pattern match leaves the target as written.
  EXPECT_EQ(exports(R"({"exports": {"./foo/*": "./dist/*.js"}})", "foo/"), "path:dist/*.js");
  // The trailer must fit after the base.
  EXPECT_EQ(exports(R"({"exports": {"./ab*ba": "./x/*"}})", "aba"), "PackagePathNotExported");
  // "aba" starts with "ab" and ends with "ba", but the two share the middle "b"; base and trailer
  // need four characters of their own. Here a fifth, "x", is left for the star.
  EXPECT_EQ(exports(R"({"exports": {"./ab*ba": "./x/*"}})", "abxba"), "path:x/x");
  // Every star of the target takes the match.
  EXPECT_EQ(exports(R"({"exports": {"./*": "./*/*.js"}})", "a"), "path:a/a.js");
  // An exact key wins over patterns; a match key with a star skips the exact step.
  EXPECT_EQ(exports(R"({"exports": {"./*": "./p/*.js", "./x": "./exact.js"}})", "x"),
            "path:exact.js");
  EXPECT_EQ(exports(R"({"exports": {"./a*": "./p/*.js"}})", "a*b"), "path:p/*b.js");
}

// Forty numbered keys and "." make 41 entries; the repeated "./m3" replaces the earlier value
// instead of adding a 42nd. Lookups run on the copy and on the moved-to object, after the source
// of both has been moved from.
TEST_F(ExportsResolutionTest, LargeMapsSurviveCopiesAndMoves) {
  std::string json = R"({"exports": {".": "./index.js",)";
  for (int i = 0; i < 40; ++i)
    json += "\"./m" + std::to_string(i) + "\": \"./m" + std::to_string(i) + ".js\",";
  json += R"("./m3": "./last.js"}})";
  PackageJson original = package(json);
  PackageJson copy = original;
  PackageJson moved = std::move(original);
  ActiveConditions active{kImport, {}};
  for (const PackageJson* p : {&copy, &moved}) {
    EXPECT_EQ(describe(resolve_package_exports(*p, "m39", active, cache_)), "path:m39.js");
    EXPECT_EQ(describe(resolve_package_exports(*p, "m3", active, cache_)), "path:last.js");
    EXPECT_EQ(describe(resolve_package_exports(*p, "", active, cache_)), "path:index.js");
    EXPECT_EQ(p->exports.as_map()->size(), 41u);
  }
}

TEST_F(ExportsResolutionTest, NullAndEmptyTargetsBlock) {
  EXPECT_EQ(exports(R"({"exports": {"./x": null}})", "x"), "PackagePathNotExported");
  EXPECT_EQ(exports(R"({"exports": {"./x": []}})", "x"), "PackagePathNotExported");
  EXPECT_EQ(exports(R"({"exports": {"./*": "./*.js", "./private/*": null}})", "private/a"),
            "PackagePathNotExported");
  EXPECT_EQ(exports(R"({"exports": null})", ""), "PackagePathNotExported");
  EXPECT_EQ(exports(R"({})", ""), "PackagePathNotExported");
  EXPECT_EQ(exports(R"({"exports": "./a.js"})", "x"), "PackagePathNotExported");
  EXPECT_EQ(exports(R"({"exports": {"./x": "./x.js"}})", ""), "PackagePathNotExported");
  EXPECT_EQ(exports(R"({"exports": {".": null}})", ""), "PackagePathNotExported");
}

TEST_F(ExportsResolutionTest, ArraysSkipFailedElementsButConditionErrorsAreFinal) {
  EXPECT_EQ(exports(R"({"exports": {"./x": ["invalid", "./ok.js"]}})", "x"), "path:ok.js");
  // An empty array, a null and a conditions object with no active condition each yield nothing,
  // and the array moves on to its fourth element.
  EXPECT_EQ(exports(R"({"exports": {"./x": [[], null, {"require": "./r.js"}, "./ok.js"]}})", "x"),
            "path:ok.js");
  EXPECT_EQ(exports(R"({"exports": {"./x": ["invalid"]}})", "x"), "PackagePathNotExported");
  // Inside a conditions object an active key with an invalid target ends the lookup, so "default"
  // is not tried. Null differs: in the next case it lets the lookup go on to "default".
  EXPECT_EQ(exports(R"({"exports": {"./x": {"import": "invalid", "default": "./ok.js"}}})", "x"),
            "InvalidPackageTarget");
  EXPECT_EQ(exports(R"({"exports": {"./x": {"import": null, "default": "./ok.js"}}})", "x"),
            "path:ok.js");
}

TEST_F(ExportsResolutionTest, ConditionsApplyInFileOrder) {
  EXPECT_EQ(exports(R"({"exports": {"default": "./d.js", "import": "./i.js"}})", ""), "path:d.js");
  const char* both = R"({"exports": {"import": "./i.js", "require": "./r.js"}})";
  EXPECT_EQ(exports(both, "", kRequire), "path:r.js");
  EXPECT_EQ(exports(both, "", kImport), "path:i.js");
  EXPECT_EQ(exports(both, "", ExportsCondition::NONE), "PackagePathNotExported");
  EXPECT_EQ(exports(both, "x", kRequire), "PackagePathNotExported");
  // "node" is active but its object holds only "import", so it yields nothing; the outer object
  // then goes on to "default" instead of failing.
  EXPECT_EQ(exports(R"({"exports": {"node": {"import": "./n.mjs"}, "default": "./d.js"}})", "",
                    kRequire | ExportsCondition::NODE),
            "path:d.js");
  // Custom condition names apply only when requested.
  const char* custom =
      R"({"exports": {"my-env": "./m.js", "Import": "./I.js", "default": "./d.js"}})";
  EXPECT_EQ(exports(custom, "", kImport, {"my-env"}), "path:m.js");
  // Names compare by exact case: "Import" stays inactive under the built-in import condition, and
  // "my-env" was not requested, so "default" answers.
  EXPECT_EQ(exports(custom, "", kImport), "path:d.js");
  EXPECT_EQ(exports(custom, "", kImport, {"Import"}), "path:I.js");
  // Subpath keys never apply inside a conditions object.
  EXPECT_EQ(exports(R"({"exports": {".": {"./a": "./a.js", "default": "./d.js"}}})", ""),
            "path:d.js");
}

// Subpath keys and condition keys cannot share one object. The manifest still decodes, as
// package() checks; the error comes from the lookup, even for "x", which matches neither key.
TEST_F(ExportsResolutionTest, MixedKeysAreInvalid) {
  const char* mixed = R"({"exports": {".": "./a.js", "import": "./b.js"}})";
  EXPECT_EQ(exports(mixed, ""), "InvalidPackageTarget");
  EXPECT_EQ(exports(mixed, "x"), "InvalidPackageTarget");
}

TEST_F(ExportsResolutionTest, TargetChecks) {
  EXPECT_EQ(exports(R"({"exports": {"./x": "./dist/%2E%2E/secret.js"}})", "x"),
            "InvalidPackageTarget");
  // The target as written passes; the check also covers the text that the star brings in, plain or
  // percent-encoded.
  EXPECT_EQ(exports(R"({"exports": {"./*": "./dist/*"}})", "../x"), "InvalidPackageTarget");
  EXPECT_EQ(exports(R"({"exports": {"./*": "./dist/*"}})", "%2e%2e/x"), "InvalidPackageTarget");
  EXPECT_EQ(exports(R"({"exports": {"./*": "./dist/*"}})", "a/node_modules/x"),
            "InvalidPackageTarget");
  EXPECT_EQ(exports(R"({"exports": {"./x": "./NODE_MODULES/x"}})", "x"), "InvalidPackageTarget");
  EXPECT_EQ(exports(R"({"exports": {"./x": "./a.js?raw#frag"}})", "x"), "path:a.js");
  EXPECT_EQ(exports(R"({"exports": {"./*": "./d/*.js?raw"}})", "a"), "path:d/a.js");
  EXPECT_EQ(exports(R"({"exports": {"./x": "x.js"}})", "x"), "InvalidPackageTarget");
  EXPECT_EQ(exports(R"({"exports": {"./x": "../x.js"}})", "x"), "InvalidPackageTarget");
  EXPECT_EQ(exports(R"({"exports": {"./x": "/abs.js"}})", "x"), "InvalidPackageTarget");
  // Refused although the ".." stays inside the package, since dist/../a.js is just a.js: the check
  // looks at the segments, not at where the path ends up.
  EXPECT_EQ(exports(R"({"exports": "./dist/../a.js"})", ""), "InvalidPackageTarget");
  // A percent-encoded pattern match is decoded before it is joined.
  EXPECT_EQ(exports(R"({"exports": {"./*": "./dist/*"}})", "a%20b.js"), "path:dist/a b.js");
}

TEST_F(ExportsResolutionTest, Imports) {
  EXPECT_EQ(imports(R"({"imports": {"#dep": "lodash"}})", "dep"), "package:lodash");
  EXPECT_EQ(imports(R"({"imports": {"#dep/*": "lodash/*"}})", "dep/fp"), "package:lodash/fp");
  EXPECT_EQ(imports(R"({"imports": {"#x": "../up.js"}})", "x"), "InvalidPackageTarget");
  EXPECT_EQ(imports(R"({"imports": {"#x": "/abs.js"}})", "x"), "InvalidPackageTarget");
  EXPECT_EQ(imports(R"({"imports": {"#x": "./x.js"}})", "nothing"), "ImportNotDefined");
  // The specifiers "#" and "#/x" are refused for their form: both keys are present in these maps.
  EXPECT_EQ(imports(R"({"imports": {"#": "./x.js"}})", ""), "InvalidSpecifier");
  EXPECT_EQ(imports(R"({"imports": {"#/x": "./x.js"}})", "/x"), "InvalidSpecifier");
  // The "./" or "#" prefix of a key does not count in the comparison, so "./x" answers "#x".
  EXPECT_EQ(imports(R"({"imports": {"./x": "./local.js"}})", "x"), "path:local.js");
  EXPECT_EQ(imports(R"({"imports": {"#x": {"require": "./r.js", "import": "./i.js"}}})", "x"),
            "path:i.js");
  EXPECT_EQ(imports(R"({"imports": {"#x": {"require": "./r.js"}}})", "x"), "ImportNotDefined");
  EXPECT_EQ(imports(R"({"imports": {"#x": null}})", "x"), "ImportNotDefined");
  // A target that is itself a "#" specifier is not looked up again; its text comes back unchanged.
  EXPECT_EQ(imports(R"({"imports": {"#x": "#y"}})", "x"), "package:#y");
}

}  // namespace
}  // namespace varlo::resolver
