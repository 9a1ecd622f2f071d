// Reading and lenient decoding of package.json: a field whose value has an unexpected shape
// (anywhere inside it) takes its default; only malformed JSON makes the file unusable.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "varlo/resolver/package_json.h"
#include "varlo/resolver/specifier.h"
#include "varlo/support/json_reader.h"

namespace varlo::resolver {

namespace {

using support::JsonError;
using support::JsonKind;
using support::JsonReader;
// Carries two kinds of failure: the error side means the JSON itself is broken and ends the whole
// decode, while a JResult<bool> holding false means only that one value had a shape nobody
// accepts.
template <class T>
using JResult = Result<T, JsonError>;

enum class Field : uint8_t {
  Name,
  Type,
  Main,
  Module,
  Tsconfig,
  Types,
  Source,
  Browser,
  Alias,
  Exports,
  Imports,
  SideEffects,
};
// Counts on SideEffects being the last enumerator (11 + 1 = 12). An enumerator added after it
// would fall outside kFieldNames and the seen array in decode_serialized.
constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::SideEffects) + 1;

// Must follow the order of Field, because field_of turns an index straight into an enumerator. Too
// many names fail to compile, but too few do not.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "name",   "type",    "main",  "module",  "tsconfig", "types",
    "source", "browser", "alias", "exports", "imports",  "sideEffects",
};

// Linear, case-sensitive scan: "main" matches at index 2 and so becomes Field::Main. A key outside
// the table gives nullopt, which decode_serialized takes as "skip the value".
std::optional<Field> field_of(std::string_view key) {
  for (size_t i = 0; i < kFieldNames.size(); ++i) {
    if (kFieldNames[i] == key) return static_cast<Field>(i);
  }
  return std::nullopt;
}

// Each decode_* consumes the whole value that is due and returns whether it had an accepted
// shape; JSON syntax errors are returned as errors.
class Decoder {
 public:
  explicit Decoder(JsonReader& reader) : r_(reader) {}

  // Consumes the value and reports it as rejected in one step, so a decoder can end with `return
  // skip()` and still leave the reader at the next key or element.
  JResult<bool> skip() {
    VARLO_TRY_VOID(r_.skip_value());
    return false;
  }

  // peek() leaves the value in place, so a non-string can still be skipped whole. On false `out`
  // is untouched.
  JResult<bool> decode_string(std::string& out) {
    VARLO_TRY(kind, r_.peek());
    if (kind != JsonKind::String) return skip();
    VARLO_TRY(text, r_.read_string(scratch_));
    // Copies at once, since `text` may point into scratch_, which the next string read overwrites.
    out.assign(text);
    return true;
  }

  // A string, or null for "absent".
  JResult<bool> decode_optional_string(std::optional<std::string>& out) {
    VARLO_TRY(kind, r_.peek());
    if (kind == JsonKind::Null) {
      VARLO_TRY_VOID(r_.read_null());
      out.reset();
      return true;
    }
    // Decoded into a local first, so a rejected value such as 5 leaves `out` as it was.
    std::string s;
    VARLO_TRY(ok, decode_string(s));
    if (ok) out = std::move(s);
    return ok;
  }

  // One bad element rejects the list, yet the loop runs on to the closing bracket so that the
  // reader stays in step. For ["a", 1, "b"], "a" is stored, 1 clears `ok`, "b" is skipped and the
  // result is false with "a" still in `out`. Callers therefore pass a temporary and drop it on
  // false.
  JResult<bool> decode_string_array(std::vector<std::string>& out) {
    VARLO_TRY(kind, r_.peek());
    if (kind != JsonKind::Array) return skip();
    VARLO_TRY_VOID(r_.begin_array());
    bool ok = true;
    for (;;) {
      VARLO_TRY(more, r_.next_element());
      if (!more) break;
      if (!ok) {
        VARLO_TRY_VOID(r_.skip_value());
        continue;
      }
      std::string s;
      VARLO_TRY(good, decode_string(s));
      if (good) {
        out.push_back(std::move(s));
      } else {
        ok = false;
      }
    }
    return ok;
  }

