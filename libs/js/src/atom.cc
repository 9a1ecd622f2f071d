/*
 * Open-addressing hash table that stores each distinct text once, so interning equal texts yields
 * atoms over the same bytes. Lookup and insertion both hash the text, start at the hash masked by
 * the table size and step forward until they meet an equal entry or an empty slot. The slot count
 * stays a power of two and a quarter of the slots stay free, which the mask and the probe loops
 * without an exit condition depend on.
 */
#include "varlo/js/atom.h"

#include <cstring>

namespace varlo::js {

std::uint32_t AtomTable::hash_of(std::string_view text) {
  // FNV-1a: names are short, so a simple byte hash is as fast as anything wider.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h | 1u;  // 0 marks an empty slot
}

bool AtomTable::find(std::string_view text, Atom* out) const {
  if (slots_.empty()) return false;
  std::uint32_t h = hash_of(text);
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.hash == 0) return false;
    if (s.hash == h && s.size == text.size() && std::memcmp(s.data, text.data(), s.size) == 0) {
      *out = Atom(s.data, s.size);
      return true;
    }
  }
}

Atom AtomTable::intern(std::string_view text) {
  if (text.empty()) return Atom();
  // Checked before probing, so a text already present can trigger growth too: with 1024 slots and
  // 768 entries, 769 * 4 = 3076 exceeds 3072.
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  std::uint32_t h = hash_of(text);
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.hash == 0) {
      // The slot must point at the arena's copy, since the caller's buffer may not outlive this
      // call.
      std::string_view stored = arena_->copy(text);
      s = Slot{stored.data(), static_cast<std::uint32_t>(stored.size()), h};
      ++count_;
      return Atom(s.data, s.size);
    }
    if (s.hash == h && s.size == text.size() && std::memcmp(s.data, text.data(), s.size) == 0) {
      return Atom(s.data, s.size);
    }
  }
}

void AtomTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{nullptr, 0, 0});
  std::size_t mask = slots_.size() - 1;
  // Old entries are distinct, so reinsertion needs no text comparison, and the stored hash spares
  // rehashing.
  for (const Slot& s : old) {
    if (s.hash == 0) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace varlo::js
