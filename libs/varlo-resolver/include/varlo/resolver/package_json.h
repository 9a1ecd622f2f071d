// The in-memory form of one package.json file, loaded once per path into the cache.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "varlo/resolver/alias_map.h"
#include "varlo/resolver/cache.h"
#include "varlo/resolver/exports_field.h"
#include "varlo/resolver/fields.h"
#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/module_type.h"
#include "varlo/resolver/resolver_error.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

struct SourceField {
  struct None {
    friend bool operator==(None, None) { return true; }
  };
  enum class Kind : uint8_t { None, String, Map, Array, Bool };
  std::variant<None, std::string, AliasMap, std::vector<std::string>, bool> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  friend bool operator==(const SourceField&, const SourceField&) = default;
};

struct BrowserField {
  struct None {
    friend bool operator==(None, None) { return true; }
  };
  enum class Kind : uint8_t { None, String, Map };
  std::variant<None, std::string, AliasMap> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  const AliasMap* as_map() const { return std::get_if<AliasMap>(&value); }
  friend bool operator==(const BrowserField&, const BrowserField&) = default;
};

struct SideEffects {
  struct None {
    friend bool operator==(None, None) { return true; }
  };
  enum class Kind : uint8_t { None, Boolean, String, Array };
  std::variant<None, bool, std::string, std::vector<std::string>> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  friend bool operator==(const SideEffects&, const SideEffects&) = default;
};

// An entry path chosen by PackageJson::entry, with the name of the field it came from.
struct PackageEntry {
  InternedPath path;
  std::string_view field;  // "source", "types", "browser", "module", "main" or "tsconfig"
};

struct PackageJson {
  InternedPath path;  // of the package.json file; the package directory is its parent
  std::string name;   // empty when absent
  ModuleType module_type = ModuleType::CommonJs;
  // Entry fields resolved against the package directory (absolute texts name themselves).
  std::optional<InternedPath> main;
  std::optional<InternedPath> module;
  std::optional<InternedPath> tsconfig;
  std::optional<InternedPath> types;
  SourceField source;  // None unless the package is local
  BrowserField browser;
  AliasMap alias;
  ExportsField exports;  // plain "./" targets already turned into paths
  ExportsMap imports;    // targets kept as texts
  SideEffects side_effects;

  // Reads and decodes the file at `path`. Only the package.json slot's initialiser calls this;
  // everyone else goes through load_package_json.
  static PackageJsonLoad read(const InternedPath& path, Cache& cache);

  // Decodes package.json text for the file at `path` (what read does after reading the file).
  static Result<PackageJson, ResolverError> decode(std::string_view text, const InternedPath& path,
                                                   Cache& cache);

  // The first entry among the fields in `fields`, by the fixed priority source, types,
  // browser, module, main, tsconfig.
  std::optional<PackageEntry> entry(Fields fields, Cache& cache) const;
  // The file named by `source`: its text form, or its map's entry for the package's own name.
  std::optional<InternedPath> source_entry(Cache& cache) const;

  friend bool operator==(const PackageJson&, const PackageJson&) = default;
};

// The package.json at `path`, loaded through its cache slot on first use. nullptr when the
// calling thread is already loading this same file.
const PackageJsonLoad* load_package_json(const InternedPath& path, Cache& cache);

}  // namespace varlo::resolver
