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

// Up to eight bytes from `p` as one little-endian word, zero-padded.
inline std::uint64_t load_partial(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  if (n >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    // The two reads overlap for n < 8: shift the high one so that its bytes land at p[4..n).
    w = lo | (std::uint64_t{hi} << (8 * (n - 4)));
  } else if (n > 0) {
    w = static_cast<unsigned char>(p[0]) |
        (std::uint64_t{static_cast<unsigned char>(p[n >> 1])} << (8 * (n >> 1))) |
        (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << (8 * (n - 1)));
  }
  return w;
}
}  // namespace

AtomTable::Key AtomTable::key_of(std::string_view text) {
  // Eight bytes at a time with a multiply-xorshift mix: names are short, so few rounds.
  const char* p = text.data();
  std::size_t n = text.size();
  Key k;
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  if (n <= 8) {
    k.head = load_partial(p, n);
    h = (h ^ k.head) * 0x94D049BB133111EBull;
    h ^= h >> 29;
  } else {
    std::memcpy(&k.head, p, 8);
    std::uint64_t w = k.head;
    while (true) {
      h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
      p += 8;
      n -= 8;
      if (n < 8) break;
      std::memcpy(&w, p, 8);
    }
    if (n > 0) {
      h = (h ^ load_partial(p, n)) * 0x94D049BB133111EBull;
      h ^= h >> 29;
    }
  }
  h *= 0xBF58476D1CE4E5B9ull;
  k.hash = static_cast<std::uint32_t>(h >> 32) | 1u;  // 0 marks an empty slot
  return k;
}

// The first eight bytes live in the slot: short names compare without touching their text.
inline bool AtomTable::matches(const Slot& s, const Key& k, std::string_view text) {
  return s.hash == k.hash && s.size == text.size() && s.head == k.head &&
         (text.size() <= 8 || same_bytes(s.data + 8, text.data() + 8, text.size() - 8));
}

bool AtomTable::find(std::string_view text, Atom* out) const {
  if (slots_.empty()) return false;
  Key k = key_of(text);
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = k.hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.hash == 0) return false;
    if (matches(s, k, text)) {
      *out = Atom(s.data, s.size);
      return true;
    }
  }
}

Atom AtomTable::intern(std::string_view text) {
  if (text.empty()) return Atom();
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  Key k = key_of(text);
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = k.hash & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.hash == 0) {
      std::string_view stored = arena_->copy(text);
      s = Slot{k.hash, static_cast<std::uint32_t>(stored.size()), k.head, stored.data()};
      ++count_;
      return Atom(s.data, s.size);
    }
    if (matches(s, k, text)) return Atom(s.data, s.size);
  }
}

void AtomTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, 0, 0, nullptr});
  std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.hash == 0) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace varlo::js
