/*
 * Checks how a ResolverError is turned into the object form meant for JavaScript. A small renderer
 * writes that form as one line of text, so a single string comparison covers the field names,
 * their order and the kind of each value. Separate tests cover errors nested in other errors, what
 * a copied error shares with its source, and the names that belong to the numeric kinds.
 */
#include "varlo/resolver/resolver_error_js.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace varlo::resolver {
namespace {

// A JSON-like rendering that shows field order and value kinds: paths as p"...", texts as
// "...", numbers bare.
std::string render(const JsErrorObject& o) {
  std::ostringstream out;
  out << '{';
  bool first = true;
  // Fields are written in stored order without sorting, so a changed property order shows up as a
  // failed comparison.
  for (const auto& f : o.fields) {
    if (!first) out << ", ";
    first = false;
    out << f.name << ": ";
    if (const auto* t = std::get_if<JsText>(&f.value)) {
      out << '"' << t->text << '"';
    } else if (const auto* p = std::get_if<JsPath>(&f.value)) {
      out << "p\"" << p->bytes << '"';
    } else if (const auto* n = std::get_if<uint64_t>(&f.value)) {
      out << *n;
    } else {
      // The last alternative is a nested error object, rendered by recursion. If the variant gets
      // another alternative, std::get throws here until a branch is added for it.
      out << render(*std::get<std::shared_ptr<const JsErrorObject>>(f.value));
    }
  }
  out << '}';
  return out.str();
}

TEST(ResolverErrorJs, EveryAlternativeInPropertyOrder) {
  struct C {
    ResolverError error;
    const char* form;
  };
  // The raw strings need the js delimiter because the text "(os error 2)" is followed by a quote,
  // and that pair would end a plain raw string. The UrlError row is an ordinary literal because
  // the UTF-8 bytes of its apostrophe are written as \x escapes, which raw strings do not process.
  // TsConfigExtendsNotFound has a test of its own below.
  const C cases[] = {
      {ResolverError::unknown_scheme("data"), R"js({type: "UnknownScheme", scheme: "data"})js"},
      {ResolverError::unknown(), R"js({type: "UnknownError"})js"},
      {ResolverError::file_not_found("/abs/x", "/"),
       R"js({type: "FileNotFound", relative: p"/abs/x", from: p"/"})js"},
      {ResolverError::module_not_found("react"),
       R"js({type: "ModuleNotFound", module: "react"})js"},
      {ResolverError::module_entry_not_found("x", "/n/x/main.js", "/n/x/package.json", "main"),
       R"js({type: "ModuleEntryNotFound", module: "x", entry_path: p"/n/x/main.js", package_path: p"/n/x/package.json", field: "main"})js"},
      {ResolverError::module_subpath_not_found("x", "/n/x/index", "/n/x/package.json"),
       R"js({type: "ModuleSubpathNotFound", module: "x", path: p"/n/x/index", package_path: p"/n/x/package.json"})js"},
      {ResolverError::json("/p/package.json", 3, 14, "expected `:` at line 3 column 14"),
       R"js({type: "JsonError", path: p"/p/package.json", line: 3, column: 14, message: "expected `:` at line 3 column 14"})js"},
      {ResolverError::io(IoError::from_os(2)),
       R"js({type: "IOError", message: "No such file or directory (os error 2)"})js"},
      {circular_symlink_error(), R"js({type: "IOError", message: "Circular symlink"})js"},
      {ResolverError::package_json("x", "/n/x/package.json",
                                   PackageJsonErrorKind::PackagePathNotExported),
       R"js({type: "PackageJsonError", module: "x", path: p"/n/x/package.json", error: "PackagePathNotExported"})js"},
      {ResolverError::package_json_not_found("/p/a.js"),
       R"js({type: "PackageJsonNotFound", from: p"/p/a.js"})js"},
      {ResolverError::invalid_specifier(SpecifierError::empty_specifier()),
       R"js({type: "InvalidSpecifier", kind: "EmptySpecifier"})js"},
      {ResolverError::invalid_specifier(SpecifierError::invalid_package_specifier()),
       R"js({type: "InvalidSpecifier", kind: "InvalidPackageSpecifier"})js"},
      {ResolverError::invalid_specifier(SpecifierError::invalid_file_url()),
       R"js({type: "InvalidSpecifier", kind: "InvalidFileUrl"})js"},
      {ResolverError::invalid_specifier(
           SpecifierError::url(support::UrlError::SetHostOnCannotBeABaseUrl)),
       "{type: \"InvalidSpecifier\", kind: \"UrlError\", value: \"a cannot-be-a-base URL "
       "doesn\xE2\x80\x99t have a host to set\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(to_js_form(c.error)), c.form);
}

TEST(ResolverErrorJs, NestedExtendsErrorsSerialiseRecursively) {
  // The inner error becomes the error field of the outer one, which makes three levels: the outer
  // tsconfig, the base tsconfig and the missing file. Each level keeps its own type and path
  // fields.
  ResolverError inner = ResolverError::tsconfig_extends_not_found(
      "/p/base/tsconfig.json", ResolverError::file_not_found("./missing", "/p/base/tsconfig.json"));
  ResolverError outer = ResolverError::tsconfig_extends_not_found("/p/tsconfig.json", inner);
  EXPECT_EQ(
      render(to_js_form(outer)),
      R"js({type: "TsConfigExtendsNotFound", tsconfig: p"/p/tsconfig.json", error: {type: "TsConfigExtendsNotFound", tsconfig: p"/p/base/tsconfig.json", error: {type: "FileNotFound", relative: p"./missing", from: p"/p/base/tsconfig.json"}}})js");
}

TEST(ResolverErrorJs, CopiesAreDeepExceptTheSharedIoError) {
  ResolverError nested = ResolverError::tsconfig_extends_not_found(
      "/a", ResolverError::io(IoError::with_message(IoErrorKind::NotFound, "gone")));
  ResolverError copy = nested;
  const auto& a = *nested.get_if<ResolverError::TsConfigExtendsNotFound>();
  const auto& b = *copy.get_if<ResolverError::TsConfigExtendsNotFound>();
  // Different addresses show that the copy has its own nested error object. The IOError payload
  // compared next is held through a shared pointer, so both copies refer to the same one.
  EXPECT_NE(&*a.error, &*b.error);
  EXPECT_EQ(a.error->get_if<ResolverError::IOError>()->error,
            b.error->get_if<ResolverError::IOError>()->error);
}

TEST(ResolverErrorJs, KindNamesFollowTagOrder) {
  // The position in this list is the numeric value of the kind, so both must stay in the same
  // order. A new kind needs an entry here and a higher loop bound: the loop counts to a fixed 12,
  // and index 12 would read past the present end.
  const char* names[] = {"UnknownScheme",       "UnknownError",
                         "FileNotFound",        "ModuleNotFound",
                         "ModuleEntryNotFound", "ModuleSubpathNotFound",
                         "JsonError",           "IOError",
                         "PackageJsonError",    "PackageJsonNotFound",
                         "InvalidSpecifier",    "TsConfigExtendsNotFound"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(resolver_error_kind_name(static_cast<ResolverError::Kind>(i)), names[i]);
  }
}

}  // namespace
}  // namespace varlo::resolver
