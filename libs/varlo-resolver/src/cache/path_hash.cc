#include <cstring>

#include "varlo/resolver/interned_path.h"

namespace varlo::resolver {

uint64_t hash_path(std::string_view bytes) {
  constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull;
  constexpr uint64_t K2 = 0xFF51AFD7ED558CCDull;
  const char* p = bytes.data();
  size_t n = bytes.size();
  uint64_t h = 0x243F6A8885A308D3ull ^ (static_cast<uint64_t>(n) * K1);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * K2;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w ^ (static_cast<uint64_t>(n) << 59)) * K2;
    h ^= h >> 29;
  }
  // Final avalanche (MurmurHash3's fmix64) so that both the high bits (shard) and the low bits
  // (table slot) are well mixed.
  h ^= h >> 33;
  h *= K2;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace varlo::resolver
