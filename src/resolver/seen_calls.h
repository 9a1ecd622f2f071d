// The resolve calls a Resolver has answered, as 64-bit fingerprints: the first answer of a call
// is not stored for replay (most calls are made once, and keeping every first answer would hold
// the engine's heap for nothing); a call seen before has its answer stored. A fingerprint that
// collides only makes an answer stored one call early, which is still the call's own answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varlo::resolver_binding {

class SeenCalls {
 public:
  // Records `fingerprint`; true when it was recorded before.
  bool seen_before(uint64_t fingerprint) {
    if (fingerprint == 0) fingerprint = 1;  // 0 marks an empty slot
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(fingerprint) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == fingerprint) return true;
      if (slots_[i] == 0) {
        slots_[i] = fingerprint;
        ++count_;
        return false;
      }
    }
  }

 private:
  void grow() {
    std::vector<uint64_t> bigger(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const size_t mask = bigger.size() - 1;
    for (uint64_t f : slots_) {
      if (f == 0) continue;
      size_t i = static_cast<size_t>(f) & mask;
      while (bigger[i] != 0) i = (i + 1) & mask;
      bigger[i] = f;
    }
    slots_ = std::move(bigger);
  }

  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

}  // namespace varlo::resolver_binding
