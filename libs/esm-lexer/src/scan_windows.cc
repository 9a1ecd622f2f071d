#include "scan_windows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varlo::esm_lexer::detail {

bool scan_path_available(ScanPath path) {
  switch (path) {
    case ScanPath::Bytes:
      return true;
    case ScanPath::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case ScanPath::Avx2:
#if defined(__x86_64__)
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

ScanPath best_scan_path() {
  static const ScanPath best = scan_path_available(ScanPath::Avx2)   ? ScanPath::Avx2
                               : scan_path_available(ScanPath::Sse2) ? ScanPath::Sse2
                                                                     : ScanPath::Bytes;
  return best;
}

#if defined(__x86_64__)

namespace {

__attribute__((target("avx2"))) inline __m256i eq(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"))) inline std::uint64_t bits(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

}  // namespace

__attribute__((target("avx2"))) WindowMasks classify_window_avx2(const std::uint8_t* s) {
  // Boundaries by nibble lookup: bit k of lo[low nibble] & hi[high nibble] is set for the bytes
  // of group k. Groups: 0x20 and ! % & ( ) * + , - / (not `.`); : ; < = > ?; [ ] ^; { | } ~;
  // 9 to 13; 0xA0.
  const __m256i lo =
      _mm256_setr_epi8(0x21, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x11, 0x13, 0x1F, 0x1B,
                       0x1F, 0x0E, 0x03, 0x21, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x11,
                       0x13, 0x1F, 0x1B, 0x1F, 0x0E, 0x03);
  const __m256i hi =
      _mm256_setr_epi8(0x10, 0x00, 0x01, 0x02, 0x00, 0x04, 0x00, 0x08, 0x00, 0x00, 0x20, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x02, 0x00, 0x04, 0x00, 0x08, 0x00, 0x00,
                       0x20, 0x00, 0x00, 0x00, 0x00, 0x00);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  WindowMasks m;
  for (int half = 0; half < 2; ++half) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * half));
    const __m256i slow = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(eq(v, '\''), eq(v, '"')),
                                                         _mm256_or_si256(eq(v, '`'), eq(v, '/'))),
                                         _mm256_or_si256(_mm256_or_si256(eq(v, '('), eq(v, ')')),
                                                         _mm256_or_si256(eq(v, '{'), eq(v, '}'))));
    // A keyword lead only where the next two bytes continue it (cla, exp, imp, req): the
    // other names that begin with c e i r (const, else, if, return, ...) then cost nothing.
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * half + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * half + 2));
    const __m256i lead = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(eq(v, 'c'), _mm256_and_si256(eq(v1, 'l'), eq(v2, 'a'))),
                        _mm256_and_si256(eq(v, 'e'), _mm256_and_si256(eq(v1, 'x'), eq(v2, 'p')))),
        _mm256_or_si256(_mm256_and_si256(eq(v, 'i'), _mm256_and_si256(eq(v1, 'm'), eq(v2, 'p'))),
                        _mm256_and_si256(eq(v, 'r'), _mm256_and_si256(eq(v1, 'e'), eq(v2, 'q')))));
    const __m256i controls =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8(9)), v),
                         _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(13)), v));
    const __m256i space =
        _mm256_or_si256(controls, _mm256_or_si256(eq(v, ' '), eq(v, static_cast<char>(0xA0))));
    const __m256i groups = _mm256_and_si256(
        _mm256_shuffle_epi8(lo, _mm256_and_si256(v, nibble)),
        _mm256_shuffle_epi8(hi, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    const __m256i boundary =
        _mm256_xor_si256(_mm256_cmpeq_epi8(groups, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
    const int shift = 32 * half;
    m.slow |= bits(slow) << shift;
    m.lead |= bits(lead) << shift;
    m.boundary |= bits(boundary) << shift;
    m.space |= bits(space) << shift;
  }
  return m;
}

#else

WindowMasks classify_window_avx2(const std::uint8_t*) {
  return {};
}

#endif

}  // namespace varlo::esm_lexer::detail
