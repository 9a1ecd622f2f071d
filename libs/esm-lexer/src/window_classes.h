// The byte classes of a 64-byte window of the main pass, found with AVX2 where the processor
// has it. Inline so that the window loop (itself built for AVX2) keeps the tables in registers.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varlo::esm_lexer::detail {

// Bytes a window's classification reads: the window and two bytes of look-ahead.
inline constexpr std::size_t kWindowReach = 66;

// The classes of the 64 bytes at `s` as bit masks (bit i for byte i); reads kWindowReach bytes.
struct WindowMasks {
  std::uint64_t slow = 0;   // ' " ` / ( ) { }: bytes with a rule of their own
  std::uint64_t lead = 0;   // the c e i r that begin cla, exp, imp or req
  std::uint64_t space = 0;  // 9 to 13, 32, 0xA0
};

#if defined(__x86_64__)

__attribute__((target("avx2"))) inline __m256i window_eq(__m256i v, char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"))) inline std::uint64_t window_bits(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// A table of 16 bytes in both lanes, for lookups by low nibble.
__attribute__((target("avx2"))) inline __m256i window_table(const std::uint8_t (&t)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

__attribute__((target("avx2"))) inline WindowMasks classify_window_avx2(const std::uint8_t* s) {
  // Each class is a set of bytes with distinct low nibbles, so one lookup by the low nibble
  // gives the only member a byte could be, and one compare tells whether it is. Unused entries
  // hold a byte whose low nibble is not their index (0, or 1 at index 0), which no byte equals.
  static constexpr std::uint8_t kSlow[16] = {'`', 0,   '"', 0,   0, 0,   0, '\'',
                                             '(', ')', 0,   '{', 0, '}', 0, '/'};
  // c e i r, and the two bytes that must follow each (cla, exp, imp, req).
  static constexpr std::uint8_t kLead[16] = {1, 0, 'r', 'c', 0, 'e', 0, 0, 0, 'i'};
  static constexpr std::uint8_t kLead1[16] = {0, 0, 'e', 'l', 0, 'x', 0, 0, 0, 'm'};
  static constexpr std::uint8_t kLead2[16] = {0, 0, 'q', 'a', 0, 'p', 0, 0, 0, 'p'};
  // 0x20 and 9 to 13; 0xA0 shares 0x20's nibble and is compared apart.
  static constexpr std::uint8_t kSpace[16] = {' ', 0, 0,    0,    0,    0,    0,
                                              0,   0, '\t', '\n', '\v', '\f', '\r'};
  const __m256i slow_table = window_table(kSlow);
  const __m256i lead_table = window_table(kLead);
  const __m256i lead1_table = window_table(kLead1);
  const __m256i lead2_table = window_table(kLead2);
  const __m256i space_table = window_table(kSpace);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  WindowMasks m;
  for (int half = 0; half < 2; ++half) {
    const std::uint8_t* at = s + 32 * half;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i low = _mm256_and_si256(v, nibble);
    const __m256i slow = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(slow_table, low), v);
    // A keyword lead only where the next two bytes continue it (cla, exp, imp, req): the
    // other names that begin with c e i r (const, else, if, return, ...) then cost nothing.
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    const __m256i lead = _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_shuffle_epi8(lead_table, low), v),
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(lead1_table, low), v1),
                         _mm256_cmpeq_epi8(_mm256_shuffle_epi8(lead2_table, low), v2)));
    const __m256i space =
        _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(space_table, low), v),
                        window_eq(v, static_cast<char>(0xA0)));
    const int shift = 32 * half;
    m.slow |= window_bits(slow) << shift;
    m.lead |= window_bits(lead) << shift;
    m.space |= window_bits(space) << shift;
  }
  return m;
}

#endif

}  // namespace varlo::esm_lexer::detail
