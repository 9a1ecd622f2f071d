/*
 * Checks how import specifiers are split into a kind, its text parts and an optional query. The
 * main table runs parse_specifier and flattens each result into an Outcome, so that one row can
 * hold input, specifier type, flags and expected parts. Further tests cover the errors, which
 * results borrow from the input text and which own a copy, and the conversion back to text. The
 * smaller functions for queries, percent escapes and package names are then checked directly.
 */
#include "varlo/resolver/specifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace varlo::resolver {
namespace {

using Kind = Specifier::Kind;
using support::UrlError;

// A flat description of a parse outcome, so that cases fit one table row.
struct Outcome {
  Kind kind;
  std::string a;  // path, text, package name or builtin scheme
  std::string b;  // package subpath or builtin module
  // An absent query differs from an empty one: "./a" has none, while "./a?" has the query "?".
  std::optional<std::string> query;
};

// The parts are copied into strings, so an Outcome stays valid after the parsed specifier and its
// input are gone.
Outcome describe(const ParsedSpecifier& p) {
  Outcome o{p.specifier.kind(), {}, {}, {}};
  if (p.query) o.query = std::string(*p.query);
  std::visit(
      [&](const auto& alt) {
        using A = std::decay_t<decltype(alt)>;
        // The alternatives have different members, so the choice must be made at compile time:
        // with a plain if, every branch would have to compile for each alternative.
        if constexpr (std::is_same_v<A, Specifier::Package>) {
          o.a = alt.name.view();
          o.b = alt.subpath.view();
        } else if constexpr (std::is_same_v<A, Specifier::Builtin>) {
          o.a = alt.scheme.view();
          o.b = alt.module.view();
        } else if constexpr (std::is_same_v<A, Specifier::Hash> ||
                             std::is_same_v<A, Specifier::Url>) {
          o.a = alt.text.view();
        } else {
          // Relative, Absolute and Tilde end up here. A new alternative without a path member
          // would fail to compile, which forces a decision on how to describe it.
          o.a = alt.path.view();
        }
      },
      p.specifier.value);
  return o;
}

struct Case {
  std::string_view input;
  SpecifierType type;
  Flags flags;
  Outcome expected;
};

// In this mode the query is split off and a fragment dropped for paths and package names, and
// percent escapes are decoded. Hash specifiers and URLs keep their text whole.
constexpr auto ESM = SpecifierType::Esm;
// In this mode "?" and "%" are ordinary characters: "./a?x" is a file named a?x, and "%41" stays
// as it is. A scheme is recognised in lower case, so "node:fs" is a builtin and "NODE:fs" a
// package name.
constexpr auto CJS = SpecifierType::CommonJS;
// In this mode a bare name is a relative path, so "a.css" is Relative here and a Package in the
// Esm row. "//cdn/x.js" is a URL here, while "//x" is an absolute path for Esm.
constexpr auto URL = SpecifierType::Url;
constexpr auto NO = Flags::NONE;
// With this flag "npm:react" becomes the package react, and without it the text stays a URL. The
// flag changes nothing for CommonJS, where the whole text remains the package name.
constexpr auto NPM = Flags::NPM_SCHEME;

// Some rows depend on the order of the steps. In "./a#b?c" the fragment starts first, so there is
// no query. "fs/x" is a package because the whole name has to be a builtin, as with "fs/promises".
// "data:text/plain,x" in CommonJS has no scheme and is cut at its first slash into "data:text" and
// "plain,x". Builtins drop the query in Esm, as in "fs?x", but keep it in the module name in
// CommonJS, as in "node:fs?x".
const Case CASES[] = {
    // The worked examples.
    {"./a%20b.js?x=1#f", ESM, NO, {Kind::Relative, "a b.js", "", "?x=1"}},
    {"../a", ESM, NO, {Kind::Relative, "../a", "", {}}},
    {"/abs/x.js", ESM, NO, {Kind::Absolute, "/abs/x.js", "", {}}},
    {"~/src/a", ESM, NO, {Kind::Tilde, "src/a", "", {}}},
    {"#internal", ESM, NO, {Kind::Hash, "internal", "", {}}},
    {"lodash/fp?raw", ESM, NO, {Kind::Package, "lodash", "fp", "?raw"}},
    {"@s/p/lib", ESM, NO, {Kind::Package, "@s/p", "lib", {}}},
    {"fs", ESM, NO, {Kind::Builtin, "", "fs", {}}},
    {"node:fs/promises", ESM, NO, {Kind::Builtin, "node", "fs/promises", {}}},
    {"NODE:fs", ESM, NO, {Kind::Builtin, "node", "fs", {}}},
    {"data:text/plain,x", ESM, NO, {Kind::Url, "data:text/plain,x", "", {}}},
    {"//cdn/x.js", URL, NO, {Kind::Url, "//cdn/x.js", "", {}}},
    {"a.css", URL, NO, {Kind::Relative, "a.css", "", {}}},
    {"./a?x", CJS, NO, {Kind::Relative, "a?x", "", {}}},
    {"NODE:fs", CJS, NO, {Kind::Package, "NODE:fs", "", {}}},
    // Relative forms.
    {"./", ESM, NO, {Kind::Relative, "", "", {}}},
    {".//x", ESM, NO, {Kind::Relative, "x", "", {}}},
    {".//x", CJS, NO, {Kind::Relative, "x", "", {}}},
    {".hidden", ESM, NO, {Kind::Relative, ".hidden", "", {}}},
    {".", ESM, NO, {Kind::Relative, ".", "", {}}},
    {"..", ESM, NO, {Kind::Relative, "..", "", {}}},
    {"./a#b?c", ESM, NO, {Kind::Relative, "a", "", {}}},
    {"./a?b#c?d", ESM, NO, {Kind::Relative, "a", "", "?b"}},
    {"./a?", ESM, NO, {Kind::Relative, "a", "", "?"}},
    {"./%zz%4", ESM, NO, {Kind::Relative, "%zz%4", "", {}}},
    {"./%FF", ESM, NO, {Kind::Relative, "\xEF\xBF\xBD", "", {}}},
    {"./%e2%82%ac", ESM, NO, {Kind::Relative, "\xE2\x82\xAC", "", {}}},
    {"./%2e", ESM, NO, {Kind::Relative, ".", "", {}}},
    {"./a%20b", CJS, NO, {Kind::Relative, "a%20b", "", {}}},
    // Absolute and tilde forms.
    {"/", ESM, NO, {Kind::Absolute, "/", "", {}}},
    {"//x", ESM, NO, {Kind::Absolute, "//x", "", {}}},
    {"/", URL, NO, {Kind::Absolute, "/", "", {}}},
    {"/a%20?q", URL, NO, {Kind::Absolute, "/a ", "", "?q"}},
    {"/a?q", CJS, NO, {Kind::Absolute, "/a?q", "", {}}},
    {"~", ESM, NO, {Kind::Tilde, "", "", {}}},
    {"~x", ESM, NO, {Kind::Tilde, "x", "", {}}},
    {"~/a%41?q", ESM, NO, {Kind::Tilde, "aA", "", "?q"}},
    {"~/a%41?q", CJS, NO, {Kind::Tilde, "a%41?q", "", {}}},
    // Hash forms: no query, no decoding.
    {"#", ESM, NO, {Kind::Hash, "", "", {}}},
    {"#a?b%20", ESM, NO, {Kind::Hash, "a?b%20", "", {}}},
    {"#a", CJS, NO, {Kind::Hash, "a", "", {}}},
    // Bare names.
    {"pkg?a#b", ESM, NO, {Kind::Package, "pkg", "", "?a"}},
    {"pkg/", ESM, NO, {Kind::Package, "pkg", "", {}}},
    {"@scope/name", ESM, NO, {Kind::Package, "@scope/name", "", {}}},
    {"@scope/name/a/b", CJS, NO, {Kind::Package, "@scope/name", "a/b", {}}},
    {"fs?x", ESM, NO, {Kind::Builtin, "", "fs", {}}},
    {"fs/promises", ESM, NO, {Kind::Builtin, "", "fs/promises", {}}},
    {"fs/x", ESM, NO, {Kind::Package, "fs", "x", {}}},
    {"fs", CJS, NO, {Kind::Builtin, "", "fs", {}}},
    {"fs?x", CJS, NO, {Kind::Package, "fs?x", "", {}}},
    {"%41", ESM, NO, {Kind::Package, "A", "", {}}},
    {"%41", CJS, NO, {Kind::Package, "%41", "", {}}},
    {"test", ESM, NO, {Kind::Package, "test", "", {}}},
    {"node:test", ESM, NO, {Kind::Builtin, "node", "test", {}}},
    {"a.css", ESM, NO, {Kind::Package, "a.css", "", {}}},
    {"a.css?x", URL, NO, {Kind::Relative, "a.css", "", "?x"}},
    {"a%20b", URL, NO, {Kind::Relative, "a b", "", {}}},
    // Schemes.
    {"npm:react", ESM, NO, {Kind::Url, "npm:react", "", {}}},
    {"npm:react", ESM, NPM, {Kind::Package, "react", "", {}}},
    {"npm:@s/p/x?q", ESM, NPM, {Kind::Package, "@s/p", "x", "?q"}},
    {"npm:fs", ESM, NPM, {Kind::Builtin, "", "fs", {}}},
    {"NPM:fs?q", ESM, NPM, {Kind::Builtin, "", "fs", {}}},
    {"npm:react", CJS, NPM, {Kind::Package, "npm:react", "", {}}},
    {"data:text/plain,x", URL, NO, {Kind::Url, "data:text/plain,x", "", {}}},
    {"data:text/plain,x", CJS, NO, {Kind::Package, "data:text", "plain,x", {}}},
    {"Node:fs", ESM, NO, {Kind::Builtin, "node", "fs", {}}},
    {"node:fs", CJS, NO, {Kind::Builtin, "node", "fs", {}}},
    {"node:fs?x", CJS, NO, {Kind::Builtin, "node", "fs?x", {}}},
    {"node:a:b", CJS, NO, {Kind::Builtin, "node", "a:b", {}}},
    {"jsr:@std/path", ESM, NO, {Kind::Builtin, "jsr", "@std/path", {}}},
    {"workerd:x?q", ESM, NO, {Kind::Builtin, "workerd", "x", {}}},
    {"cloudflare:sockets", CJS, NO, {Kind::Builtin, "cloudflare", "sockets", {}}},
    {"https://x.com/a?b", ESM, NO, {Kind::Url, "https://x.com/a?b", "", {}}},
    {"https://x.com/a", URL, NO, {Kind::Url, "https://x.com/a", "", {}}},
    {"a+b-c.d:x", ESM, NO, {Kind::Url, "a+b-c.d:x", "", {}}},
    {"1a:x", ESM, NO, {Kind::Package, "1a:x", "", {}}},
    {"a_b:x", ESM, NO, {Kind::Package, "a_b:x", "", {}}},
    {"a/b:c", ESM, NO, {Kind::Package, "a", "b:c", {}}},
    // file: URLs.
    {"file:///a/b%20c.js?q#f", ESM, NO, {Kind::Absolute, "/a/b c.js", "", "?q"}},
    {"FILE:///a", ESM, NO, {Kind::Absolute, "/a", "", {}}},
    {"file://localhost/x/../y", URL, NO, {Kind::Absolute, "/y", "", {}}},
    {"file:x#?q", ESM, NO, {Kind::Absolute, "/x", "", {}}},
};

TEST(ParseSpecifier, ClassifiesAndSplits) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(std::string(c.input) + " as " + std::string(specifier_type_text(c.type)));
    auto r = parse_specifier(c.input, c.type, c.flags);
    // The assertion guards the dereference below. It also ends the whole test at the first row
    // that fails to parse, whereas the EXPECT lines let later rows run.
    ASSERT_TRUE(r.has_value()) << specifier_error_kind_name(r.error().kind);
    Outcome got = describe(*r);
    EXPECT_EQ(got.kind, c.expected.kind);
    EXPECT_EQ(got.a, c.expected.a);
    EXPECT_EQ(got.b, c.expected.b);
    EXPECT_EQ(got.query, c.expected.query);
  }
}

