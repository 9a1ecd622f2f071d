// The maps of package.json `alias`, and of the object forms of `browser` and `source`: keys
// are specifiers (possibly with glob characters), values are replacements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "varlo/resolver/specifier.h"

namespace varlo::resolver {

// What a specifier is replaced by.
struct AliasValue {
  struct Global {  // {"global": name}: the module is the global variable `name`
    std::string name;
    friend bool operator==(const Global&, const Global&) = default;
  };

  enum class Kind : uint8_t { Specifier, Bool, Global };

  // A Specifier alternative is always owned (it never points into the package.json text).
  std::variant<Specifier, bool, Global> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  const Specifier* as_specifier() const { return std::get_if<Specifier>(&value); }
  const bool* as_bool() const { return std::get_if<bool>(&value); }
  const Global* as_global() const { return std::get_if<Global>(&value); }

  friend bool operator==(const AliasValue&, const AliasValue&) = default;
};

struct AliasEntry {
  Specifier key;  // owned
  AliasValue value;
  // Whether the key's text has glob characters; keys without them can only match exactly.
  bool is_glob = false;

  friend bool operator==(const AliasEntry& a, const AliasEntry& b) {
    return a.key == b.key && a.value == b.value;
  }
};

struct SpecifierHash {
  size_t operator()(const Specifier& s) const;
};

// An ordered map in file order with a hash index for exact lookups.
class AliasMap {
 public:
  AliasMap() = default;
  AliasMap(const AliasMap& other) : entries_(other.entries_) { rebuild_index(); }
  AliasMap(AliasMap&& other) noexcept = default;
  AliasMap& operator=(const AliasMap& other);
  AliasMap& operator=(AliasMap&& other) noexcept = default;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<AliasEntry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Inserts at the end, or replaces the value of an equal key in place. `key` is made owned.
  void insert_or_assign(const Specifier& key, AliasValue value);

  // The value whose key equals `key` (same kind and same texts), or nullptr.
  const AliasValue* find(const Specifier& key) const;

  friend bool operator==(const AliasMap& a, const AliasMap& b) { return a.entries_ == b.entries_; }

 private:
  static constexpr size_t kNotFound = SIZE_MAX;
  void rebuild_index();
  size_t find_index(const Specifier& key) const;

  using Index = std::unordered_multimap<size_t, size_t>;

  std::vector<AliasEntry> entries_;
  // Key hash to entry index, kept only for maps large enough to need it (every package.json
  // record holds three maps, mostly empty: so only a pointer when absent).
  std::unique_ptr<Index> index_;
};

}  // namespace varlo::resolver
