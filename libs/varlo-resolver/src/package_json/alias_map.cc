/*
 * Keeps alias entries in insertion order and finds them by specifier. Up to eight entries are
 * searched by a scan; beyond that an index from hash to position is used. It stores positions, not
 * pointers, so growth of the vector does not invalidate it. Entries and index must change
 * together, because lookups rely on the index once there are more than eight entries.
 */
#include "varlo/resolver/alias_map.h"

#include <functional>
#include <string_view>

namespace varlo::resolver {

namespace {

constexpr size_t kIndexedSize = 8;

size_t mix(size_t h, std::string_view s) {
  // Multiplication binds tighter than the xor: the running hash is scaled before the next part is
  // mixed in, so the order of the parts matters.
  return h * 1099511628211ULL ^ std::hash<std::string_view>{}(s);
}

bool has_glob_characters(std::string_view s) {
  for (char c : s) {
    if (c == '*' || c == '?' || c == '[' || c == '{' || c == '\\' || c == '!') return true;
  }
  return false;
}

bool key_is_glob(const Specifier& key) {
  switch (key.kind()) {
    case Specifier::Kind::Relative:
      return has_glob_characters(key.get_if<Specifier::Relative>()->path);
    case Specifier::Kind::Absolute:
      return has_glob_characters(key.get_if<Specifier::Absolute>()->path);
    case Specifier::Kind::Tilde:
      return has_glob_characters(key.get_if<Specifier::Tilde>()->path);
    case Specifier::Kind::Package: {
      auto* p = key.get_if<Specifier::Package>();
      return has_glob_characters(p->name) || has_glob_characters(p->subpath);
    }
    default:
      return false;  // other kinds only ever match exactly
  }
}

}  // namespace

size_t SpecifierHash::operator()(const Specifier& s) const {
  // Starting from the kind gives equal texts of different kinds, such as a relative and an
  // absolute path, different seeds.
  size_t h = static_cast<size_t>(s.kind()) + 1;
  std::visit(
      [&](const auto& alt) {
        using T = std::decay_t<decltype(alt)>;
        if constexpr (std::is_same_v<T, Specifier::Package>) {
          h = mix(mix(h, alt.name), alt.subpath);
        } else if constexpr (std::is_same_v<T, Specifier::Builtin>) {
          h = mix(mix(h, alt.scheme), alt.module);
        } else if constexpr (std::is_same_v<T, Specifier::Hash> ||
                             std::is_same_v<T, Specifier::Url>) {
          h = mix(h, alt.text);
        } else {
          h = mix(h, alt.path);
        }
      },
      s.value);
  return h;
}

AliasMap& AliasMap::operator=(const AliasMap& other) {
  if (this != &other) {
    entries_ = other.entries_;
    rebuild_index();
  }
  return *this;
}

void AliasMap::rebuild_index() {
  index_.reset();
  if (entries_.size() <= kIndexedSize) return;
  index_ = std::make_unique<Index>();
  SpecifierHash hash;
  for (size_t i = 0; i < entries_.size(); ++i) index_->emplace(hash(entries_[i].key), i);
}

size_t AliasMap::find_index(const Specifier& key) const {
  if (entries_.size() <= kIndexedSize) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].key == key) return i;
    }
    return kNotFound;
  }
  auto [lo, hi] = index_->equal_range(SpecifierHash{}(key));
  for (auto it = lo; it != hi; ++it) {
    // Different keys can share a hash, so each candidate is compared in full.
    if (entries_[it->second].key == key) return it->second;
  }
  return kNotFound;
}

const AliasValue* AliasMap::find(const Specifier& key) const {
  size_t i = find_index(key);
  return i == kNotFound ? nullptr : &entries_[i].value;
}

void AliasMap::insert_or_assign(const Specifier& key, AliasValue value) {
  size_t i = find_index(key);
  if (i != kNotFound) {
    entries_[i].value = std::move(value);
    return;
  }
  // The glob test is done once here and stored, so that lookups need not scan the key again.
  Specifier owned = key.to_owned();
  bool glob = key_is_glob(owned);
  entries_.push_back(AliasEntry{std::move(owned), std::move(value), glob});
  // The ninth entry builds the index over all entries; from the tenth on, just the new one is
  // added.
  if (entries_.size() == kIndexedSize + 1) {
    rebuild_index();
  } else if (entries_.size() > kIndexedSize) {
    index_->emplace(SpecifierHash{}(entries_.back().key), entries_.size() - 1);
  }
}

}  // namespace varlo::resolver