TEST(ParseSpecifier, CommonJsSchemesAreCaseSensitive) {
  // The table has the same text as an Esm row, where the scheme is lowered and gives the builtin
  // fs. Here it is not recognised, and with no slash in the text everything becomes the package
  // name.
  auto r = parse_specifier("Node:fs", CJS, NO);
  ASSERT_TRUE(r.has_value());
  Outcome got = describe(*r);
  EXPECT_EQ(got.kind, Kind::Package);
  EXPECT_EQ(got.a, "Node:fs");
  EXPECT_EQ(got.b, "");
}

TEST(ParseSpecifier, Errors) {
  struct ErrorCase {
    std::string_view input;
    SpecifierType type;
    SpecifierError expected;
  };
  const ErrorCase cases[] = {
      {"", ESM, SpecifierError::empty_specifier()},
      {"", CJS, SpecifierError::empty_specifier()},
      {"", URL, SpecifierError::empty_specifier()},
      {"@scope", ESM, SpecifierError::invalid_package_specifier()},
      {"@scope", CJS, SpecifierError::invalid_package_specifier()},
      {"@scope?x", ESM, SpecifierError::invalid_package_specifier()},
      {"file://host/x", ESM, SpecifierError::invalid_file_url()},
      {"file://127.0.0.1/x", URL, SpecifierError::invalid_file_url()},
      {"file:///a%2fb", ESM, SpecifierError::invalid_file_url()},
      {"file://a b/x", ESM, SpecifierError::url(UrlError::InvalidDomainCharacter)},
      {"file://[::1/x", ESM, SpecifierError::url(UrlError::InvalidIpv6Address)},
      {"file://1.2.3.256/", ESM, SpecifierError::url(UrlError::InvalidIpv4Address)},
      {"file://xn--a/", ESM, SpecifierError::url(UrlError::IdnaError)},
      // Decoded names that are dot segments would climb out of node_modules.
      {"%2e%2e/x", ESM, SpecifierError::invalid_package_specifier()},
      {"%2E%2E", ESM, SpecifierError::invalid_package_specifier()},
      {"%2e/x", ESM, SpecifierError::invalid_package_specifier()},
      {"@s/%2e%2e/x", ESM, SpecifierError::invalid_package_specifier()},
      {"@s/../x", CJS, SpecifierError::invalid_package_specifier()},
      {"@s/.", CJS, SpecifierError::invalid_package_specifier()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    auto r = parse_specifier(c.input, c.type, NO);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.expected);
  }
  // npm: with the flag goes through the package-name rules.
  for (std::string_view text : {"npm:@scope", "npm:../x", "npm:%2e%2e"}) {
    auto npm = parse_specifier(text, ESM, NPM);
    ASSERT_FALSE(npm.has_value()) << text;
    EXPECT_EQ(npm.error(), SpecifierError::invalid_package_specifier()) << text;
  }
}

