// The main pass's fast loop, 64 bytes at a time: which bytes stop it, found with AVX2 where the
// processor has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "varlo/esm_lexer/import_arena.h"
#include "varlo/esm_lexer/lex_imports.h"

namespace varlo::esm_lexer::detail {

// How the lexer scans: everything one byte at a time; the slow steps' bodies (strings,
// templates, comments, regular expressions) 16 bytes at a time with SSE2 (any x86-64
// processor); or that plus the fast loop 32 bytes at a time with AVX2 when the processor has it.
enum class ScanPath : std::uint8_t { Bytes, Sse2, Avx2 };

// The fastest path this processor runs; looked up once.
ScanPath best_scan_path();
bool scan_path_available(ScanPath path);

// Bytes a window's classification reads: the window and two bytes of look-ahead.
inline constexpr std::size_t kWindowReach = 66;

// The classes of the 64 bytes at `s` as bit masks (bit i for byte i); reads kWindowReach bytes.
struct WindowMasks {
  std::uint64_t slow = 0;   // ' " ` / ( ) { }: bytes with a rule of their own
  std::uint64_t lead = 0;   // the c e i r that begin cla, exp, imp or req
  std::uint64_t space = 0;  // 9 to 13, 32, 0xA0
};
// Needs the Avx2 path to be available.
WindowMasks classify_window_avx2(const std::uint8_t* s);

// lex_imports with the fast loop on `path` (which must be available), for comparing the paths.
Result<std::span<const LexedImport>, LexError> lex_imports_on(
    ScanPath path, std::string_view source, ImportArena& arena,
    std::span<const std::string_view> require_names);

}  // namespace varlo::esm_lexer::detail
