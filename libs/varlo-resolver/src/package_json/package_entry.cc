// Choice of a package's entry file among its entry fields.
#include "varlo/resolver/package_json.h"

namespace varlo::resolver {

namespace {

// The path that a map keyed by specifiers gives for the package's own name, when it is a
// relative path.
std::optional<InternedPath> own_name_entry(const PackageJson& pkg, const AliasMap& map,
                                           Cache& cache) {
  // The empty subpath makes this the bare package name. The lookup is exact, so glob keys in the
  // map are not considered.
  Specifier key{Specifier::Package{CowStr(std::string_view(pkg.name)), CowStr()}};
  const AliasValue* value = map.find(key);
  if (!value) return std::nullopt;
  const Specifier* target = value->as_specifier();
  if (!target) return std::nullopt;
  const auto* relative = target->get_if<Specifier::Relative>();
  if (!relative) return std::nullopt;
  return pkg.path.resolve_relative(cache, relative->path.view());
}

}  // namespace

std::optional<InternedPath> PackageJson::source_entry(Cache& cache) const {
  if (auto* text = std::get_if<std::string>(&source.value)) {
    return path.resolve_relative(cache, *text);
  }
  if (auto* map = std::get_if<AliasMap>(&source.value)) return own_name_entry(*this, *map, cache);
  return std::nullopt;
}

// The order of the tests is the priority: if MODULE and MAIN are both requested and present,
// module wins. A requested field that is absent or gives no path falls through to the next one,
// and the text beside the path names the field that was used.
std::optional<PackageEntry> PackageJson::entry(Fields fields, Cache& cache) const {
  if (has_any(fields, Fields::SOURCE)) {
    if (auto p = source_entry(cache)) return PackageEntry{std::move(*p), "source"};
  }
  if (has_any(fields, Fields::TYPES) && types) return PackageEntry{*types, "types"};
  if (has_any(fields, Fields::BROWSER)) {
    if (auto* text = std::get_if<std::string>(&browser.value)) {
      return PackageEntry{path.resolve_relative(cache, *text), "browser"};
    }
    // A browser map supplies an entry only when it maps the package's own name to a relative path;
    // otherwise the search goes on to module and main.
    if (auto* map = browser.as_map()) {
      if (auto p = own_name_entry(*this, *map, cache))
        return PackageEntry{std::move(*p), "browser"};
    }
  }
  if (has_any(fields, Fields::MODULE) && module) return PackageEntry{*module, "module"};
  if (has_any(fields, Fields::MAIN) && main) return PackageEntry{*main, "main"};
  if (has_any(fields, Fields::TSCONFIG) && tsconfig) return PackageEntry{*tsconfig, "tsconfig"};
  return std::nullopt;
}

}  // namespace varlo::resolver
