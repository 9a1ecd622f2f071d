/*
 * Parses the keys of exports and imports maps and stores their entries in insertion order. Flags
 * record which sorts of key a map holds, so callers can detect a mix without a scan. Above eight
 * entries, pattern keys are found through a hash index whose keys are views into the entries' own
 * text, so whatever relocates the entries must rebuild it. Main and condition keys are found by a
 * scan at any size.
 */
#include "varlo/resolver/exports_field.h"

namespace varlo::resolver {

namespace {
// Maps up to this size are searched by a scan; larger ones keep a hash index.
constexpr size_t kIndexedSize = 8;
}  // namespace

ExportsKey parse_exports_key(std::string_view text) {
  if (text == ".") return ExportsKey{ExportsKey::Main{}};
  if (text.size() >= 2 && text[0] == '.' && text[1] == '/') {
    return ExportsKey{ExportsKey::Pattern{std::string(text.substr(2))}};
  }
  if (!text.empty() && text[0] == '#') {
    return ExportsKey{ExportsKey::Pattern{std::string(text.substr(1))}};
  }
  if (auto bit = parse_condition(text)) return ExportsKey{ExportsKey::Condition{*bit}};
  return ExportsKey{ExportsKey::CustomCondition{std::string(text)}};
}

ExportsMap::ExportsMap(const ExportsMap& other)
    : entries_(other.entries_),
      has_main_(other.has_main_),
      has_pattern_(other.has_pattern_),
      has_condition_(other.has_condition_) {
  // An index taken from the other map would view that map's strings, so a new one is built over
  // the copied entries.
  rebuild_index();
}

// Moving the vector keeps its elements in place, so the index's views stay valid.
ExportsMap::ExportsMap(ExportsMap&& other) noexcept
    : entries_(std::move(other.entries_)),
      pattern_index_(std::move(other.pattern_index_)),
      has_main_(other.has_main_),
      has_pattern_(other.has_pattern_),
      has_condition_(other.has_condition_) {}

ExportsMap& ExportsMap::operator=(const ExportsMap& other) {
  // The copy is made first and then moved in, so a copy that throws leaves this map untouched.
  if (this != &other) *this = ExportsMap(other);
  return *this;
}

ExportsMap& ExportsMap::operator=(ExportsMap&& other) noexcept {
  entries_ = std::move(other.entries_);
  pattern_index_ = std::move(other.pattern_index_);
  has_main_ = other.has_main_;
  has_pattern_ = other.has_pattern_;
  has_condition_ = other.has_condition_;
  return *this;
}

ExportsMap::~ExportsMap() = default;

std::vector<ExportsEntry>::const_iterator ExportsMap::begin() const {
  return entries_.begin();
}
std::vector<ExportsEntry>::const_iterator ExportsMap::end() const {
  return entries_.end();
}

void ExportsMap::rebuild_index() {
  pattern_index_.reset();
  if (entries_.size() <= kIndexedSize) return;
  pattern_index_ = std::make_unique<PatternIndex>();
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (auto* p = entries_[i].key.get_if<ExportsKey::Pattern>()) {
      pattern_index_->emplace(std::string_view(p->text), i);
    }
  }
}

void ExportsMap::shrink_to_fit() {
  // Without spare capacity nothing would move, and the index can stay.
  if (entries_.size() == entries_.capacity()) return;
  // The entries move to a new buffer (short key texts move with them): index them again.
  entries_.shrink_to_fit();
  rebuild_index();
}

const ExportsEntry* ExportsMap::find(const ExportsKey& key) const {
  if (auto* p = key.get_if<ExportsKey::Pattern>()) return find_pattern(p->text);
  for (const auto& e : entries_) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

const ExportsEntry* ExportsMap::find_pattern(std::string_view text) const {
  if (pattern_index_) {
    auto it = pattern_index_->find(text);
    return it == pattern_index_->end() ? nullptr : &entries_[it->second];
  }
  for (const auto& e : entries_) {
    auto* p = e.key.get_if<ExportsKey::Pattern>();
    if (p && p->text == text) return &e;
  }
  return nullptr;
}

void ExportsMap::insert_or_assign(ExportsKey key, ExportsField value) {
  const ExportsEntry* existing = find(key);
  if (existing) {
    // The distance from the start of the vector turns the const pointer into a position that can
    // be written. The key stays as it is, so index and flags remain right.
    entries_[static_cast<size_t>(existing - entries_.data())].value = std::move(value);
    return;
  }
  switch (key.kind()) {
    case ExportsKey::Kind::Main:
      has_main_ = true;
      break;
    case ExportsKey::Kind::Pattern:
      has_pattern_ = true;
      break;
    default:
      has_condition_ = true;
      break;
  }
  // When the vector grows its keys move, so the index (views into them) is rebuilt then.
  size_t capacity = entries_.capacity();
  entries_.push_back(ExportsEntry{std::move(key), std::move(value)});
  if (entries_.size() <= kIndexedSize) return;
  // The ninth entry builds the index even when there was spare capacity; a later one adds only
  // itself unless the vector grew.
  if (entries_.capacity() != capacity || entries_.size() == kIndexedSize + 1) {
    rebuild_index();
  } else if (auto* p = entries_.back().key.get_if<ExportsKey::Pattern>()) {
    pattern_index_->emplace(std::string_view(p->text), entries_.size() - 1);
  }
}

bool operator==(const ExportsMap& a, const ExportsMap& b) {
  return a.entries_ == b.entries_;
}

}  // namespace varlo::resolver
