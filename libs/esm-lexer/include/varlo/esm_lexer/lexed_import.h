// One module reference found by the import lexer: byte offsets into the lexed source only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace varlo::esm_lexer {

// Marks an offset that does not exist for a record (no assertion clause, no parenthesis).
inline constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();

enum class ImportKind : std::uint8_t {
  Static,  // import/re-export with a `from` string, or a bare `import 'x'`
  Meta,    // import.meta
  Call,    // import(...), require(...) or a bare use of `require`
};

struct LexedImport {
  ImportKind kind = ImportKind::Static;
  // Static: a plain string specifier. Call: the single argument is one string literal or one
  // template literal without substitutions.
  bool safe = false;
  // Specifier range. Static: inside the quotes. Safe Call: the literal with its delimiters.
  // Other Call: the argument text up to the closing parenthesis. Meta: `import.meta` itself.
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t statement_start = 0;  // first byte of the `import`, `export` or `require` keyword
  std::size_t statement_end = 0;    // byte after the statement's last byte
  std::size_t call_paren = kNoPosition;    // Call: the opening parenthesis
  std::size_t assert_start = kNoPosition;  // `{` of an import assertion, or a call's 2nd argument

  bool has_assert() const { return assert_start != kNoPosition; }
  // A use of `require` as a value (not called): its targets cannot be known.
  bool is_bare_require() const {
    return kind == ImportKind::Call && call_paren == start && start == end;
  }
};

}  // namespace varlo::esm_lexer