  // Recurses through arrays and, by way of decode_exports_map, through objects. `out` is written
  // only once the whole subtree is accepted: in {"import": ["./a.js", 3]} the number rejects the
  // array, the array rejects the map, and the field as a whole is dropped. A null is an accepted
  // value at any depth and becomes None.
  JResult<bool> decode_exports(ExportsField& out) {
    VARLO_TRY(kind, r_.peek());
    switch (kind) {
      case JsonKind::Null:
        VARLO_TRY_VOID(r_.read_null());
        out.value = ExportsField::None{};
        return true;
      case JsonKind::String: {
        VARLO_TRY(text, r_.read_string(scratch_));
        out.value = std::string(text);
        return true;
      }
      case JsonKind::Array: {
        VARLO_TRY_VOID(r_.begin_array());
        std::vector<ExportsField> elements;
        bool ok = true;
        for (;;) {
          VARLO_TRY(more, r_.next_element());
          if (!more) break;
          // After a rejection the remaining elements are still consumed, but no longer decoded.
          if (!ok) {
            VARLO_TRY_VOID(r_.skip_value());
            continue;
          }
          ExportsField element;
          VARLO_TRY(good, decode_exports(element));
          if (good) {
            elements.push_back(std::move(element));
          } else {
            ok = false;
          }
        }
        if (ok) {
          // Growing by push_back can leave spare capacity, which would otherwise stay allocated
          // for as long as the decoded package is kept.
          elements.shrink_to_fit();
          out.value = std::move(elements);
        }
        return ok;
      }
      case JsonKind::Object: {
        ExportsMap map;
        VARLO_TRY(ok, decode_exports_map(map));
        if (ok) {
          map.shrink_to_fit();
          out.value = std::move(map);
        }
        return ok;
      }
      default:
        return skip();
    }
  }

  // Serves both `imports` and each object nested in `exports`. On false `out` may hold the entries
  // read before the bad one, so it has to be a temporary.
  JResult<bool> decode_exports_map(ExportsMap& out) {
    VARLO_TRY(kind, r_.peek());
    if (kind != JsonKind::Object) return skip();
    VARLO_TRY_VOID(r_.begin_object());
    bool ok = true;
    for (;;) {
      std::string_view key;
      VARLO_TRY(more, r_.next_key(key, key_scratch_));
      if (!more) break;
      if (!ok) {
        VARLO_TRY_VOID(r_.skip_value());
        continue;
      }
      // Has to run before the value is decoded: a nested object reads its own keys through
      // key_scratch_ and would overwrite the text `key` may point to.
      ExportsKey parsed = parse_exports_key(key);
      ExportsField value;
      VARLO_TRY(good, decode_exports(value));
      if (good) {
        // A repeated key is no error here; the later value replaces the earlier one.
        out.insert_or_assign(std::move(parsed), std::move(value));
      } else {
        ok = false;
      }
    }
    return ok;
  }

  // A string parsed as a CommonJS specifier, a boolean, or {"global": name}.
  JResult<bool> decode_alias_value(AliasValue& out) {
    VARLO_TRY(kind, r_.peek());
    switch (kind) {
      case JsonKind::String: {
        VARLO_TRY(text, r_.read_string(scratch_));
        // The CommonJS mode keeps the text literal, so a "?" or "%20" in an alias target stays
        // part of its path.
        auto parsed = parse_specifier(text, SpecifierType::CommonJS, Flags::NONE);
        // No skip() here, because read_string has already consumed the value. An empty string ends
        // up here, for one.
        if (!parsed) return false;
        // The parsed parts borrow from `text`, which may live in scratch_, so they are copied
        // before that buffer is used again.
        out.value = parsed->specifier.to_owned();
        return true;
      }
      case JsonKind::Bool: {
        VARLO_TRY(b, r_.read_bool());
        out.value = b;
        return true;
      }
      case JsonKind::Object: {
        VARLO_TRY_VOID(r_.begin_object());
        std::optional<std::string> global;
        bool ok = true;
        for (;;) {
          std::string_view key;
          VARLO_TRY(more, r_.next_key(key, key_scratch_));
          if (!more) break;
          // Other keys are passed over without rejecting the object: {"global": "$", "x": 1} still
          // yields Global "$". Once `ok` is false, a further "global" is passed over as well.
          if (!ok || key != "global") {
            VARLO_TRY_VOID(r_.skip_value());
            continue;
          }
          if (global) {  // a repeated field makes the object unusable
            ok = false;
            VARLO_TRY_VOID(r_.skip_value());
            continue;
          }
          std::string name;
          VARLO_TRY(good, decode_string(name));
          if (good) {
            global = std::move(name);
          } else {
            ok = false;
          }
        }
        // An object that never names "global", {} included, is rejected.
        if (!ok || !global) return false;
        out.value = AliasValue::Global{std::move(*global)};
        return true;
      }
      default:
        return skip();
    }
  }