TEST(ParseSpecifier, BorrowsFromTheInputUnlessTextChanged) {
  std::string input = "./plain/path.js?q";
  auto r = parse_specifier(input, ESM, NO);
  ASSERT_TRUE(r.has_value());
  const auto& rel = std::get<Specifier::Relative>(r->specifier.value);
  EXPECT_FALSE(rel.path.is_owned());
  // Equal pointers prove that no text was copied. The path starts after the two characters of
  // "./", and the "?" stands at index 15 of the input. The input string must therefore outlive the
  // parsed result.
  EXPECT_EQ(rel.path.view().data(), input.data() + 2);
  EXPECT_EQ(r->query->data(), input.data() + 15);

  auto decoded = parse_specifier("./a%20b", ESM, NO);
  // Decoding %20 changes the text, so the result can no longer point into the input and has to own
  // its copy.
  EXPECT_TRUE(std::get<Specifier::Relative>(decoded->specifier.value).path.is_owned());

  std::string pkg = "lodash/fp";
  auto p = parse_specifier(pkg, ESM, NO);
  const auto& package = std::get<Specifier::Package>(p->specifier.value);
  EXPECT_EQ(package.name.view().data(), pkg.data());
  EXPECT_EQ(package.subpath.view().data(), pkg.data() + 7);

  auto lowered = parse_specifier("NODE:fs", ESM, NO);
  const auto& b = std::get<Specifier::Builtin>(lowered->specifier.value);
  // Lowering NODE to node needs a new string for the scheme, but the module part is unchanged and
  // still borrows. Ownership is decided for each part separately.
  EXPECT_TRUE(b.scheme.is_owned());
  EXPECT_FALSE(b.module.is_owned());
}

