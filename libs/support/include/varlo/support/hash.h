// A small, fast 64-bit hash for table keys (interned paths, names).
//
// Not cryptographic and not seeded per process: it is for spreading keys over shards and
// slots, where keys come from the disk and the project, not for defending against crafted
// collisions.
//
// The mixing step multiplies two 64-bit words into 128 bits and folds the halves together, so
// every input bit reaches both the high bits (used to pick a shard) and the low bits (used to
// pick a slot). Keys are read in blocks of sixteen bytes; the tail is read with overlapping
// loads, so no read goes past the key and short keys take no loop.
//
// Two ways to hash:
//   hash_bytes(text)              the hash of one byte string.
//   combine(parent_hash, segment) the hash of `segment` seeded with `parent_hash`: chaining it
//                                 hashes a sequence of pieces (a path, component by component)
//                                 without reading the earlier pieces again.
// The two are different functions of the bytes: combine(hash_bytes(a), b) is NOT
// hash_bytes(a + b). A table whose keys are hashed one way must hash every lookup the same way
// (for instance, always as the chain of its components starting from hash_bytes of the root).
#ifndef VARLO_SUPPORT_HASH_H_
#define VARLO_SUPPORT_HASH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace varlo::support {

namespace hash_detail {

// Odd constants with about half their bits set, so no multiplier is close to a power of two.
inline constexpr uint64_t K0 = 0x9e3779b97f4a7c15ull;
inline constexpr uint64_t K1 = 0xd6e8feb86659fd93ull;
inline constexpr uint64_t K2 = 0xa0761d6478bd642full;
inline constexpr uint64_t K3 = 0xe7037ed1a0b428dbull;

inline uint64_t fold_multiply(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace hash_detail

// The hash of `bytes` seeded with `seed`; the length takes part, so "a" and "a\0" differ.
inline uint64_t hash_bytes(std::string_view bytes, uint64_t seed) {
  using namespace hash_detail;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  uint64_t h = seed ^ K0;
  uint64_t a;
  uint64_t b;
  if (n <= 16) {
    if (n >= 8) {
      a = load64(p);
      b = load64(p + n - 8);
    } else if (n >= 4) {
      a = load32(p);
      b = load32(p + n - 4);
    } else if (n > 0) {
      a = (uint64_t{p[0]} << 16) | (uint64_t{p[n >> 1]} << 8) | p[n - 1];
      b = 0;
    } else {
      a = 0;
      b = 0;
    }
  } else {
    // Two independent lanes of 16 bytes each, so that long keys are not one chain of
    // multiplications; the lanes use different constants, so swapping blocks changes the hash.
    uint64_t h1 = seed ^ K3;
    size_t left = n;
    while (left > 32) {
      h = fold_multiply(load64(p) ^ K1, load64(p + 8) ^ h);
      h1 = fold_multiply(load64(p + 16) ^ K2, load64(p + 24) ^ h1);
      p += 32;
      left -= 32;
    }
    if (left > 16) {
      h1 = fold_multiply(load64(p) ^ K2, load64(p + 8) ^ h1);
      p += 16;
      left -= 16;
    }
    h ^= h1;
    // The last 16 bytes of the key, overlapping what was read before when needed.
    a = load64(p + left - 16);
    b = load64(p + left - 8);
  }
  return fold_multiply(K3 ^ n, fold_multiply(a ^ K2, b ^ h));
}

// The hash of `bytes` on its own.
inline uint64_t hash_bytes(std::string_view bytes) {
  return hash_bytes(bytes, 0);
}

// Extends `parent_hash` by one more piece (see the top of this file).
inline uint64_t combine(uint64_t parent_hash, std::string_view segment) {
  return hash_bytes(segment, parent_hash ^ hash_detail::K1);
}

}  // namespace varlo::support

#endif  // VARLO_SUPPORT_HASH_H_
