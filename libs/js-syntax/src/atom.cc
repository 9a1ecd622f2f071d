#include "varlo/js/atom.h"

#include <cstring>

namespace varlo::js {

namespace {
// Names are short: an inline loop beats a call to memcmp.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}
}  // namespace

std::uint32_t AtomTable::hash_of(std::string_view text) {
  // Eight bytes at a time with a multiply-xorshift mix: names are short, so few rounds.
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x94D049BB133111EBull;
    h ^= h >> 29;
  }
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::uint32_t>(h >> 32) | 1u;  // 0 marks an empty slot
}

bool AtomTable::find(std::string_view text, Atom* out) const {
  if (slots_.empty()) return false;
  std::uint32_t h = hash_of(text);
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.hash == 0) return false;
    if (s.hash == h && s.size == text.size() && same_bytes(s.data, text.data(), s.size)) {
      *out = Atom(s.data, s.size);
      return true;
    }
  }
}

Atom AtomTable::intern(std::string_view text) {
  if (text.empty()) return Atom();
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  std::uint32_t h = hash_of(text);
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.hash == 0) {
      std::string_view stored = arena_->copy(text);
      s = Slot{stored.data(), static_cast<std::uint32_t>(stored.size()), h};
      ++count_;
      return Atom(s.data, s.size);
    }
    if (s.hash == h && s.size == text.size() && same_bytes(s.data, text.data(), s.size)) {
      return Atom(s.data, s.size);
    }
  }
}

void AtomTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{nullptr, 0, 0});
  std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.hash == 0) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace varlo::js