TEST(ParseSpecifier, OwnedCopyOutlivesTheInput) {
  Specifier owned;
  {
    std::string input = "@scope/pkg/sub/path";
    // to_owned has to be called before the input goes away. The assign on the next line overwrites
    // the text with the same number of characters, so a part that still borrowed would no longer
    // match the names expected below.
    owned = parse_specifier(input, CJS, NO)->specifier.to_owned();
    input.assign(input.size(), 'x');
  }
  const auto& p = std::get<Specifier::Package>(owned.value);
  EXPECT_EQ(p.name, "@scope/pkg");
  EXPECT_EQ(p.subpath, "sub/path");
  EXPECT_TRUE(p.name.is_owned());
}

TEST(SpecifierToText, FormsMapKeys) {
  auto text = [](std::string_view in, SpecifierType t) {
    // The parsed specifier and the text made from it are temporaries that end with this statement,
    // so the view is copied into a string before returning.
    return std::string(to_text(parse_specifier(in, t, NO)->specifier).view());
  };
  // The prefixes "./", "~/" and "#" are not part of the result, so different kinds can give the
  // same text: "~/x" and "#x" both become "x". An absolute path keeps its slash, and a builtin
  // shows its scheme if it has one.
  EXPECT_EQ(text("./a/b", CJS), "a/b");
  EXPECT_EQ(text("/a/b", CJS), "/a/b");
  EXPECT_EQ(text("~/x", CJS), "x");
  EXPECT_EQ(text("#x", CJS), "x");
  EXPECT_EQ(text("pkg", CJS), "pkg");
  EXPECT_EQ(text("@s/p/x/y", CJS), "@s/p/x/y");
  EXPECT_EQ(text("fs", CJS), "fs");
  EXPECT_EQ(text("node:fs", CJS), "node:fs");
  EXPECT_EQ(text("data:x", ESM), "data:x");
  EXPECT_EQ(text("./*", CJS), "*");
  // Paths that are not UTF-8 show U+FFFD.
  Specifier bad{Specifier::Relative{CowStr(std::string_view("a\xFF"))}};
  EXPECT_EQ(to_text(bad).view(), "a\xEF\xBF\xBD");
}

