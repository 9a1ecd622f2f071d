#include "varlo/resolver/interned_path.h"

// XXH3 inlined: path hashing sits on the interning hot path, and the inline build lets the
// compiler specialise it for the short keys that paths are.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace varlo::resolver {

// The high bits pick the shard and the low bits the table slot; XXH3's output is mixed well
// enough in both.
uint64_t hash_path(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

}  // namespace varlo::resolver
