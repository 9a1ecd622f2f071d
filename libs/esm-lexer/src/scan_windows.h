// How the main pass scans: the paths, which of them this processor runs, and the pass on a
// chosen path.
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
// processor); or that plus the main pass by 64-byte windows classified with AVX2 when the
// processor has it (window_classes.h).
enum class ScanPath : std::uint8_t { Bytes, Sse2, Avx2 };

// The fastest path this processor runs; looked up once.
ScanPath best_scan_path();
bool scan_path_available(ScanPath path);

// lex_imports with the fast loop on `path` (which must be available), for comparing the paths.
Result<std::span<const LexedImport>, LexError> lex_imports_on(
    ScanPath path, std::string_view source, ImportArena& arena,
    std::span<const std::string_view> require_names);

}  // namespace varlo::esm_lexer::detail
