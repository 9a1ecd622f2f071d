// The slow steps' inner scans (string, template and regular-expression bodies, comments), 16
// bytes at a time with SSE2, which every x86-64 processor has.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varlo::esm_lexer::detail {

// The first offset from p holding one of `stops`, looked for in whole 16-byte blocks only: the
// offset of the first stop, or of the tail shorter than a block, which the caller scans byte by
// byte. Needs p <= len.
template <typename... Stops>
inline std::size_t skip_to_any(const std::uint8_t* s, std::size_t p, std::size_t len,
                               Stops... stops) {
#if defined(__SSE2__)
  while (len - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(stops))))), ...);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  return p;
}

// The offset of the first `*/` from p (the offset of its `*`), looked for in whole blocks only
// as above: the first such pair, or the offset from which the caller goes on byte by byte.
inline std::size_t skip_to_comment_end(const std::uint8_t* s, std::size_t p, std::size_t len) {
#if defined(__SSE2__)
  while (len - p >= 17) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + 1));
    const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('*')),
                                      _mm_cmpeq_epi8(next, _mm_set1_epi8('/')));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  return p;
}

}  // namespace varlo::esm_lexer::detail
