// Tokens of JavaScript, JSX and TypeScript.
#pragma once

#include <cstdint>
#include <string_view>

namespace varlo::js {

// Every token, in the order of tokens.def.
enum class Tok : std::uint8_t {
#define TOKEN(Kind, description) Kind,
#define PUNCT(Kind, text, How) Kind,
#include "varlo/js/tokens.def"
};

// Words with a meaning somewhere in the grammar. Words before FIRST_CONTEXTUAL are reserved
// words; the rest are contextual (also usable as identifiers in most places).
enum class Kw : std::uint8_t {
  None,
  // reserved
  Break,
  Case,
  Catch,
  Class,
  Const,
  Continue,
  Debugger,
  Default,
  Delete,
  Do,
  Else,
  Enum,
  Export,
  Extends,
  False,
  Finally,
  For,
  Function,
  If,
  Import,
  In,
  InstanceOf,
  New,
  Null,
  Return,
  Super,
  Switch,
  This,
  Throw,
  True,
  Try,
  Typeof,
  Var,
  Void,
  While,
  With,
  // reserved in strict mode code
  Implements,
  Interface,
  Let,
  Package,
  Private,
  Protected,
  Public,
  Static,
  Yield,
  // contextual
  Await,
  As,
  Async,
  Constructor,
  From,
  Get,
  Of,
  Set,
  Target,
  Meta,
  Type,
  Declare,
  Abstract,
  Readonly,
  Namespace,
  Module,
  Global,
  KeyOf,
  Unique,
  Infer,
  Is,
  Asserts,
  Any,
  Unknown,
  Number,
  BigInt,
  Boolean,
  String,
  Symbol,
  Never,
  Object,
  Undefined,
  Require,
  Satisfies,
  Override,
  Accessor,
  Using,
  Out,
  Intrinsic,
  Assert,
  Source,
  Defer,
  Arguments,
  Eval,
};

inline constexpr Kw FIRST_STRICT_RESERVED = Kw::Implements;
inline constexpr Kw FIRST_CONTEXTUAL = Kw::Await;

inline bool is_reserved_word(Kw k) {
  return k != Kw::None && k < FIRST_STRICT_RESERVED;
}
inline bool is_strict_reserved_word(Kw k) {
  return k >= FIRST_STRICT_RESERVED && k < FIRST_CONTEXTUAL;
}

// The keyword a word spells, or Kw::None.
Kw keyword_of(std::string_view word);
// The spelling of a keyword ("" for Kw::None).
std::string_view keyword_text(Kw kw);
// Source form of a punctuator or a description of other tokens, for messages.
std::string_view token_text(Tok t);

struct Token {
  Tok type = Tok::Eof;
  Kw kw = Kw::None;
  // A line terminator stands between the previous token and this one.
  bool nl_before = false;
  // The word contains a Unicode escape (`\u0061`), so it cannot act as a keyword.
  bool escaped = false;
  // Numbers: legacy octal or leading-zero decimal (`010`, `08`). Strings and templates: a legacy
  // octal or `\8`/`\9` escape. Not allowed in strict mode code.
  bool legacy_octal = false;
  // Templates: an escape that is invalid (allowed only in tagged templates); the chunk ends with
  // "`" (tail).
  bool invalid_escape = false;
  bool template_tail = false;
  // Byte offsets into the source text.
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  // Names: the identifier (escapes decoded). Strings and templates: the cooked value. Regex: the
  // pattern. JSX text: the raw text.
  std::string_view value;
  // Regex: the flags. Templates: the raw text between the delimiters.
  std::string_view aux;
  double number = 0;
};

}  // namespace varlo::js