TEST(SplitQuery, CutsAtTheFirstQuestionMarkOrHash) {
  struct C {
    std::string_view in, path;
    std::optional<std::string_view> query;
  };
  // Whichever of "?" and "#" comes first decides. "a#b?c" has no query because the "?" is inside
  // the fragment, and "a?b?c" keeps the second "?" as part of the query.
  for (const C& c : {C{"a", "a", {}}, C{"a?b", "a", "?b"}, C{"a#b", "a", {}}, C{"a#b?c", "a", {}},
                     C{"a?b#c", "a", "?b"}, C{"?", "", "?"}, C{"a?b?c", "a", "?b?c"}, C{"", "", {}},
                     C{"#", "", {}}}) {
    auto s = split_query(c.in);
    EXPECT_EQ(s.path, c.path) << c.in;
    EXPECT_EQ(s.query, c.query) << c.in;
  }
}

TEST(PercentDecode, DecodesValidEscapesOnly) {
  struct C {
    std::string_view in, out;
  };
  // In "%%41" the first "%" is not followed by two hex digits, so it is kept and decoding goes on
  // at the next character, giving "%A". The bytes FF and FE become one U+FFFD each, while the
  // cut-off sequence E2 82 gives a single one. The literal before "b" is split because b is a hex
  // digit and would extend the \xBD escape. The %00 row passes a length because a C string would
  // end at the zero byte.
  for (const C& c :
       {C{"abc", "abc"}, C{"%41%62", "Ab"}, C{"%4", "%4"}, C{"%", "%"}, C{"%g1", "%g1"},
        C{"%2f%2F", "//"}, C{"%C3%A9", "\xC3\xA9"}, C{"%C3", "\xEF\xBF\xBD"},
        C{"a%FF%FEb",
          "a\xEF\xBF\xBD\xEF\xBF\xBD"
          "b"},
        C{"%E2%82", "\xEF\xBF\xBD"}, C{"%%41", "%A"}, C{"%00", std::string_view("\0", 1)}}) {
    EXPECT_EQ(percent_decode(c.in).view(), c.out) << c.in;
  }
  EXPECT_FALSE(percent_decode("nothing-to-do").is_owned());
  // Raw invalid UTF-8 without any escape is still replaced.
  EXPECT_EQ(percent_decode("a\xC0").view(), "a\xEF\xBF\xBD");
}

