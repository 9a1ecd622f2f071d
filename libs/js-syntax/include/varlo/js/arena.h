// Bump allocation for syntax trees and interned names.
//
// Everything a parse creates (nodes, lists, decoded string values, interned names) lives in one
// Arena and is released together when the Arena is dropped. Objects placed in the arena must be
// trivially destructible: no destructor ever runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace varlo::js {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&&) = default;
  Arena& operator=(Arena&&) = default;

  void* allocate(std::size_t size, std::size_t align) {
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(align - 1);
    if (p + size > reinterpret_cast<std::uintptr_t>(end_)) return allocate_slow(size, align);
    cur_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
  }

  template <class T, class... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  template <class T>
  T* make_array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (n == 0) return nullptr;
    return static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
  }

  // Copies `text` into the arena; the view stays valid while the arena lives.
  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    char* p = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
  }

  // Bytes handed out so far (including alignment and the unused tail of full chunks).
  std::size_t bytes_reserved() const { return reserved_; }

 private:
  void* allocate_slow(std::size_t size, std::size_t align) {
    std::size_t chunk = next_chunk_;
    if (chunk < size + align) chunk = size + align;
    if (next_chunk_ < (std::size_t{64} << 20)) next_chunk_ *= 2;
    // Not value-initialised: arena memory is always written before it is read.
    chunks_.push_back(std::unique_ptr<char[]>(new char[chunk]));
    reserved_ += chunk;
    cur_ = chunks_.back().get();
    end_ = cur_ + chunk;
    return allocate(size, align);
  }

  std::vector<std::unique_ptr<char[]>> chunks_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_chunk_ = 64 * 1024;
  std::size_t reserved_ = 0;
};

}  // namespace varlo::js
