/*
 * Turns a resolver error into a generic object made of named fields. The first field is the kind's
 * name under "type"; a visit over the error's variant then appends the fields of the alternative
 * it holds, in a fixed order. Plain text and paths are stored as different value types, so a
 * consumer can tell them apart, and a nested cause becomes a nested object built by the same
 * function.
 */
#include "varlo/resolver/resolver_error_js.h"

#include <type_traits>

namespace varlo::resolver {

namespace {

void text(JsErrorObject& o, std::string_view name, std::string_view value) {
  // The value is copied into an owned string, so the object does not depend on the error's text
  // staying alive.
  o.fields.push_back({name, JsText{std::string(value)}});
}
void path(JsErrorObject& o, std::string_view name, std::string_view value) {
  o.fields.push_back({name, JsPath{std::string(value)}});
}
void number(JsErrorObject& o, std::string_view name, uint64_t value) {
  o.fields.push_back({name, value});
}

}  // namespace

JsErrorObject to_js_form(const ResolverError& error) {
  JsErrorObject o;
  text(o, "type", resolver_error_kind_name(error.kind()));
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ResolverError::UnknownScheme>) {
          text(o, "scheme", e.scheme);
        } else if constexpr (std::is_same_v<E, ResolverError::UnknownError>) {
        } else if constexpr (std::is_same_v<E, ResolverError::FileNotFound>) {
          path(o, "relative", e.relative);
          path(o, "from", e.from);
        } else if constexpr (std::is_same_v<E, ResolverError::ModuleNotFound>) {
          text(o, "module", e.module);
        } else if constexpr (std::is_same_v<E, ResolverError::ModuleEntryNotFound>) {
          text(o, "module", e.module);
          path(o, "entry_path", e.entry_path);
          path(o, "package_path", e.package_path);
          text(o, "field", e.field);
        } else if constexpr (std::is_same_v<E, ResolverError::ModuleSubpathNotFound>) {
          text(o, "module", e.module);
          path(o, "path", e.path);
          path(o, "package_path", e.package_path);
        } else if constexpr (std::is_same_v<E, ResolverError::JsonError>) {
          path(o, "path", e.path);
          number(o, "line", e.line);
          number(o, "column", e.column);
          text(o, "message", e.message);
        } else if constexpr (std::is_same_v<E, ResolverError::IOError>) {
          // A null error pointer gives an empty message.
          text(o, "message", e.error ? std::string_view(e.error->message()) : "");
        } else if constexpr (std::is_same_v<E, ResolverError::PackageJsonError>) {
          text(o, "module", e.module);
          path(o, "path", e.path);
          text(o, "error", package_json_error_kind_name(e.error));
        } else if constexpr (std::is_same_v<E, ResolverError::PackageJsonNotFound>) {
          path(o, "from", e.from);
        } else if constexpr (std::is_same_v<E, ResolverError::InvalidSpecifier>) {
          text(o, "kind", specifier_error_kind_name(e.error.kind));
          // The other specifier error kinds get no "value" field, and their url_error is not read.
          if (e.error.kind == SpecifierError::Kind::UrlError) {
            text(o, "value", support::url_error_text(e.error.url_error));
          }
        } else if constexpr (std::is_same_v<E, ResolverError::TsConfigExtendsNotFound>) {
          path(o, "tsconfig", e.tsconfig);
          // One such error wrapped around a FileNotFound gives two objects, the inner one holding
          // "relative" and "from".
          o.fields.push_back(
              {"error", std::make_shared<const JsErrorObject>(to_js_form(*e.error))});
        }
      },
      error.value);
  return o;
}

}  // namespace varlo::resolver
