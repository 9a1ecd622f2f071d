// A vector whose first N elements live inside the object: a short list costs no heap
// allocation. Only what the invalidation lists need: append, index, clear (keeping the
// storage) and moving the elements out.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace varlo::resolver {

template <class T, size_t N>
class SmallVector {
  static_assert(N > 0);

 public:
  SmallVector() = default;
  SmallVector(const SmallVector&) = delete;
  SmallVector& operator=(const SmallVector&) = delete;
  ~SmallVector() {
    clear();
    if (heap_ != nullptr) std::allocator<T>().deallocate(heap_, capacity_);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return heap_ != nullptr ? heap_ : std::launder(reinterpret_cast<T*>(inline_)); }
  const T* data() const {
    return heap_ != nullptr ? heap_ : std::launder(reinterpret_cast<const T*>(inline_));
  }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  std::span<const T> view() const { return {data(), size_}; }

  template <class U>
  void push_back(U&& value) {
    if (size_ == capacity_) {
      // Built before the move: `value` may be one of the elements.
      T made(std::forward<U>(value));
      grow();
      ::new (static_cast<void*>(data() + size_)) T(std::move(made));
    } else {
      ::new (static_cast<void*>(data() + size_)) T(std::forward<U>(value));
    }
    ++size_;
  }

  // Destroys the elements and keeps the storage.
  void clear() {
    std::destroy_n(data(), size_);
    size_ = 0;
  }

  // Moves the elements into a std::vector and empties this one.
  std::vector<T> take() {
    std::vector<T> out(std::make_move_iterator(data()), std::make_move_iterator(data() + size_));
    clear();
    return out;
  }

 private:
  void grow() {
    const size_t capacity = capacity_ * 2;
    T* fresh = std::allocator<T>().allocate(capacity);
    std::uninitialized_move_n(data(), size_, fresh);
    std::destroy_n(data(), size_);
    if (heap_ != nullptr) std::allocator<T>().deallocate(heap_, capacity_);
    heap_ = fresh;
    capacity_ = capacity;
  }

  alignas(T) unsigned char inline_[N * sizeof(T)];
  T* heap_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = N;
};

}  // namespace varlo::resolver
