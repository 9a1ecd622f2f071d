// fuzz-libs: varlo_resolver varlo_support
// Decodes arbitrary bytes as a package.json and runs the map lookups on whatever was decoded:
// nothing may crash, and a failure must be a JsonError with a position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/package_aliases.h"
#include "varlo/resolver/package_exports.h"
#include "varlo/resolver/package_json.h"

namespace {

using namespace varlo::resolver;

// Every path is missing, except that the package directory is a plain directory.
class EmptyFileSystem final : public FileSystem {
 public:
  // Reads fail the same way for every path, so the manifest comes from the fuzz input alone and no
  // disk state can change a run.
  varlo::Result<std::string, SharedIoError> read_text(std::string_view) const override {
    return varlo::unexpected(IoError::from_os(2));
  }
  EntryKind entry_kind(std::string_view) const override { return EntryKind::NONE; }
  varlo::Result<std::string, SharedIoError> link_target(std::string_view) const override {
    return varlo::unexpected(IoError::from_os(22));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cache is built once and serves every later input in the process.
  static Cache cache(std::make_shared<EmptyFileSystem>());
  std::string_view text(reinterpret_cast<const char*>(data), size);
  InternedPath path = cache.intern("/w/node_modules/pkg/package.json");
  auto pkg = PackageJson::decode(text, path, cache);
  if (!pkg) {
    // get_if gives null when the error is of another kind, so the null test must come first: it
    // guards the two field reads after it.
    const auto* e = pkg.error().get_if<ResolverError::JsonError>();
    if (!e || e->line == 0 || e->message.empty()) std::abort();
    return 0;
  }
  const std::string custom[] = {"my-env"};
  ActiveConditions active{ExportsCondition::IMPORT | ExportsCondition::NODE, custom};
  // Each text is tried against both maps, from the empty subpath to one that climbs out of the
  // package with "../x".
  for (std::string_view sub : {"", "a", "a/b.js", "feature", "../x"}) {
    (void)resolve_package_exports(*pkg, sub, active, cache);
    (void)resolve_package_imports(*pkg, sub, active, cache);
  }
  // When exports is not a map, as_map() is null and the loop runs over an empty map. The
  // conditional yields a temporary copy, which the range-for keeps alive until the loop ends.
  for (const auto& entry : pkg->exports.as_map() ? *pkg->exports.as_map() : ExportsMap{}) {
    // Using a pattern key's own text as the request aims lookups at keys from the input, which the
    // fixed list above would rarely hit.
    if (auto* p = entry.key.get_if<ExportsKey::Pattern>()) {
      (void)resolve_package_exports(*pkg, p->text, active, cache);
    }
  }
  for (std::string_view s : {"react", "react/jsx-runtime", "./src/a.js", "ui-core", "fs"}) {
    auto parsed = parse_specifier(s, SpecifierType::CommonJS, Flags::NONE);
    if (parsed) (void)resolve_aliases(*pkg, parsed->specifier, Fields::ALIAS | Fields::BROWSER);
  }
  // Likewise, each decoded alias key is looked up as a specifier, so entries the fixed names miss
  // are tried too.
  for (const auto& entry : pkg->alias) {
    (void)resolve_aliases(*pkg, entry.key, Fields::ALIAS | Fields::BROWSER);
  }
  (void)has_side_effects(*pkg, "/w/node_modules/pkg/src/a.css");
  (void)pkg->entry(Fields::ALL, cache);
  return 0;
}
