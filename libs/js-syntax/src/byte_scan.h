// The lexer's long byte loops (blanks, identifier characters, comments), 16 or 32 bytes
// at a time. SSE2 is part of every x86-64 processor, so its loops are inlined; the AVX2 ones
// are compiled for that target alone and called only where the processor has it, so the
// library stays baseline x86-64. Each loop has a bytewise twin that gives the same answer.
#pragma once

#include <cstdint>

#include "varlo/js/lexer.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#define VARLO_SCAN_SSE2 1
#endif

namespace varlo::js::scan {

// The widest loops this processor runs.
ScanWidth best_width();
// `requested`, or the best available when it asks for more than the processor has.
ScanWidth resolve(ScanWidth requested);

inline bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t';
}
inline bool is_id_ascii(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26 ||
         static_cast<unsigned char>(c - '0') < 10 || c == '_' || c == '$';
}
// A byte that may end a line comment: LF, CR or the lead byte of U+2028/U+2029.
inline bool is_break_lead(unsigned char c) {
  return c == '\n' || c == '\r' || c == 0xE2;
}

#if VARLO_SCAN_SSE2
// Bit i set where byte i of `v` is a blank / an identifier character / a line-break lead.
inline unsigned blank_mask(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')))));
}
inline unsigned id_mask(__m128i v) {
  // Unsigned "x - lo < width" through a signed compare after flipping the top bit.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
  __m128i alpha = _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(lower, _mm_set1_epi8('a')), flip),
                                 _mm_set1_epi8(static_cast<char>(0x80 + 26)));
  __m128i digit = _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(v, _mm_set1_epi8('0')), flip),
                                 _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  __m128i other =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(alpha, digit), other)));
}
inline unsigned break_mask(__m128i v) {
  __m128i m =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
  m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE2))));
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}
inline __m128i load16(const char* s, std::uint32_t p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
}
#endif

// First position at or after `p` (below `n`) whose byte `keep` rejects; `wide(v)` sets bit i
// where `keep` accepts byte i of `v`.
template <class Keep, class Wide>
inline std::uint32_t skip_while(const char* s, std::uint32_t p, std::uint32_t n, ScanWidth w,
                                Keep keep, [[maybe_unused]] Wide wide) {
#if VARLO_SCAN_SSE2
  if (w != ScanWidth::Bytewise) {
    for (; p + 16 <= n; p += 16) {
      unsigned stop = ~wide(load16(s, p)) & 0xFFFF;
      if (stop) return p + static_cast<std::uint32_t>(__builtin_ctz(stop));
    }
  }
#endif
  while (p < n && keep(static_cast<unsigned char>(s[p]))) ++p;
  return p;
}

#if VARLO_SCAN_SSE2
#define VARLO_SCAN_WIDE(mask) [](__m128i v) { return mask(v); }
#else
#define VARLO_SCAN_WIDE(mask) 0
#endif

inline std::uint32_t skip_blanks(const char* s, std::uint32_t p, std::uint32_t n, ScanWidth w) {
  return skip_while(s, p, n, w, is_blank, VARLO_SCAN_WIDE(blank_mask));
}
// Stops at the first byte that is not an ASCII identifier character.
inline std::uint32_t skip_id_ascii(const char* s, std::uint32_t p, std::uint32_t n, ScanWidth w) {
  return skip_while(s, p, n, w, is_id_ascii, VARLO_SCAN_WIDE(id_mask));
}
#undef VARLO_SCAN_WIDE

#if VARLO_SCAN_SSE2
std::uint32_t find_break_lead_avx2(const char* s, std::uint32_t p, std::uint32_t n);
#endif

// First position at or after `p` whose byte is a line-break lead (see is_break_lead), or `n`.
inline std::uint32_t find_break_lead(const char* s, std::uint32_t p, std::uint32_t n, ScanWidth w) {
#if VARLO_SCAN_SSE2
  if (w == ScanWidth::Avx2) return find_break_lead_avx2(s, p, n);
  if (w == ScanWidth::Sse2) {
    for (; p + 16 <= n; p += 16) {
      unsigned hit = break_mask(load16(s, p));
      if (hit) return p + static_cast<std::uint32_t>(__builtin_ctz(hit));
    }
  }
#endif
  while (p < n && !is_break_lead(static_cast<unsigned char>(s[p]))) ++p;
  return p;
}

}  // namespace varlo::js::scan
