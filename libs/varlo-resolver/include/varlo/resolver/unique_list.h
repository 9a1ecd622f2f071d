// A list that keeps each value once, in insertion order. Small lists (the usual case: a
// resolution records a handful of conditions) live inside the object, without a heap
// allocation, and are searched by their stored hashes alone; from kLinear values on, an
// open-addressing index of positions takes over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "varlo/resolver/small_vector.h"

namespace varlo::resolver {

template <class T, class Hash>
class UniqueList {
 public:
  // Adds `value` unless an equal one is present; returns whether it was added.
  // A value that is present already is not copied.
  template <class U = T>
  bool insert(U&& value) {
    return insert_new(
        Hash{}(value), [&](const T& item) { return item == value; },
        [&]() -> U&& { return std::forward<U>(value); });
  }

  // Adds `make()` unless a value for which `matches` holds is present; `hash` must be the hash
  // of the value `make` would build. So a present value is found without building a new one.
  template <class Matches, class Make>
  bool insert_new(size_t hash, Matches&& matches, Make&& make) {
    if (items_.size() < kLinear) {
      for (size_t i = 0; i < items_.size(); ++i) {
        if (hashes_[i] == hash && matches(items_[i])) return false;
      }
    } else {
      if ((items_.size() + 1) * 2 > index_.size()) rebuild(index_.empty() ? 64 : index_.size() * 2);
      const size_t mask = index_.size() - 1;
      size_t slot = hash & mask;
      for (; index_[slot] != 0; slot = (slot + 1) & mask) {
        const size_t at = index_[slot] - 1;
        if (hashes_[at] == hash && matches(items_[at])) return false;
      }
      index_[slot] = static_cast<uint32_t>(items_.size() + 1);
    }
    items_.push_back(make());
    hashes_.push_back(hash);
    return true;
  }

  std::span<const T> items() const { return items_.view(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  // Empties the list but keeps its storage, so that a list reused for many short runs stops
  // allocating once it has held its largest run.
  void clear() {
    items_.clear();
    hashes_.clear();
    index_.clear();
  }

  // Moves the values out, leaving the list empty.
  std::vector<T> take() {
    std::vector<T> out = items_.take();
    hashes_.clear();
    index_.clear();
    return out;
  }

 private:
  // Values held inside the object.
  static constexpr size_t kInline = 8;
  static constexpr size_t kLinear = 16;

  void rebuild(size_t length) {
    index_.assign(length, 0);
    const size_t mask = length - 1;
    for (size_t i = 0; i < items_.size(); ++i) {
      size_t slot = hashes_[i] & mask;
      while (index_[slot] != 0) slot = (slot + 1) & mask;
      index_[slot] = static_cast<uint32_t>(i + 1);
    }
  }

  SmallVector<T, kInline> items_;
  SmallVector<size_t, kInline> hashes_;
  // Position + 1 of a value, or 0 for an empty slot; used once the list reaches kLinear.
  std::vector<uint32_t> index_;
};

}  // namespace varlo::resolver