TEST(ParsePackageName, SplitsNameAndSubpath) {
  struct C {
    std::string_view in, name, subpath;
  };
  // A trailing slash gives an empty subpath and is not an error. The function also accepts "@s/"
  // and the empty string, so a caller that needs a non-empty name has to check that itself.
  for (const C& c : {C{"pkg", "pkg", ""}, C{"pkg/", "pkg", ""}, C{"pkg/a/b", "pkg", "a/b"},
                     C{"@s/p", "@s/p", ""}, C{"@s/p/", "@s/p", ""}, C{"@s/p/a", "@s/p", "a"},
                     C{"@s/", "@s/", ""}, C{"", "", ""}}) {
    auto r = parse_package_name(c.in);
    ASSERT_TRUE(r.has_value()) << c.in;
    EXPECT_EQ(r->name, c.name) << c.in;
    EXPECT_EQ(r->subpath, c.subpath) << c.in;
  }
  // A name that starts with "@" needs a slash after the scope.
  EXPECT_FALSE(parse_package_name("@s").has_value());
  EXPECT_FALSE(parse_package_name("@").has_value());
  // A package name, or the part after its scope, must not be "." or "..", whether or not a subpath
  // follows.
  for (std::string_view dots : {".", "..", "../x", "./x", "@s/..", "@s/../x", "@s/./x"}) {
    EXPECT_FALSE(parse_package_name(dots).has_value()) << dots;
  }
  // Dots inside a longer name or in the subpath are ordinary text.
  for (const C& c : {C{"..x", "..x", ""}, C{"a/../b", "a", "../b"}, C{"@../x", "@../x", ""},
                     C{"@s/.p", "@s/.p", ""}}) {
    auto r = parse_package_name(c.in);
    ASSERT_TRUE(r.has_value()) << c.in;
    EXPECT_EQ(r->name, c.name) << c.in;
    EXPECT_EQ(r->subpath, c.subpath) << c.in;
  }
}

TEST(Specifier, EqualityComparesKindAndText) {
  auto a = parse_specifier("./x", CJS, NO)->specifier;
  auto b = parse_specifier(".//x", CJS, NO)->specifier;
  auto c = parse_specifier("~/x", CJS, NO)->specifier;
  // Both inputs lose their leading "./" and slashes and become the relative path "x". The tilde
  // form has the same text, so it is the kind that makes it differ. An owned copy equals its
  // borrowed source, which means that ownership plays no part in the comparison.
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  EXPECT_EQ(a.to_owned(), a);
}

}  // namespace
}  // namespace varlo::resolver