  // Keys go through the same CommonJS parse as alias targets, and one unusable key or value
  // rejects the whole map. `out` may then be partly filled, so callers hand in a temporary.
  JResult<bool> decode_alias_map(AliasMap& out) {
    VARLO_TRY(kind, r_.peek());
    if (kind != JsonKind::Object) return skip();
    VARLO_TRY_VOID(r_.begin_object());
    bool ok = true;
    for (;;) {
      std::string_view key;
      VARLO_TRY(more, r_.next_key(key, key_scratch_));
      if (!more) break;
      if (!ok) {
        VARLO_TRY_VOID(r_.skip_value());
        continue;
      }
      auto parsed = parse_specifier(key, SpecifierType::CommonJS, Flags::NONE);
      if (!parsed) {
        ok = false;
        // The value of an unusable key still has to be consumed, or next_key would start in the
        // middle of the entry.
        VARLO_TRY_VOID(r_.skip_value());
        continue;
      }
      // The key may live in the reader's scratch buffer, which decoding the value reuses.
      Specifier owned = parsed->specifier.to_owned();
      AliasValue value;
      VARLO_TRY(good, decode_alias_value(value));
      if (good) {
        out.insert_or_assign(owned, std::move(value));
      } else {
        ok = false;
      }
    }
    return ok;
  }

  // Accepts null, a string, an alias map, a list of strings or a boolean; a number is skipped and
  // rejected.
  JResult<bool> decode_source(SourceField& out) {
    VARLO_TRY(kind, r_.peek());
    switch (kind) {
      case JsonKind::Null:
        VARLO_TRY_VOID(r_.read_null());
        out.value = SourceField::None{};
        return true;
      case JsonKind::String: {
        std::string s;
        VARLO_TRY(ok, decode_string(s));
        // Can be set before `ok` is looked at: peek() has already shown a string, so decode_string
        // cannot return false here.
        out.value = std::move(s);
        return ok;
      }
      case JsonKind::Object: {
        AliasMap map;
        VARLO_TRY(ok, decode_alias_map(map));
        if (ok) out.value = std::move(map);
        return ok;
      }
      case JsonKind::Array: {
        std::vector<std::string> list;
        VARLO_TRY(ok, decode_string_array(list));
        if (ok) out.value = std::move(list);
        return ok;
      }
      case JsonKind::Bool: {
        VARLO_TRY(b, r_.read_bool());
        out.value = b;
        return true;
      }
      default:
        return skip();
    }
  }

  // Narrower than decode_source: an array or a boolean is rejected, so the field keeps its
  // default.
  JResult<bool> decode_browser(BrowserField& out) {
    VARLO_TRY(kind, r_.peek());
    switch (kind) {
      case JsonKind::Null:
        VARLO_TRY_VOID(r_.read_null());
        out.value = BrowserField::None{};
        return true;
      case JsonKind::String: {
        std::string s;
        VARLO_TRY(ok, decode_string(s));
        out.value = std::move(s);
        return ok;
      }
      case JsonKind::Object: {
        AliasMap map;
        VARLO_TRY(ok, decode_alias_map(map));
        if (ok) out.value = std::move(map);
        return ok;
      }
      default:
        return skip();
    }
  }

  // Accepts null, a boolean, one string or a list of strings. An object is rejected, and so is a
  // list with a single non-string in it.
  JResult<bool> decode_side_effects(SideEffects& out) {
    VARLO_TRY(kind, r_.peek());
    switch (kind) {
      case JsonKind::Null:
        VARLO_TRY_VOID(r_.read_null());
        out.value = SideEffects::None{};
        return true;
      case JsonKind::Bool: {
        VARLO_TRY(b, r_.read_bool());
        out.value = b;
        return true;
      }
      case JsonKind::String: {
        std::string s;
        VARLO_TRY(ok, decode_string(s));
        out.value = std::move(s);
        return ok;
      }
      case JsonKind::Array: {
        std::vector<std::string> list;
        VARLO_TRY(ok, decode_string_array(list));
        if (ok) out.value = std::move(list);
        return ok;
      }
      default:
        return skip();
    }
  }

 private:
  // The same reader that decode_serialized walks the top-level keys with, so each decoder must
  // stop exactly at the end of its value. It has to outlive the Decoder.
  JsonReader& r_;
  // Buffer for string values. A view returned by read_string is good only until the next string is
  // read through it.
  std::string scratch_;
  // Buffer for object keys, shared by all nesting levels. It is separate from scratch_ so that
  // reading a plain string value does not disturb the current key.
  std::string key_scratch_;
};

// The decoded file before its paths are resolved.
struct Serialized {
  // The member defaults here are what a field ends up with both when it is missing and when its
  // shape was rejected.
  std::string name;
  ModuleType module_type = ModuleType::CommonJs;
  std::optional<std::string> main, module, tsconfig, types;
  SourceField source;
  BrowserField browser;
  AliasMap alias;
  ExportsField exports;
  ExportsMap imports;
  SideEffects side_effects;
};

