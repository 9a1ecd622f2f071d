// The one-pass import lexer: finds the module references of a JavaScript source without parsing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "varlo/esm_lexer/import_arena.h"
#include "varlo/esm_lexer/lexed_import.h"
#include "varlo/support/result.h"

namespace varlo::esm_lexer {

// Room of the bracket stack and of the stack of open dynamic calls; deeper nesting fails.
inline constexpr std::size_t kMaxTokenDepth = 1024;
inline constexpr std::size_t kMaxOpenCalls = 512;

enum class LexErrorKind : std::uint8_t {
  UnterminatedString,
  LineBreakInString,
  UnterminatedTemplate,
  UnterminatedRegex,
  UnmatchedClose,     // `)` or `}` with nothing open
  MisplacedTemplate,  // a template closed where another bracket is open
  MalformedImport,    // `import {...}` not followed by `from` and a string
  MalformedExport,    // a malformed `export {...}` or `export * as` clause
  TooDeep,            // more than kMaxTokenDepth open brackets
  TooManyCalls,       // more than kMaxOpenCalls dynamic calls open at once
  Unbalanced,         // brackets or a dynamic call still open at the end (offset 0)
};

struct LexError {
  std::size_t offset = 0;  // byte offset where the lexer gave up
  LexErrorKind kind = LexErrorKind::Unbalanced;
};

// Short English description of an error kind, e.g. "unterminated string literal".
std::string_view describe(LexErrorKind kind);

// Lexes `source` and returns its records in source order. The records live in `arena`; on
// failure the arena holds nothing more than before the call.
Result<std::span<const LexedImport>, LexError> lex_imports(std::string_view source,
                                                           ImportArena& arena);
// The same, with calls of each name in `require_names` recorded as require calls (the names a
// file binds to functions made by createRequire). Uses of those names as values are not
// recorded.
Result<std::span<const LexedImport>, LexError> lex_imports(
    std::string_view source, ImportArena& arena, std::span<const std::string_view> require_names);

}  // namespace varlo::esm_lexer
