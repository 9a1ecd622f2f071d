/*
 * Picks the scan width for this processor and finds the next byte that may begin a line
 * terminator. The AVX2 search may run only where the processor supports it, which resolve ensures
 * by never returning more than best_width.
 */
#include "byte_scan.h"

#if VARLO_SCAN_SSE2
#include <immintrin.h>
#endif

namespace varlo::js::scan {

ScanWidth best_width() {
#if VARLO_SCAN_SSE2
  static const ScanWidth best = __builtin_cpu_supports("avx2") ? ScanWidth::Avx2 : ScanWidth::Sse2;
  return best;
#else
  return ScanWidth::Bytewise;
#endif
}

// The clamp relies on the enumerators rising from Bytewise to Avx2: asking for Avx2 where the best
// is Sse2 gives Sse2.
ScanWidth resolve(ScanWidth requested) {
  ScanWidth best = best_width();
  if (requested == ScanWidth::Best) return best;
  return static_cast<int>(requested) > static_cast<int>(best) ? best : requested;
}

#if VARLO_SCAN_SSE2
namespace {
__attribute__((target("avx2"))) inline unsigned break_mask32(__m256i v) {
  __m256i m = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')),
                              _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')));
  // 0xE2 leads U+2028 and U+2029 but other characters too, so a hit is only a candidate.
  m = _mm256_or_si256(m, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xE2))));
  return static_cast<unsigned>(_mm256_movemask_epi8(m));
}
}  // namespace

__attribute__((target("avx2"))) std::uint32_t find_break_lead_avx2(const char* s, std::uint32_t p,
                                                                   std::uint32_t n) {
  for (; p + 32 <= n; p += 32) {
    unsigned hit = break_mask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p)));
    // Bit i stands for byte p + i, so the lowest set bit is the earliest hit: p = 64 with mask
    // 0b1000 gives 67.
    if (hit) return p + static_cast<std::uint32_t>(__builtin_ctz(hit));
  }
  while (p < n && !is_break_lead(static_cast<unsigned char>(s[p]))) ++p;
  return p;
}

#endif

}  // namespace varlo::js::scan
