// The parser of JavaScript, JSX, TypeScript and TSX.
//
// A hand-written recursive descent parser. The first syntax error ends the parse; the error
// carries a message and the span of the offending text. Deeply nested input continues on fresh
// stack segments (stack_guard.h) rather than overflowing the native stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "varlo/js/ast.h"
#include "varlo/js/ast_context.h"
#include "varlo/js/comments.h"
#include "varlo/js/scan_width.h"
#include "varlo/js/source_registry.h"
#include "varlo/support/result.h"

namespace varlo::js {

// The four kinds of input of a transform.
enum class SourceType : std::uint8_t { Js = 0, Jsx = 1, Ts = 2, Tsx = 3 };

enum class ParseGoal : std::uint8_t {
  // A module exactly when the text holds an import or export declaration, else a script.
  Auto,
  Script,
  Module,
};

struct ParseOptions {
  bool typescript = false;
  bool jsx = false;
  ParseGoal goal = ParseGoal::Auto;
  // `with` / `assert` attributes after a module specifier.
  bool import_attributes = true;
  // A TypeScript declaration file (`.d.ts`): the whole text is an ambient context.
  bool declaration_file = false;
  // Only tests ask for anything but the default.
  ScanWidth scan_width = ScanWidth::Best;

  // Settings per source type: JSX on for JS and JSX, off for TS, on for TSX.
  static ParseOptions for_type(SourceType type) {
    ParseOptions o;
    o.typescript = type == SourceType::Ts || type == SourceType::Tsx;
    o.jsx = type != SourceType::Ts;
    return o;
  }
};

struct ParseError {
  std::string message;
  Span span;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Parses `text`, whose first byte has position `base`, into a Program allocated in `cx`.
// Comments go to `comments` when it is not nullptr (only after a successful parse).
Result<Program*, ParseError> parse_program(std::string_view text, Pos base, AstContext& cx,
                                           const ParseOptions& options,
                                           CommentStore* comments = nullptr);

inline Result<Program*, ParseError> parse_program(const SourceFile& file, AstContext& cx,
                                                  const ParseOptions& options,
                                                  CommentStore* comments = nullptr) {
  return parse_program(file.text(), file.base(), cx, options, comments);
}

// Parses `text` as one expression (surrounding whitespace and comments allowed, nothing else),
// in sloppy script context.
Result<Node*, ParseError> parse_expression(std::string_view text, Pos base, AstContext& cx,
                                           const ParseOptions& options);

}  // namespace varlo::js
