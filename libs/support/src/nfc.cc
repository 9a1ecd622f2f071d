/*
 * Converts code points to NFC in three passes: decompose everything, sort each run of combining
 * marks by rank, then recombine pairs from left to right. Hangul syllables are computed; other
 * characters come from binary searches in generated tables, which must stay sorted by their search
 * keys. The order of the passes matters, because composition relies on the marks already being
 * sorted.
 */
#include "nfc.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "unicode_tables.h"

namespace varlo::support {

namespace {

namespace data = unicode_data;

// Hangul syllables decompose and compose by arithmetic.
constexpr char32_t S_BASE = 0xAC00, L_BASE = 0x1100, V_BASE = 0x1161, T_BASE = 0x11A7;
constexpr char32_t L_COUNT = 19, V_COUNT = 21, T_COUNT = 28;
constexpr char32_t N_COUNT = V_COUNT * T_COUNT, S_COUNT = L_COUNT * N_COUNT;

std::uint8_t rank_of(char32_t c) {
  return data::value_in_ranges(data::COMBINING_RANKS, c);
}

const data::Decomposition* decomposition_of(char32_t c) {
  auto it = std::lower_bound(std::begin(data::DECOMPOSITIONS), std::end(data::DECOMPOSITIONS), c,
                             [](const data::Decomposition& d, char32_t v) { return d.from < v; });
  if (it == std::end(data::DECOMPOSITIONS) || it->from != c) return nullptr;
  return &*it;
}

// Appends the full canonical decomposition of c.
void decompose(char32_t c, std::u32string& out) {
  if (c >= S_BASE && c < S_BASE + S_COUNT) {
    // U+AC01 has s = 1, giving U+1100, U+1161 and U+11A8; U+AC00 has s = 0 and no third part.
    const char32_t s = c - S_BASE;
    out.push_back(L_BASE + s / N_COUNT);
    out.push_back(V_BASE + (s % N_COUNT) / T_COUNT);
    if (s % T_COUNT != 0) out.push_back(T_BASE + s % T_COUNT);
    return;
  }
  // Decompositions nest a few levels deep; a work list keeps the order without recursion.
  std::vector<char32_t> pending{c};
  while (!pending.empty()) {
    const char32_t x = pending.back();
    pending.pop_back();
    const data::Decomposition* d = decomposition_of(x);
    if (d == nullptr) {
      out.push_back(x);
      continue;
    }
    // Pushed last to first, so the first part is popped and expanded first.
    for (std::size_t k = d->length; k-- > 0;)
      pending.push_back(data::DECOMPOSITION_POOL[d->offset + k]);
  }
}

// Returns 0 when the pair has no composite, which to_nfc tests as false.
char32_t compose_pair(char32_t a, char32_t b) {
  if (a >= L_BASE && a < L_BASE + L_COUNT && b >= V_BASE && b < V_BASE + V_COUNT) {
    return S_BASE + ((a - L_BASE) * V_COUNT + (b - V_BASE)) * T_COUNT;
  }
  // Only a syllable without a trailing consonant can take one: U+AC00 plus U+11A8 gives U+AC01.
  // T_BASE itself stands for no trailing consonant, hence the strict comparison.
  if (a >= S_BASE && a < S_BASE + S_COUNT && (a - S_BASE) % T_COUNT == 0 && b > T_BASE &&
      b < T_BASE + T_COUNT) {
    return a + (b - T_BASE);
  }
  auto it = std::lower_bound(
      std::begin(data::COMPOSITIONS), std::end(data::COMPOSITIONS), std::pair{a, b},
      [](const data::Composition& c, std::pair<char32_t, char32_t> v) {
        return c.first < v.first || (c.first == v.first && c.second < v.second);
      });
  if (it == std::end(data::COMPOSITIONS) || it->first != a || it->second != b) return 0;
  return it->composite;
}

}  // namespace

std::u32string to_nfc(std::u32string_view text) {
  std::u32string d;
  d.reserve(text.size());
  for (char32_t c : text) decompose(c, d);

  // Canonical order: each run of non-starters sorted by class, stably.
  for (std::size_t i = 0; i < d.size();) {
    if (rank_of(d[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < d.size() && rank_of(d[j]) != 0) ++j;
    // Stability keeps marks of equal rank in input order, which is significant.
    std::stable_sort(d.begin() + static_cast<std::ptrdiff_t>(i),
                     d.begin() + static_cast<std::ptrdiff_t>(j),
                     [](char32_t x, char32_t y) { return rank_of(x) < rank_of(y); });
    i = j;
  }

  // Canonical composition.
  std::u32string out;
  out.reserve(d.size());
  // Until the first starter appears, leading marks are copied without composing.
  std::size_t starter = std::u32string::npos;
  std::uint8_t last_rank = 0;
  for (char32_t c : d) {
    const std::uint8_t rank = rank_of(c);
    if (starter != std::u32string::npos) {
      // Not blocked: nothing between the starter and c, or everything between has a lower class.
      const bool adjacent = out.size() == starter + 1;
      if (adjacent || (last_rank != 0 && last_rank < rank)) {
        if (char32_t composite = compose_pair(out[starter], c)) {
          // c is absorbed, so last_rank stays as it was: in a, U+0323, U+0302 the first mark
          // yields U+1EA1, and the second is still adjacent and yields U+1EAD.
          out[starter] = composite;
          continue;
        }
      }
    }
    if (rank == 0) {
      starter = out.size();
      last_rank = 0;
    } else {
      last_rank = rank;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace varlo::support
