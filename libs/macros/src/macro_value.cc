/*
 * Implements the value type that macro arguments and results are held in, together with its
 * insertion-ordered object. MacroObject keeps its entries in a vector and adds an open-addressing
 * hash index once it outgrows linear search. MacroValue can nest to great depth, so copying and
 * comparing ask for stack room, and destruction uses a work list instead of recursion.
 */
#include "varlo/macros/macro_value.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "varlo/js/stack_guard.h"

namespace varlo::macros {

namespace {

// Objects up to this size are searched linearly; larger ones get a hash index.
constexpr std::size_t LINEAR_LIMIT = 8;

std::size_t hash_key(std::string_view key) {
  return std::hash<std::string_view>()(key);
}

}  // namespace

MacroObject::MacroObject() = default;
MacroObject::MacroObject(const MacroObject&) = default;
MacroObject::MacroObject(MacroObject&&) noexcept = default;
MacroObject& MacroObject::operator=(const MacroObject&) = default;
MacroObject& MacroObject::operator=(MacroObject&&) noexcept = default;
MacroObject::~MacroObject() = default;

std::size_t MacroObject::size() const {
  return entries_.size();
}
const MacroObject::Entry* MacroObject::begin() const {
  return entries_.data();
}
const MacroObject::Entry* MacroObject::end() const {
  return entries_.data() + entries_.size();
}
// Values may be changed through the mutable iterators, but keys must not be, because index_ would
// still hold the slot of the old key.
MacroObject::Entry* MacroObject::begin() {
  return entries_.data();
}
MacroObject::Entry* MacroObject::end() {
  return entries_.data() + entries_.size();
}

// Returns the entry's position, or entries_.size() when the key is absent, which is what find and
// insert_or_assign test for. The probe loop has no bound of its own: it ends because the index is
// kept at most half full, so it meets an empty slot.
std::size_t MacroObject::find_index(std::string_view key) const {
  if (index_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].key == key) return i;
    return entries_.size();
  }
  // The index size is a power of two, so masking does the work of a modulo and wraps the probe
  // round to slot 0.
  const std::size_t mask = index_.size() - 1;
  for (std::size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
    std::uint32_t e = index_[slot];
    // Slots hold the entry number plus one, which leaves 0 free to mean empty.
    if (e == 0) return entries_.size();
    if (entries_[e - 1].key == key) return e - 1;
  }
}

const MacroValue* MacroObject::find(std::string_view key) const {
  std::size_t i = find_index(key);
  return i < entries_.size() ? &entries_[i].value : nullptr;
}

MacroValue* MacroObject::find(std::string_view key) {
  std::size_t i = find_index(key);
  return i < entries_.size() ? &entries_[i].value : nullptr;
}

// Expects a key that is not in the index yet and a free slot; it neither checks for duplicates nor
// grows the table.
void MacroObject::index_insert(std::size_t entry) {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = hash_key(entries_[entry].key) & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = static_cast<std::uint32_t>(entry + 1);
}

// Picks the smallest power of two, from 16 up, that is at least twice the entry count. Nine
// entries need 18 slots and so get 32.
void MacroObject::rebuild_index() {
  std::size_t cap = 16;
  while (cap < entries_.size() * 2) cap *= 2;
  index_.assign(cap, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) index_insert(i);
}

// An existing key keeps its place and just gets the new value. The returned reference points into
// the vector, so a later insertion may invalidate it.
MacroValue& MacroObject::insert_or_assign(std::string key, MacroValue value) {
  std::size_t i = find_index(key);
  if (i < entries_.size()) {
    entries_[i].value = std::move(value);
    return entries_[i].value;
  }
  entries_.push_back(Entry{std::move(key), std::move(value)});
  // An index of 32 slots takes entries up to the 16th; the 17th would need 34, so the index is
  // rebuilt with 64. Up to eight entries in a fresh object, neither branch runs and index_ stays
  // empty.
  if (!index_.empty() && entries_.size() * 2 <= index_.size()) {
    index_insert(entries_.size() - 1);
  } else if (entries_.size() > LINEAR_LIMIT) {
    rebuild_index();
  }
  return entries_.back().value;
}

void MacroObject::clear() {
  entries_.clear();
  // An empty index puts lookups back on the linear path; old slots would refer to entries that are
  // gone.
  index_.clear();
}

