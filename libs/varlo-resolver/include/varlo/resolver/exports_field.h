// The values of package.json `exports` and `imports`: keys, target trees and their ordered
// maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "varlo/resolver/exports_condition.h"
#include "varlo/resolver/interned_path.h"

namespace varlo::resolver {

// A key of an exports or imports map, or of a nested conditions map.
struct ExportsKey {
  struct Main {  // "."
    friend bool operator==(Main, Main) { return true; }
  };
  struct Pattern {  // a subpath key without its "./" or "#": "./lib/*" gives "lib/*"
    std::string text;
    friend bool operator==(const Pattern&, const Pattern&) = default;
  };
  struct Condition {  // a known condition name, as its single bit
    ExportsCondition bit;
    friend bool operator==(const Condition&, const Condition&) = default;
  };
  struct CustomCondition {  // any other key, as written
    std::string text;
    friend bool operator==(const CustomCondition&, const CustomCondition&) = default;
  };

  enum class Kind : uint8_t { Main, Pattern, Condition, CustomCondition };

  std::variant<Main, Pattern, Condition, CustomCondition> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&value);
  }
  // Main and Pattern keys name subpaths; the others are conditions.
  bool is_subpath() const { return kind() == Kind::Main || kind() == Kind::Pattern; }

  friend bool operator==(const ExportsKey&, const ExportsKey&) = default;
};

// "." gives Main; "#" gives the empty Pattern; "./x" and "#x" give Pattern x; a known
// condition name gives Condition; anything else gives CustomCondition.
ExportsKey parse_exports_key(std::string_view text);

struct ExportsEntry;
struct ExportsField;

// An ordered map from ExportsKey to ExportsField in file order, with a hash index for the
// exact lookup of subpath patterns.
class ExportsMap {
 public:
  ExportsMap() = default;
  ExportsMap(const ExportsMap& other);
  ExportsMap(ExportsMap&& other) noexcept;
  ExportsMap& operator=(const ExportsMap& other);
  ExportsMap& operator=(ExportsMap&& other) noexcept;
  ~ExportsMap();

  // Defined below, once ExportsEntry is complete.
  size_t size() const;
  bool empty() const;
  const std::vector<ExportsEntry>& entries() const { return entries_; }
  std::vector<ExportsEntry>::const_iterator begin() const;
  std::vector<ExportsEntry>::const_iterator end() const;

  // Inserts at the end, or replaces the value of an equal key in place (so a repeated key
  // keeps the position of its first occurrence and the value of its last).
  void insert_or_assign(ExportsKey key, ExportsField value);

  // Which kinds of keys the map holds, known without a scan.
  bool has_main() const { return has_main_; }
  bool has_pattern() const { return has_pattern_; }
  bool has_condition() const { return has_condition_; }

  // The entry whose key is Pattern `text`, or nullptr.
  const ExportsEntry* find_pattern(std::string_view text) const;
  const ExportsEntry* find(const ExportsKey& key) const;

  std::vector<ExportsEntry>& mutable_entries() { return entries_; }

  // Gives back the room the entries were grown with, once the map is complete.
  void shrink_to_fit();

  friend bool operator==(const ExportsMap& a, const ExportsMap& b);

 private:
  void rebuild_index();

  using PatternIndex = std::unordered_map<std::string_view, size_t>;

  std::vector<ExportsEntry> entries_;
  // Pattern text to entry index, kept only for maps large enough to need it (most maps are
  // small, and every target tree holds maps: so only a pointer when absent). The views point
  // into the keys held by `entries_`.
  std::unique_ptr<PatternIndex> pattern_index_;
  bool has_main_ = false;
  bool has_pattern_ = false;
  bool has_condition_ = false;
};

// A target of exports or imports, or a whole exports value.
struct ExportsField {
  struct None {  // no target: absent or null
    friend bool operator==(None, None) { return true; }
  };

  enum class Kind : uint8_t { None, String, Path, Array, Map };

  // String targets are kept as written; Path is what a plain "./" target became at load time.
  std::variant<None, std::string, InternedPath, std::vector<ExportsField>, ExportsMap> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  bool is_none() const { return kind() == Kind::None; }
  const std::string* as_string() const { return std::get_if<std::string>(&value); }
  const InternedPath* as_path() const { return std::get_if<InternedPath>(&value); }
  const std::vector<ExportsField>* as_array() const {
    return std::get_if<std::vector<ExportsField>>(&value);
  }
  const ExportsMap* as_map() const { return std::get_if<ExportsMap>(&value); }

  friend bool operator==(const ExportsField&, const ExportsField&) = default;
};

struct ExportsEntry {
  ExportsKey key;
  ExportsField value;

  friend bool operator==(const ExportsEntry&, const ExportsEntry&) = default;
};

inline size_t ExportsMap::size() const {
  return entries_.size();
}
inline bool ExportsMap::empty() const {
  return entries_.empty();
}

}  // namespace varlo::resolver