// Decodes into a local and moves it into `out` only on success, which is what keeps half-filled
// maps and lists from the Decoder out of the result. The optional strings go in directly, since
// decode_optional_string gives the same guarantee itself.
JResult<bool> decode_field(Decoder& d, Field field, Serialized& out) {
  switch (field) {
    case Field::Name: {
      std::string name;
      VARLO_TRY(ok, d.decode_string(name));
      if (ok) out.name = std::move(name);
      return ok;
    }
    case Field::Type: {
      std::string type;
      VARLO_TRY(ok, d.decode_string(type));
      if (ok) {
        // Any other string, "commonjs" or a misspelling alike, means CommonJs and counts as
        // accepted.
        out.module_type = type == "module" ? ModuleType::Module
                          : type == "json" ? ModuleType::Json
                                           : ModuleType::CommonJs;
      }
      return ok;
    }
    case Field::Main:
      return d.decode_optional_string(out.main);
    case Field::Module:
      return d.decode_optional_string(out.module);
    case Field::Tsconfig:
      return d.decode_optional_string(out.tsconfig);
    case Field::Types:
      return d.decode_optional_string(out.types);
    case Field::Source: {
      SourceField v;
      VARLO_TRY(ok, d.decode_source(v));
      if (ok) out.source = std::move(v);
      return ok;
    }
    case Field::Browser: {
      BrowserField v;
      VARLO_TRY(ok, d.decode_browser(v));
      if (ok) out.browser = std::move(v);
      return ok;
    }
    case Field::Alias: {
      AliasMap v;
      VARLO_TRY(ok, d.decode_alias_map(v));
      if (ok) out.alias = std::move(v);
      return ok;
    }
    case Field::Exports: {
      ExportsField v;
      VARLO_TRY(ok, d.decode_exports(v));
      if (ok) out.exports = std::move(v);
      return ok;
    }
    case Field::Imports: {
      ExportsMap v;
      VARLO_TRY(ok, d.decode_exports_map(v));
      if (ok) {
        // decode_exports trims the maps it nests, but this top-level map comes straight from
        // decode_exports_map, which does not.
        v.shrink_to_fit();
        out.imports = std::move(v);
      }
      return ok;
    }
    case Field::SideEffects: {
      SideEffects v;
      VARLO_TRY(ok, d.decode_side_effects(v));
      if (ok) out.side_effects = std::move(v);
      return ok;
    }
  }
  // Each enumerator returns from the switch, so only a value outside Field gets here.
  return false;
}

// Reads the top-level object key by key in whatever order the file has them. Unlike a field of the
// wrong shape, a root that is not an object is an error, as there is nothing to take defaults
// from.
JResult<Serialized> decode_serialized(std::string_view text) {
  JsonReader reader(text);
  VARLO_TRY(kind, reader.peek());
  if (kind != JsonKind::Object) {
    return unexpected(reader.invalid_type("struct SerializedPackageJson"));
  }
  VARLO_TRY_VOID(reader.begin_object());
  Decoder d(reader);
  Serialized out;
  std::array<bool, kFieldCount> seen{};
  std::string key_scratch;
  for (;;) {
    std::string_view key;
    VARLO_TRY(more, reader.next_key(key, key_scratch));
    if (!more) break;
    auto field = field_of(key);
    if (!field) {
      VARLO_TRY_VOID(reader.skip_value());
      continue;
    }
    // A known field given twice fails the whole file, whereas repeated unknown keys are ignored.
    // Since `seen` is set before decoding, {"name": 1, "name": "a"} fails too, although the first
    // value would have been rejected.
    if (seen[static_cast<std::size_t>(*field)]) {
      return unexpected(reader.error_at_key(
          "duplicate field `" + std::string(kFieldNames[static_cast<std::size_t>(*field)]) + "`"));
    }
    seen[static_cast<std::size_t>(*field)] = true;
    VARLO_TRY(ok, decode_field(d, *field, out));
    (void)ok;  // a field of the wrong shape keeps its default
  }
  // Runs after the closing brace; an error reported at this point discards all the fields decoded
  // so far.
  VARLO_TRY_VOID(reader.finish());
  return out;
}

// Drops `source` conditions of packages that are not local. Targets stay texts: a package's
// exports often name hundreds of files of which a build imports a few, and a path record made
// for each (with its directories) at load time would be held for the life of the cache; a
// "./" target is resolved against the package directory when a resolution reaches it, with
// the same result.
class ExportsWalk {
 public:
  // `local` belongs to the caller, so an answer found while checking the `source` field is reused
  // by the walk.
  ExportsWalk(const InternedPath& path, Cache& cache, std::optional<bool>& local)
      : path_(path), cache_(cache), local_(local) {}