// The entries are compared in order, so `{a: 1, b: 2}` and `{b: 2, a: 1}` are not equal.
bool operator==(const MacroObject& a, const MacroObject& b) {
  return a.entries_ == b.entries_;
}

MacroValue::MacroValue(const MacroValue& other) {
  // Copying the variant copies nested values through this same constructor, so each level asks for
  // stack room again.
  js::with_stack_room([&] { v_ = other.v_; });
}

MacroValue& MacroValue::operator=(const MacroValue& other) {
  if (this != &other) {
    // The full copy is made before this value changes, so `other` may be one of its own
    // descendants.
    MacroValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

namespace {

bool has_children(const MacroValue& v) {
  return (v.is_array() && !v.as_array().empty()) || (v.is_object() && !v.as_object().empty());
}

}  // namespace

// Moves out just the children that have children of their own. Leaves and empty containers die in
// clear(), where their destructors return at once.
void MacroValue::release_children(std::vector<MacroValue>& out) {
  if (is_array()) {
    for (MacroValue& e : as_array())
      if (has_children(e)) out.push_back(std::move(e));
    as_array().clear();
  } else if (is_object()) {
    for (auto& e : as_object())
      if (has_children(e.value)) out.push_back(std::move(e.value));
    as_object().clear();
  }
}

// For `[[[1]], 2]` the list first receives `[[1]]`, then `[1]`, whose number is destroyed in
// place, and then it is empty.
MacroValue::~MacroValue() {
  if (!has_children(*this)) return;
  // Each value taken from the work list is emptied before it dies, so no destructor recurses.
  std::vector<MacroValue> pending;
  release_children(pending);
  while (!pending.empty()) {
    MacroValue v = std::move(pending.back());
    pending.pop_back();
    v.release_children(pending);
  }
}

// Null counts as "object", as in JavaScript. A function gives nullopt, so callers have to handle a
// missing answer.
std::optional<std::string_view> MacroValue::typeof_text() const {
  switch (kind()) {
    case MacroValueKind::Undefined:
      return "undefined";
    case MacroValueKind::Bool:
      return "boolean";
    case MacroValueKind::Number:
      return "number";
    case MacroValueKind::String:
      return "string";
    case MacroValueKind::Null:
    case MacroValueKind::Regex:
    case MacroValueKind::Array:
    case MacroValueKind::Object:
      return "object";
    case MacroValueKind::Function:
      break;
  }
  return std::nullopt;
}

bool MacroValue::is_truthy() const {
  switch (kind()) {
    case MacroValueKind::Undefined:
    case MacroValueKind::Null:
      return false;
    case MacroValueKind::Bool:
      return as_bool();
    case MacroValueKind::Number:
      return as_number() != 0.0;  // NaN != 0 holds, so NaN is true
    case MacroValueKind::String:
      return !as_string().empty();
    case MacroValueKind::Regex:
    case MacroValueKind::Array:
    case MacroValueKind::Object:
    case MacroValueKind::Function:
      return true;
  }
  return true;
}

// Two NaNs are equal here and 0 differs from -0, unlike `==` on doubles. Arrays and objects follow
// the same rule for the numbers inside them, since their elements come back through this operator.
bool operator==(const MacroValue& a, const MacroValue& b) {
  if (a.kind() != b.kind()) return false;
  if (a.is_array() || a.is_object()) {
    return js::with_stack_room([&] { return a.v_ == b.v_; });
  }
  if (a.is_number()) {
    double x = a.as_number(), y = b.as_number();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return x == y && std::signbit(x) == std::signbit(y);
  }
  return a.v_ == b.v_;
}

std::string_view macro_value_kind_name(MacroValueKind kind) {
  switch (kind) {
    case MacroValueKind::Undefined:
      return "Undefined";
    case MacroValueKind::Null:
      return "Null";
    case MacroValueKind::Bool:
      return "Bool";
    case MacroValueKind::Number:
      return "Number";
    case MacroValueKind::String:
      return "String";
    case MacroValueKind::Regex:
      return "Regex";
    case MacroValueKind::Array:
      return "Array";
    case MacroValueKind::Object:
      return "Object";
    case MacroValueKind::Function:
      return "Function";
  }
  return "?";
}

}  // namespace varlo::macros
