// Interned names: equal texts interned in one AtomTable share one Atom, so names compare and
// hash by pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "varlo/js/arena.h"

namespace varlo::js {

class Atom {
 public:
  constexpr Atom() = default;

  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Atoms from one table are equal exactly when their texts are.
  friend bool operator==(Atom a, Atom b) { return a.data_ == b.data_ && a.size_ == b.size_; }
  bool is(std::string_view text) const { return view() == text; }

 private:
  friend class AtomTable;
  constexpr Atom(const char* data, std::uint32_t size) : data_(data), size_(size) {}

  const char* data_ = "";
  std::uint32_t size_ = 0;
};

class AtomTable {
 public:
  explicit AtomTable(Arena& arena) : arena_(&arena) {}
  AtomTable(const AtomTable&) = delete;
  AtomTable& operator=(const AtomTable&) = delete;

  // Returns the atom for `text`, copying the text into the arena the first time it is seen.
  Atom intern(std::string_view text);
  // The atom for `text` when it was interned before.
  bool find(std::string_view text, Atom* out) const;
  std::size_t size() const { return count_; }

 private:
  // The first eight bytes of the name ride in the slot: a probe reads the text only for
  // longer names whose hash, size and head all match.
  struct Slot {
    std::uint32_t hash;
    std::uint32_t size;
    std::uint64_t head;
    const char* data;
  };
  struct Key {
    std::uint32_t hash;
    std::uint64_t head;
  };
  static Key key_of(std::string_view text);
  static bool matches(const Slot& s, const Key& k, std::string_view text);
  void grow();

  Arena* arena_;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace varlo::js

template <>
struct std::hash<varlo::js::Atom> {
  std::size_t operator()(varlo::js::Atom a) const noexcept {
    return std::hash<const void*>()(a.data()) ^ a.size();
  }
};