  // Edits the tree in place, going down through arrays and maps; strings and None are leaves and
  // stay as they are.
  void walk(ExportsField& field) {
    switch (field.kind()) {
      case ExportsField::Kind::Array:
        for (auto& e : std::get<std::vector<ExportsField>>(field.value)) walk(e);
        return;
      case ExportsField::Kind::Map:
        for (auto& entry : std::get<ExportsMap>(field.value).mutable_entries()) {
          auto* condition = entry.key.get_if<ExportsKey::Condition>();
          // is_local() comes last because it may have to canonicalize the path, a cost that
          // packages without a `source` condition never pay.
          if (condition && condition->bit == ExportsCondition::SOURCE && !is_local()) {
            // The entry keeps its key and loses only its target. In a package that is not local,
            // {"source": "./src/a.ts", "default": "./a.js"} keeps both keys, with None under the
            // first.
            entry.value.value = ExportsField::None{};
          } else {
            walk(entry.value);
          }
        }
        return;
      default:
        return;
    }
  }

  // Judges the canonical path, not path_ as it was spelled. The optional tells "not asked yet"
  // from "no", and a path that cannot be canonicalized is remembered as not local.
  bool is_local() {
    if (!local_) {
      auto canonical = path_.canonicalize(cache_);
      local_ = canonical.has_value() && !canonical->in_node_modules();
    }
    return *local_;
  }

 private:
  const InternedPath& path_;
  Cache& cache_;
  std::optional<bool>& local_;
};

std::optional<InternedPath> resolve_entry(const InternedPath& path, Cache& cache,
                                          const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // resolve_relative starts again from the root for a text with a leading "/", so an absolute
  // entry names the absolute path it spells.
  return path.resolve_relative(cache, *text);
}

}  // namespace

// Works in three steps: decode the text, drop what only local packages may use, then resolve the
// entry paths and move the rest over. A JSON error is rewrapped with the path, line and column of
// the file.
Result<PackageJson, ResolverError> PackageJson::decode(std::string_view text,
                                                       const InternedPath& path, Cache& cache) {
  auto decoded = decode_serialized(text);
  if (!decoded) {
    const JsonError& e = decoded.error();
    return unexpected(
        ResolverError::json(std::string(path.path()), e.line, e.column, e.to_string()));
  }
  Serialized& s = *decoded;
  std::optional<bool> local;  // computed at most once, only when needed
  ExportsWalk walk(path, cache, local);
  // Testing the kind first avoids the locality check for packages that have no `source` field.
  if (s.source.kind() != SourceField::Kind::None && !walk.is_local()) {
    s.source.value = SourceField::None{};
  }
  // Must precede the move of s.exports below, as it edits that tree in place.
  walk.walk(s.exports);

  PackageJson pkg;
  pkg.path = path;
  pkg.name = std::move(s.name);
  pkg.module_type = s.module_type;
  pkg.main = resolve_entry(path, cache, s.main);
  pkg.module = resolve_entry(path, cache, s.module);
  pkg.tsconfig = resolve_entry(path, cache, s.tsconfig);
  pkg.types = resolve_entry(path, cache, s.types);
  pkg.source = std::move(s.source);
  pkg.browser = std::move(s.browser);
  pkg.alias = std::move(s.alias);
  pkg.exports = std::move(s.exports);
  pkg.imports = std::move(s.imports);
  pkg.side_effects = std::move(s.side_effects);
  return pkg;
}

// A failed read and a failed decode both come back as a ResolverError. On success the package is
// moved into shared storage and is const from then on.
PackageJsonLoad PackageJson::read(const InternedPath& path, Cache& cache) {
  auto text = cache.fs().read_text(path.path());
  if (!text) return unexpected(ResolverError::io(std::move(text).error()));
  auto pkg = decode(*text, path, cache);
  if (!pkg) return unexpected(std::move(pkg).error());
  return std::shared_ptr<const PackageJson>(std::make_shared<PackageJson>(std::move(*pkg)));
}

const PackageJsonLoad* load_package_json(const InternedPath& path, Cache& cache) {
  // The lambda captures `path` and `cache` by reference, so it is valid only during this call. A
  // load that failed is a PackageJsonLoad as well, so callers must check for the error.
  return path.package_json(cache, [&] { return PackageJson::read(path, cache); });
}

}  // namespace varlo::resolver
