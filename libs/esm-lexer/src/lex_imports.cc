/*
 * Scans JavaScript source once for module references, tracking just enough syntax to step over
 * strings, templates, comments and regular expressions. `lex_imports` opens a list in the caller's
 * arena and runs a `Lexer`; `run` takes whole windows first and then single bytes, and both loops
 * pass the bytes they do not handle to `step`. They share the next position, the last token and a
 * bracket stack, and `regex_allowed` uses the last token and the last closed bracket to tell a
 * regular expression from a division. The first error ends the pass and its list is dropped.
 */
#include "varlo/esm_lexer/lex_imports.h"

#include <array>
#include <bit>
#include <cstring>

#include "block_scan.h"
#include "char_class.h"
#include "scan_windows.h"
#include "varlo/support/unicode.h"
#include "window_classes.h"

namespace varlo::esm_lexer {

namespace detail {

// The lexer's access to the list it is building in the caller's arena.
class ArenaWriter {
 public:
  // `ImportArena` names this class as its friend, so the lexer in the unnamed namespace can build
  // a list through it while those calls stay private to the arena.
  explicit ArenaWriter(ImportArena& arena) : arena_(arena) {}
  void begin_list() { arena_.begin_list(); }
  void append(const LexedImport& record) { arena_.append(record); }
  LexedImport& list_at(std::size_t index) { return arena_.list_at(index); }
  std::size_t list_size() const { return arena_.list_size(); }
  void pop_list_back() { arena_.pop_list_back(); }
  std::span<const LexedImport> finish_list() { return arena_.finish_list(); }
  void abandon_list() { arena_.abandon_list(); }

 private:
  ImportArena& arena_;
};

}  // namespace detail

namespace {

using detail::is_digit;
using detail::is_ident;
using detail::is_punct;
using detail::is_space;
using detail::is_word;

// Position of the virtual NUL byte that precedes the source: the last token before any token.
constexpr std::size_t kStart = kNoPosition;

// What an entry of the bracket stack stands for, which decides what its closing byte does:
// `TemplateSub` resumes the template text, `ImportParen` may complete a record. `ClauseBrace` is
// never pushed; it is written straight to `popped_kind_`.
enum class Token : std::uint8_t {
  Paren,
  Brace,
  Template,
  TemplateSub,  // the `{` of a `${` substitution
  ImportParen,  // the `(` of `import(` or `require(`; its stored position is the `(` itself
  ClassBrace,
  ClauseBrace,  // a brace consumed by an import/export clause; a statement follows it
};

// `Substitution` means the scan stopped behind a `${` with the template still on the stack;
// `close_brace` resumes its text at the matching `}`.
enum class TemplateScan : std::uint8_t { Error, Closed, Substitution };

struct Keyword {
  const char* text;
  std::size_t size;
};

// Keywords after which a `/` starts a regular expression.
constexpr std::array<Keyword, 16> kExpressionKeywords = {{
    {"await", 5},
    {"break", 5},
    {"case", 4},
    {"continue", 8},
    {"debugger", 8},
    {"delete", 6},
    {"do", 2},
    {"else", 4},
    {"in", 2},
    {"instanceof", 10},
    {"new", 3},
    {"return", 6},
    {"throw", 5},
    {"typeof", 6},
    {"void", 4},
    {"yield", 5},
}};

// Serves a single pass over one source. Each rule starts at `pos_` and leaves `pos_` behind what
// it consumed and `last_` on the last byte of its last token; a false result means `error_` is set
// and the pass is over.
class Lexer {
 public:
  Lexer(std::string_view source, detail::ArenaWriter& arena,
        std::span<const std::string_view> require_names, detail::ScanPath path)
      : src_(reinterpret_cast<const std::uint8_t*>(source.data())),
        len_(source.size()),
        arena_(arena),
        require_names_(require_names),
        windows_(path == detail::ScanPath::Avx2 && require_names.empty()),
        blocks_(path != detail::ScanPath::Bytes) {
    if (!require_names_.empty()) {
      // The fast scan must also stop where one of the names may start.
      scan_class_copy_ = detail::kScanClass;
      for (const std::string_view name : require_names_) {
        if (!name.empty())
          scan_class_copy_[static_cast<std::uint8_t>(name[0])] |= detail::kScanLead;
      }
      // Points into this object, so a copied `Lexer` would still use the table of the one it was
      // copied from.
      scan_class_ = scan_class_copy_.data();
    }
    // `begin_` moves along with `pos_`, so that `keyword_start` accepts a keyword at offset 3,
    // right behind the mark. Offsets in records still count from the first byte of the source.
    if (len_ >= 3 && src_[0] == 0xEF && src_[1] == 0xBB && src_[2] == 0xBF) begin_ = pos_ = 3;
  }

  bool run();
  // Inlined into both main loops, which keep their positions in registers around it.
  [[gnu::always_inline]] inline bool step(std::uint8_t c);
  LexError error() const { return error_; }

 private:
  // Returns false so that a rule can record the error and stop in one `return fail(...)`.
  bool fail(LexErrorKind kind, std::size_t offset) {
    error_ = LexError{offset, kind};
    return false;
  }

  // Reads as 0 past the end, so a comparison with a quote or bracket simply fails there and needs
  // no bounds check of its own.
  std::uint8_t at(std::size_t p) const { return p < len_ ? src_[p] : 0; }
  bool match(std::size_t p, const char* text, std::size_t n) const {
    // `p <= len_` has to be tested first, because `len_ - p` is unsigned and would wrap for a
    // larger p.
    return p <= len_ && len_ - p >= n && std::memcmp(src_ + p, text, n) == 0;
  }
  // `text` at p, not followed by another identifier byte.
  bool match_word(std::size_t p, const char* text, std::size_t n) const {
    return match(p, text, n) && (p + n >= len_ || !is_ident(src_[p + n]));
  }
  bool keyword_start(std::size_t p) const {
    if (p == begin_) return true;
    const std::uint8_t b = src_[p - 1];
    // A dot before the word makes it a property, so `a.import` does not start a keyword.
    return is_space(b) || (is_punct(b) && b != '.');
  }
  // The word ending at p is `text`, and it starts at a keyword start.
  bool ends_keyword(std::size_t p, const char* text, std::size_t n) const {
    // p is the offset of the word's last byte: `if` ending at 1 begins at 1 + 1 - 2 = 0. The
    // second test rejects a word that would begin before the source, where the subtraction would
    // wrap.
    if (p == kStart || p + 1 < n) return false;
    const std::size_t begin = p + 1 - n;
    return std::memcmp(src_ + begin, text, n) == 0 && keyword_start(begin);
  }

  std::size_t skip_line_comment(std::size_t p) const;
  std::size_t skip_block_comment(std::size_t p) const;
  std::size_t skip_trivia(std::size_t p) const;
  std::size_t skip_inline_trivia(std::size_t p) const;

  // Finds the closing quote of the literal opened at q, or kNoPosition with `error_kind`/`at` set.
  std::size_t find_string_end(std::size_t q, LexErrorKind& kind, std::size_t& where) const;
  bool scan_string(std::size_t q, std::size_t& close);
  TemplateScan scan_template(std::size_t p);
  [[gnu::always_inline]] inline bool scan_regex();

  // `position` is normally the token before the bracket, which `regex_allowed` needs once the
  // bracket is closed; `offset` serves only the error.
  bool push(Token kind, std::size_t position, std::size_t offset) {
    if (depth_ == kMaxTokenDepth) return fail(LexErrorKind::TooDeep, offset);
    kinds_[depth_] = kind;
    positions_[depth_] = position;
    ++depth_;
    return true;
  }
  // Needs a non-empty stack. The popped entry stays readable in `popped_kind_` and `popped_pos_`
  // until the next bracket closes.
  void pop() {
    --depth_;
    popped_kind_ = kinds_[depth_];
    popped_pos_ = positions_[depth_];
  }

  // The rules of the most common stops are inlined into `step`, as `step` is into both loops
  // (the byte loop otherwise pays a call per bracket).
  [[gnu::always_inline]] inline bool regex_allowed() const;
  [[gnu::always_inline]] inline bool close_paren();
  [[gnu::always_inline]] inline bool open_brace();
  // The `{` at `brace` with `last` the token before it; leaves the position to the caller.
  bool open_brace_at(std::size_t brace, std::size_t last);
  [[gnu::always_inline]] inline bool close_brace();
  [[gnu::always_inline]] inline bool word();
  // Treats the keyword as a plain token and goes on directly behind it, so whatever a rule looked
  // at further ahead is read again by the main pass under its own rules.
  bool resume_after_keyword(std::size_t keyword, std::size_t size) {
    pos_ = keyword + size;
    last_ = pos_ - 1;
    return true;
  }

  bool import_rule(std::size_t keyword);
  bool import_clause(std::size_t keyword, std::size_t brace);
  bool export_rule(std::size_t keyword);
  bool export_from(std::size_t keyword, std::size_t p, std::size_t last_token);
  // `size` is the length of the name at `keyword`; only `require` itself records bare uses.
  bool require_rule(std::size_t keyword, std::size_t size, bool record_bare);
  bool call_rule(std::size_t keyword, std::size_t paren, bool after_dot);
  bool read_import_string(std::size_t keyword, std::size_t quote);
  bool parse_attributes(std::size_t brace, std::size_t& close) const;
  bool read_name(std::size_t p, std::size_t& end) const;
  bool continues_identifier(std::size_t p, std::size_t& after) const;

  const std::uint8_t* src_;
  std::size_t len_;
  detail::ArenaWriter& arena_;
  // Names bound to functions made by createRequire: their calls are require calls.
  std::span<const std::string_view> require_names_;
  // The scan classes of `run`: the shared table, or a copy that also leads on those names.
  const std::uint8_t* scan_class_ = detail::kScanClass.data();
  std::array<std::uint8_t, 256> scan_class_copy_{};

  // The main pass by 64-byte windows up to the last whole window (the shared classes only:
  // extra names go byte by byte). Which bytes stop it depends on the bytes alone, so each
  // window is classified once and its stops are walked bit by bit.
  bool run_windows();
  bool windows_ = false;
  // String, template and regular-expression bodies and comments 16 bytes at a time.
  bool blocks_ = false;

  // Node.js ignores a byte-order mark at the start of a module; so does the lexer.
  std::size_t begin_ = 0;
  std::size_t pos_ = 0;
  // Last byte of the most recent token; whitespace and comments leave it alone.
  std::size_t last_ = kStart;
  std::size_t depth_ = 0;
  std::size_t call_depth_ = 0;
  Token popped_kind_ = Token::Paren;
  std::size_t popped_pos_ = kStart;
  // Set by the word `class` and cleared by the next brace opened, which becomes a `ClassBrace`.
  bool class_next_ = false;
  // Tells the two meanings of a last token `/` apart: true for a division sign, false for the end
  // of a regular expression.
  bool division_ = false;
  LexError error_{};

  // Left uninitialized: only the entries below `depth_`, and those of `calls_` below
  // `call_depth_`, hold values.
  std::array<Token, kMaxTokenDepth> kinds_;
  std::array<std::size_t, kMaxTokenDepth> positions_;
  std::array<std::size_t, kMaxOpenCalls> calls_;  // list indices of open Call records
};

std::size_t Lexer::skip_line_comment(std::size_t p) const {
  p += 2;
  if (blocks_) p = detail::skip_to_any(src_, p, len_, '\n', '\r');
  while (p < len_ && src_[p] != '\n' && src_[p] != '\r') ++p;
  // Stops on the line break rather than behind it, which lets `skip_inline_trivia` end there.
  return p;
}

// A comment that is never closed runs to the end of the source and is not an error.
std::size_t Lexer::skip_block_comment(std::size_t p) const {
  p += 2;
  if (blocks_) p = detail::skip_to_comment_end(src_, p, len_);
  while (p < len_) {
    const void* star = std::memchr(src_ + p, '*', len_ - p);
    if (star == nullptr) return len_;
    p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(star) - src_) + 1;
    if (p < len_ && src_[p] == '/') return p + 1;
  }
  return len_;
}

std::size_t Lexer::skip_trivia(std::size_t p) const {
  while (p < len_) {
    const std::uint8_t c = src_[p];
    if (is_space(c)) {
      ++p;
    } else if (c == '/' && p + 1 < len_ && src_[p + 1] == '/') {
      p = skip_line_comment(p);
    } else if (c == '/' && p + 1 < len_ && src_[p + 1] == '*') {
      p = skip_block_comment(p);
    } else {
      break;
    }
  }
  return p;
}

// Spaces, tabs and comments, but no line break outside a comment.
std::size_t Lexer::skip_inline_trivia(std::size_t p) const {
  while (p < len_) {
    const std::uint8_t c = src_[p];
    if (c == ' ' || c == '\t') {
      ++p;
    } else if (c == '/' && p + 1 < len_ && src_[p + 1] == '/') {
      p = skip_line_comment(p);
    } else if (c == '/' && p + 1 < len_ && src_[p + 1] == '*') {
      p = skip_block_comment(p);
    } else {
      break;
    }
  }
  return p;
}

// Returns the offset of the closing quote without touching the lexer's state, so
// `parse_attributes` can try a string and give up on it without failing the pass.
std::size_t Lexer::find_string_end(std::size_t q, LexErrorKind& kind, std::size_t& where) const {
  const std::uint8_t quote = src_[q];
  std::size_t p = q + 1;
  while (p < len_) {
    if (blocks_) {
      p = detail::skip_to_any(src_, p, len_, quote, '\\', '\n', '\r');
      // The block scan can end exactly at `len_`, where there is no byte to read.
      if (p == len_) break;
    }
    const std::uint8_t c = src_[p];
    if (c == quote) return p;
    if (c == '\\') {
      // A backslash skips the byte after it, so an escaped quote does not close the string. Before
      // CR LF it skips both, as the LF alone would be reported as a line break. A skip past the
      // end just ends the loop.
      p += (p + 2 < len_ && src_[p + 1] == '\r' && src_[p + 2] == '\n') ? 3 : 2;
      continue;
    }
    if (c == '\n' || c == '\r') {
      kind = LexErrorKind::LineBreakInString;
      where = p;
      return kNoPosition;
    }
    ++p;
  }
  kind = LexErrorKind::UnterminatedString;
  where = len_;
  return kNoPosition;
}

bool Lexer::scan_string(std::size_t q, std::size_t& close) {
  LexErrorKind kind{};
  std::size_t where = 0;
  close = find_string_end(q, kind, where);
  if (close == kNoPosition) return fail(kind, where);
  return true;
}

// Reads template text from p, which is either behind the opening backtick or behind the `}` of a
// substitution. The template's own entry must be on top of the stack when the closing backtick is
// reached.
TemplateScan Lexer::scan_template(std::size_t p) {
  while (p < len_) {
    if (blocks_) {
      p = detail::skip_to_any(src_, p, len_, '`', '\\', '$');
      if (p == len_) break;
    }
    const std::uint8_t c = src_[p];
    if (c == '\\') {
      p += 2;
      continue;
    }
    if (c == '`') {
      if (depth_ == 0 || kinds_[depth_ - 1] != Token::Template) {
        fail(LexErrorKind::MisplacedTemplate, p);
        return TemplateScan::Error;
      }
      pop();
      last_ = p;
      pos_ = p + 1;
      return TemplateScan::Closed;
    }
    if (c == '$' && p + 1 < len_ && src_[p + 1] == '{') {
      // The entry goes on top of the template's, so closing the substitution uncovers the template
      // again.
      if (!push(Token::TemplateSub, p + 1, p + 1)) return TemplateScan::Error;
      last_ = p + 1;
      pos_ = p + 2;
      return TemplateScan::Substitution;
    }
    // Also steps over a `$` that has no `{` behind it, at which the block scan would otherwise
    // stop again and again.
    ++p;
  }
  fail(LexErrorKind::UnterminatedTemplate, len_);
  return TemplateScan::Error;
}

// Starts at the opening `/`. Flags are not consumed here; the main pass reads them as a name.
bool Lexer::scan_regex() {
  std::size_t p = pos_ + 1;
  bool in_class = false;
  while (p < len_) {
    if (blocks_) {
      p = detail::skip_to_any(src_, p, len_, '\\', '\n', '\r', '[', ']', '/');
      if (p == len_) break;
    }
    const std::uint8_t c = src_[p];
    if (c == '\\') {
      p += 2;
      continue;
    }
    if (c == '\n' || c == '\r') return fail(LexErrorKind::UnterminatedRegex, p);
    // Inside `[...]` a slash is an ordinary character, so `/[/]/` ends at its third slash.
    if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      in_class = true;
    } else if (c == '/') {
      last_ = p;
      pos_ = p + 1;
      // Marks the last token `/` as the end of an expression, so a slash right after it is a
      // division.
      division_ = false;
      return true;
    }
    ++p;
  }
  return fail(LexErrorKind::UnterminatedRegex, len_);
}

// Decides whether a `/` at `pos_` starts a regular expression, which it does where an expression
// may begin. A wrong answer would make the lexer skip real code or read a pattern as code, so the
// last token alone is not enough for `)`, `}`, `+`, `-`, `.` and `/`.
bool Lexer::regex_allowed() const {
  if (last_ == kStart) return true;
  const std::uint8_t c = src_[last_];
  switch (c) {
    case '!':
    case '%':
    case '&':
    case '(':
    case '*':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '^':
    case '{':
    case '|':
    case '~':
      return true;
    case '+':
    case '-':
      // A single sign expects an operand, while `a++ / b` divides: there the byte before the last
      // `+` is a `+` too.
      return !(last_ > 0 && src_[last_ - 1] == c);
    case '.':
      // In `1. / 2` the dot ends a number, so the slash divides.
      return !(last_ > 0 && is_digit(src_[last_ - 1]));
    case ')':
      // `if (a) /re/`: the parenthesis closed a statement head.
      return ends_keyword(popped_pos_, "if", 2) || ends_keyword(popped_pos_, "for", 3) ||
             ends_keyword(popped_pos_, "while", 5);
    case '}': {
      // A `}` that closed a block or a class body starts a statement; one that closed an
      // object literal ends an expression.
      if (popped_kind_ == Token::ClassBrace || popped_kind_ == Token::ClauseBrace) return true;
      // A brace that opens the source is a block statement.
      if (popped_pos_ == kStart) return true;
      const std::uint8_t b = src_[popped_pos_];
      if (b == ')' || b == ';') return true;
      if (b == '>' && popped_pos_ > 0 && src_[popped_pos_ - 1] == '=') return true;
      return ends_keyword(popped_pos_, "else", 4) || ends_keyword(popped_pos_, "catch", 5) ||
             ends_keyword(popped_pos_, "finally", 7);
    }
    case '/':
      // After a division sign an operand must follow, as in `a / /b/`; after a finished regular
      // expression the slash divides.
      return division_;
    default:
      break;
  }
  for (const Keyword& k : kExpressionKeywords) {
    if (ends_keyword(last_, k.text, k.size)) return true;
  }
  if (is_ident(c)) {
    std::size_t w = last_;
    while (w > 0 && is_ident(src_[w - 1])) --w;
    std::size_t s = w;
    while (s > 0 && (src_[s - 1] == ' ' || src_[s - 1] == '\t')) --s;
    // In `break label` or `continue label` the name is a jump target and not a value, so a slash
    // after it cannot divide. The two words must be separated by spaces or tabs alone.
    if (s < w && s > 0 && (ends_keyword(s - 1, "break", 5) || ends_keyword(s - 1, "continue", 8))) {
      return true;
    }
  }
  return false;
}

bool Lexer::close_paren() {
  if (depth_ == 0) return fail(LexErrorKind::UnmatchedClose, pos_);
  pop();
  if (call_depth_ > 0 && popped_kind_ == Token::ImportParen) {
    LexedImport& record = arena_.list_at(calls_[call_depth_ - 1]);
    // A method call such as `x.import(...)` pushes an `ImportParen` without a record, so the
    // offsets are compared to make sure this parenthesis belongs to the innermost open call.
    if (record.call_paren == popped_pos_) {
      // `end` is already set when a literal followed by a comma was read; otherwise the argument
      // runs up to this parenthesis.
      if (record.end == kNoPosition) record.end = pos_;
      record.statement_end = pos_ + 1;
      --call_depth_;
    }
  }
  last_ = pos_++;
  return true;
}

bool Lexer::open_brace_at(std::size_t brace, std::size_t last) {
  // `import(a) {` is a method named import, not a call: drop the record it produced.
  const std::size_t size = arena_.list_size();
  if (last != kStart && src_[last] == ')' && size > 0) {
    const LexedImport& record = arena_.list_at(size - 1);
    const bool open = call_depth_ > 0 && calls_[call_depth_ - 1] == size - 1;
    // In `import(a) {` the record's `end` is 8, the offset of the `)` that is also the last token,
    // so the record goes. A call still waiting for its `)` is kept, since `calls_` holds its
    // index.
    if (record.kind == ImportKind::Call && record.end == last && !open) arena_.pop_list_back();
  }
  if (!push(class_next_ ? Token::ClassBrace : Token::Brace, last, brace)) return false;
  class_next_ = false;
  return true;
}

bool Lexer::open_brace() {
  if (!open_brace_at(pos_, last_)) return false;
  last_ = pos_++;
  return true;
}

bool Lexer::close_brace() {
  if (depth_ == 0) return fail(LexErrorKind::UnmatchedClose, pos_);
  pop();
  // The brace ends a substitution, so the bytes behind it are template text again and must not be
  // read as code.
  if (popped_kind_ == Token::TemplateSub) return scan_template(pos_ + 1) != TemplateScan::Error;
  last_ = pos_++;
  return true;
}

// Handles a name at `pos_`, looking for a keyword only where one may start. Names from
// `require_names_` are tried before the built-in words.
bool Lexer::word() {
  const std::size_t start = pos_;
  if (keyword_start(start)) {
    for (const std::string_view name : require_names_) {
      if (!name.empty() && src_[start] == static_cast<std::uint8_t>(name[0]) &&
          match_word(start, name.data(), name.size())) {
        return require_rule(start, name.size(), false);
      }
    }
    switch (src_[start]) {
      case 'i':
        if (match(start + 1, "mport", 5)) return import_rule(start);
        break;
      case 'r':
        if (match(start + 1, "equire", 6)) return require_rule(start, 7, true);
        break;
      case 'e':
        // Exports count only outside all brackets; deeper down the word is skipped like any other
        // name.
        if (depth_ == 0 && match(start + 1, "xport", 5)) return export_rule(start);
        break;
      case 'c':
        if (match(start + 1, "lass", 4) && start + 5 < len_ && is_space(src_[start + 5])) {
          class_next_ = true;
        }
        break;
      default:
        break;
    }
  }
  std::size_t p = start + 1;
  while (p < len_ && is_word(src_[p])) ++p;
  last_ = p - 1;
  pos_ = p;
  return true;
}

// Sorts the uses of `import` by the byte after it: a call, `import.meta`, or a static import.
// Calls and `import.meta` are taken at any depth, static imports only with no bracket open.
bool Lexer::import_rule(std::size_t keyword) {
  const std::size_t p = keyword + 6;
  // Looks at the last token and not at the byte before, so it also sees a dot separated from the
  // word by whitespace.
  const bool after_dot = last_ != kStart && src_[last_] == '.';
  const std::size_t q = skip_trivia(p);
  if (q >= len_) return resume_after_keyword(keyword, 6);
  switch (src_[q]) {
    case '(':
      return call_rule(keyword, q, after_dot);
    case '.': {
      const std::size_t r = skip_trivia(q + 1);
      if (after_dot || !match(r, "meta", 4)) return resume_after_keyword(keyword, 6);
      LexedImport record;
      record.kind = ImportKind::Meta;
      record.start = keyword;
      record.end = r + 4;
      record.statement_start = keyword;
      record.statement_end = r + 4;
      arena_.append(record);
      last_ = r + 3;
      pos_ = r + 4;
      return true;
    }
    case '{':
      if (depth_ != 0) return resume_after_keyword(keyword, 6);
      return import_clause(keyword, q);
    case '\'':
    case '"':
    case '*':
      break;
    default:
      // A longer name such as `imports`.
      if (q == p) return resume_after_keyword(keyword, 6);
      break;
  }
  if (depth_ != 0) return resume_after_keyword(keyword, 6);
  // `import a, { 'b' as c } from 'd'`: a quoted name inside the clause is not the specifier.
  std::size_t r = q;
  while (r < len_ && src_[r] != '\'' && src_[r] != '"' && src_[r] != '{') ++r;
  // Without a quote or a brace up to the end of the source there is no specifier to record, and
  // the pass fails.
  if (r >= len_) return fail(LexErrorKind::MalformedImport, len_);
  if (src_[r] == '{') return import_clause(keyword, r);
  return read_import_string(keyword, r);
}

// Skips the braces of an import clause, starting at `brace`, and then requires `from` and a
// string. The braces never reach the stack, because they are matched here with a counter.
bool Lexer::import_clause(std::size_t keyword, std::size_t brace) {
  std::size_t p = brace + 1;
  int nesting = 1;
  for (;;) {
    if (p >= len_) return fail(LexErrorKind::MalformedImport, len_);
    const std::uint8_t c = src_[p];
    // Quoted names and comments are skipped whole, so a brace inside them does not change
    // `nesting`.
    if (c == '\'' || c == '"') {
      std::size_t close = 0;
      if (!scan_string(p, close)) return false;
      p = close + 1;
      continue;
    }
    if (c == '/' && (at(p + 1) == '/' || at(p + 1) == '*')) {
      p = at(p + 1) == '/' ? skip_line_comment(p) : skip_block_comment(p);
      continue;
    }
    if (c == '{') ++nesting;
    if (c == '}' && --nesting == 0) break;
    ++p;
  }
  std::size_t r = skip_trivia(p + 1);
  if (!match_word(r, "from", 4)) return fail(LexErrorKind::MalformedImport, r);
  r = skip_trivia(r + 4);
  if (r >= len_ || (src_[r] != '\'' && src_[r] != '"')) {
    return fail(LexErrorKind::MalformedImport, r);
  }
  return read_import_string(keyword, r);
}

// Records a static import or re-export whose specifier opens at `quote`. For `import 'x'` at
// offset 0 the quote is at 7, which gives `start` 8, `end` 9 and `statement_end` 10.
bool Lexer::read_import_string(std::size_t keyword, std::size_t quote) {
  std::size_t close = 0;
  if (!scan_string(quote, close)) return false;
  LexedImport record;
  record.kind = ImportKind::Static;
  record.safe = true;
  record.start = quote + 1;
  record.end = close;
  record.statement_start = keyword;
  record.statement_end = close + 1;
  last_ = close;
  pos_ = close + 1;
  // Import attributes: `assert { type: 'json' }` and the standard `with { type: 'json' }`.
  const std::size_t r = skip_inline_trivia(close + 1);
  std::size_t size = 0;
  if (match_word(r, "assert", 6)) {
    size = 6;
  } else if (match_word(r, "with", 4)) {
    size = 4;
  }
  if (size != 0) {
    const std::size_t brace = skip_trivia(r + size);
    std::size_t end_brace = 0;
    // If the braces do not hold well-formed attributes, this is no error: the statement ends at
    // the string, and the main pass reads the word and the brace as ordinary code.
    if (at(brace) == '{' && parse_attributes(brace, end_brace)) {
      record.assert_start = brace;
      record.statement_end = end_brace + 1;
      last_ = end_brace;
      pos_ = end_brace + 1;
      // These braces were never pushed, so the popped state is set by hand; it lets
      // `regex_allowed` treat a slash after them as the start of a new statement.
      popped_kind_ = Token::ClauseBrace;
      popped_pos_ = r + size - 1;
    }
  }
  arena_.append(record);
  return true;
}

// Accepts `{ key: 'value', ... }`, empty braces and a trailing comma, and sets `close` to the `}`.
// Values must be strings. It changes no lexer state, so the caller may ignore a false result.
bool Lexer::parse_attributes(std::size_t brace, std::size_t& close) const {
  LexErrorKind kind{};
  std::size_t where = 0;
  std::size_t p = skip_trivia(brace + 1);
  for (;;) {
    if (at(p) == '}') {
      close = p;
      return true;
    }
    // key: a string literal or a plain word
    if (at(p) == '\'' || at(p) == '"') {
      const std::size_t end = find_string_end(p, kind, where);
      if (end == kNoPosition) return false;
      p = end + 1;
    } else {
      const std::size_t begin = p;
      while (p < len_ && is_ident(src_[p])) ++p;
      if (p == begin) return false;
    }
    p = skip_trivia(p);
    if (at(p) != ':') return false;
    p = skip_trivia(p + 1);
    if (at(p) != '\'' && at(p) != '"') return false;
    const std::size_t end = find_string_end(p, kind, where);
    if (end == kNoPosition) return false;
    p = skip_trivia(end + 1);
    if (at(p) == ',') {
      p = skip_trivia(p + 1);
    } else if (at(p) != '}') {
      return false;
    }
  }
}

// Reads an identifier or a quoted name and sets `end` to the offset behind it. An empty name is
// refused, which also guarantees that the loop in `export_rule` moves forward.
bool Lexer::read_name(std::size_t p, std::size_t& end) const {
  if (at(p) == '\'' || at(p) == '"') {
    LexErrorKind kind{};
    std::size_t where = 0;
    const std::size_t close = find_string_end(p, kind, where);
    if (close == kNoPosition) return false;
    end = close + 1;
    return true;
  }
  std::size_t q = p;
  while (q < len_ && is_ident(src_[q])) ++q;
  if (q == p) return false;
  end = q;
  return true;
}

// Only `export *` and `export {...}` can name another module. Any other export, such as `export
// default`, continues behind the keyword so that its code is scanned normally.
bool Lexer::export_rule(std::size_t keyword) {
  const std::size_t p = keyword + 6;
  const std::size_t q = skip_trivia(p);
  if (q >= len_) return resume_after_keyword(keyword, 6);
  const std::uint8_t c = src_[q];
  // `exports.x` and other longer names
  if (q == p && !is_punct(c)) return resume_after_keyword(keyword, 6);
  if (c == '*') {
    std::size_t r = skip_trivia(q + 1);
    std::size_t last_token = q;
    if (match_word(r, "as", 2)) {
      r = skip_trivia(r + 2);
      std::size_t end = 0;
      if (!read_name(r, end)) return fail(LexErrorKind::MalformedExport, r);
      last_token = end - 1;
      r = skip_trivia(end);
    }
    return export_from(keyword, r, last_token);
  }
  if (c != '{') return resume_after_keyword(keyword, 6);
  std::size_t r = skip_trivia(q + 1);
  // `at` gives 0 past the end, so an unclosed clause enters the loop and fails in `read_name` or
  // at the test for `}`.
  while (at(r) != '}' || r >= len_) {
    std::size_t end = 0;
    if (!read_name(r, end)) return fail(LexErrorKind::MalformedExport, r);
    r = skip_trivia(end);
    if (match_word(r, "as", 2)) {
      r = skip_trivia(r + 2);
      if (!read_name(r, end)) return fail(LexErrorKind::MalformedExport, r);
      r = skip_trivia(end);
    }
    if (at(r) == ',' && r < len_) {
      r = skip_trivia(r + 1);
      continue;
    }
    if (at(r) != '}' || r >= len_) return fail(LexErrorKind::MalformedExport, r);
  }
  // The clause's braces bypass the stack, so the popped state is set here for a slash that follows
  // `export {a}`.
  popped_kind_ = Token::ClauseBrace;
  popped_pos_ = keyword + 5;
  return export_from(keyword, skip_trivia(r + 1), r);
}

// Without `from` the export is local: nothing is recorded, and the pass goes on behind the
// clause's last token.
bool Lexer::export_from(std::size_t keyword, std::size_t p, std::size_t last_token) {
  if (match_word(p, "from", 4)) {
    const std::size_t q = skip_trivia(p + 4);
    if (at(q) != '\'' && at(q) != '"') return fail(LexErrorKind::MalformedExport, q);
    return read_import_string(keyword, q);
  }
  last_ = last_token;
  pos_ = last_token + 1;
  return true;
}

// Decodes one UTF-8 character at p and tells whether it could continue an identifier. `after` is
// set on every path: behind the character, one byte on if the bytes are malformed, or `len_` at
// the end.
bool Lexer::continues_identifier(std::size_t p, std::size_t& after) const {
  if (p >= len_) {
    after = len_;
    return false;
  }
  const std::uint8_t lead = src_[p];
  if (lead < 0x80) {
    after = p + 1;
    return is_ident(lead);
  }
  std::size_t size = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    cp = lead & 0x07;
  } else {
    after = p + 1;
    return false;
  }
  if (len_ - p < size) {
    after = p + 1;
    return false;
  }
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t b = src_[p + i];
    if ((b & 0xC0) != 0x80) {
      after = p + 1;
      return false;
    }
    // Each continuation byte adds six bits: E2 80 8D starts with 2, becomes 0x80 and then 0x200D.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses characters written with more bytes than needed, such as E0 80 80, along with
  // surrogates and values above 0x10FFFF.
  const bool overlong = (size == 3 && cp < 0x800) || (size == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    after = p + 1;
    return false;
  }
  after = p + size;
  // ZWNJ and ZWJ may continue a JavaScript identifier too.
  return cp == 0x200C || cp == 0x200D || support::unicode::is_id_continue(cp);
}

// Sorts the uses of a require name: a call goes to `call_rule`, and a name before `.` or `:` is
// passed over. For the rest a bare use is recorded if `record_bare` is set and no identifier byte
// comes next, which also rules out longer names such as `requireAll`.
bool Lexer::require_rule(std::size_t keyword, std::size_t size, bool record_bare) {
  const std::size_t q = skip_trivia(keyword + size);
  if (q < len_) {
    const std::uint8_t c = src_[q];
    if (c == '(') return call_rule(keyword, q, false);
    if (c == '.' || c == ':') return resume_after_keyword(keyword, size);
  }
  if (!record_bare) return resume_after_keyword(keyword, size);
  std::size_t after = 0;
  if (!continues_identifier(q, after)) {
    LexedImport record;
    record.kind = ImportKind::Call;
    // For `require;` at offset 0, q is 7 and `after` is 8. Giving `start`, `end` and `call_paren`
    // the same value is what `is_bare_require` tests.
    record.start = after;
    record.end = after;
    record.call_paren = after;
    record.statement_start = keyword;
    record.statement_end = after;
    arena_.append(record);
  }
  return resume_after_keyword(keyword, size);
}

// Opens a dynamic call and, if its first argument is a plain literal, tries to finish it at once.
// Otherwise the record stays open on `calls_` and `close_paren` completes it.
bool Lexer::call_rule(std::size_t keyword, std::size_t paren, bool after_dot) {
  // Pushed even for a method call, so that its `)` finds an entry to pop.
  if (!push(Token::ImportParen, paren, paren)) return false;
  last_ = paren;
  pos_ = paren + 1;
  if (after_dot) return true;  // a method such as x.import(...)
  if (call_depth_ == kMaxOpenCalls) return fail(LexErrorKind::TooManyCalls, paren);
  const std::size_t s = skip_trivia(paren + 1);
  LexedImport record;
  record.kind = ImportKind::Call;
  record.start = s;
  // Marks the end as not yet known; `close_paren` fills it in if no literal does.
  record.end = kNoPosition;
  record.statement_start = keyword;
  record.statement_end = kNoPosition;
  record.call_paren = paren;
  arena_.append(record);
  const std::size_t index = arena_.list_size() - 1;
  // Holds an index and not a pointer, because a later append may move the list to a larger block.
  calls_[call_depth_++] = index;
  pos_ = s;
  if (s >= len_) return true;  // the end-of-input check reports the open call
  std::size_t close = 0;
  const std::uint8_t c = src_[s];
  if (c == '\'' || c == '"') {
    if (!scan_string(s, close)) return false;
  } else if (c == '`') {
    if (!push(Token::Template, paren, s)) return false;
    const TemplateScan scan = scan_template(s + 1);
    // With a substitution the specifier is not constant: the record stays unsafe, and the main
    // pass reads on inside `${`.
    if (scan != TemplateScan::Closed) return scan == TemplateScan::Substitution;
    close = last_;
  } else {
    return true;  // an expression: the main pass reads it and the `)` completes the record
  }
  const std::size_t after = close + 1;
  const std::size_t t = skip_trivia(after);
  LexedImport& open = arena_.list_at(index);
  if (at(t) == ')' && t < len_) {
    open.end = after;
    open.safe = true;
    open.statement_end = t + 1;
    // Takes the `ImportParen` off the stack here, since the main pass resumes behind the `)` and
    // will not see it.
    pop();
    --call_depth_;
    last_ = t;
    pos_ = t + 1;
    return true;
  }
  if (at(t) == ',' && t < len_) {
    // The first argument is settled, but the call stays open; `close_paren` later sets only
    // `statement_end` and keeps this `end`.
    open.end = after;
    open.safe = true;
    open.assert_start = skip_trivia(t + 1);
    last_ = t;
    pos_ = t + 1;
    return true;
  }
  // Something else follows the literal, as in `'a' + b`. The record stays unsafe and its `end`
  // becomes the offset of the `)`.
  last_ = close;
  pos_ = after;
  return true;
}

#if defined(__x86_64__)

// Built for AVX2 (called only where the processor has it), so that the window's classification
// is inlined. Brackets, the most common stops, are handled here when they need no rule beyond
// the stack, and so are string literals; every other stop goes through `step`.
__attribute__((target("avx2"))) bool Lexer::run_windows() {
  std::size_t p = pos_;
  std::size_t last = last_;
  // Windows start at multiples of 64. If a literal ends at p = 70, the window at 64 is classified
  // and its first 6 bytes are masked out through `ahead`.
  while (p < len_ && len_ - (p & ~std::size_t{63}) >= detail::kWindowReach) {
    const std::size_t start = p & ~std::size_t{63};
    const detail::WindowMasks m = detail::classify_window_avx2(src_ + start);
    const std::uint64_t tokens = ~m.space;
    // Bytes from p on: those not yet passed. A lead that does not start a keyword (as in
    // `ximport`) is a name for `word` to skip.
    std::uint64_t ahead = ~std::uint64_t{0} << (p - start);
    std::uint64_t stops = (m.slow | m.lead) & ahead;
    while (stops != 0) {
      const int n = std::countr_zero(stops);
      const std::size_t q = start + static_cast<std::size_t>(n);
      // The last token is the last non-space byte passed, if any (no branch: it is data).
      const std::uint64_t passed = tokens & ahead & ((std::uint64_t{1} << n) - 1);
      // With bits 1 and 2 set in `passed` there are 61 leading zeros, so `top` is `start` + 2. The
      // `| 1` keeps the count below 64 when nothing was passed, in which case `keep` selects the
      // old `last`.
      const std::size_t top = start + 63 - static_cast<std::size_t>(std::countl_zero(passed | 1));
      const std::size_t keep = static_cast<std::size_t>(passed != 0) - 1;  // all ones if none
      last = (last & keep) | (top & ~keep);
      const std::uint8_t c = src_[q];
      std::size_t next = q + 1;  // where the pass goes on
      if (c == '(') {
        if (!push(Token::Paren, last, q)) return false;
        last = q;
      } else if (c == ')' && depth_ != 0 && call_depth_ == 0) {
        pop();
        last = q;
      } else if (c == '{') {
        if (!open_brace_at(q, last)) return false;
        // The `}` of a substitution is left to `step`, which resumes the template text.
        last = q;
      } else if (c == '}' && depth_ != 0 && kinds_[depth_ - 1] != Token::TemplateSub) {
        pop();
        last = q;
      } else if (c == '"' || c == '\'') {
        // Writes the offset of the closing quote straight into `last`.
        if (!scan_string(q, last)) return false;
        next = last + 1;
      } else {
        pos_ = q;
        last_ = last;
        if (!step(c)) return false;
        next = pos_;
        last = last_;
      }
      if (next == q + 1) {
        stops &= stops - 1;
        // Keeps the bytes above bit n. Shifting 2 by n also works for n = 63, where the shift
        // yields 0 and the mask becomes empty; shifting 1 by n + 1 would be undefined there.
        ahead = ~((std::uint64_t{2} << n) - 1);
        continue;
      }
      // The token was longer than one byte, so the stops inside it are dropped. If it reaches
      // beyond this window, the outer loop picks the window that holds p.
      p = next;
      if (p >= start + 64) break;
      ahead = ~std::uint64_t{0} << (p - start);
      stops &= ahead;
    }
    if (p >= start + 64) continue;
    const std::uint64_t rest = tokens & ahead;
    // Bytes behind the final stop were never passed one by one, so the last token is brought up to
    // date before the window is left.
    if (rest != 0) last = start + 63 - static_cast<std::size_t>(std::countl_zero(rest));
    p = start + 64;
  }
  pos_ = p;
  last_ = last;
  return true;
}

#else

// Leaves the position untouched, so the byte loop in `run` reads the whole source.
bool Lexer::run_windows() {
  return true;
}

#endif

// Reads the source to its end or to the first error. The local copies of position and last token
// must be written back before `step` and read again after it, because the rules work on the
// members.
bool Lexer::run() {
  // Whole windows first; the tail shorter than a window goes byte by byte.
  if (windows_ && !run_windows()) return false;
  const std::uint8_t* const src = src_;
  const std::size_t len = len_;
  const std::uint8_t* const scan_class = scan_class_;
  // The common bytes (whitespace, names, plain punctuators) are handled here with the position
  // kept in registers; everything else goes through `step`.
  std::size_t p = pos_;
  std::size_t last = last_;
  while (p < len) {
    // `previous`: the class of the byte before p (a keyword may start at the very beginning).
    std::uint8_t previous = detail::kScanBoundary;
    // Looked up again after each `step`, which may have moved p far ahead.
    if (p > begin_) previous = scan_class[src[p - 1]];
    while (p < len) {
      const std::uint8_t k = scan_class[src[p]];
      // A lead byte stops the scan only behind a boundary: after `;` the shifted bit 8 becomes 4
      // and meets `kScanLead`, while after a letter or a dot it is 0 and the byte passes as part
      // of a name.
      const std::uint8_t stop = (k & detail::kScanSlow) | (k & (previous >> 1) & detail::kScanLead);
      if (stop) break;
      last = (k & detail::kScanSpace) ? last : p;
      previous = k;
      ++p;
    }
    if (p >= len) break;
    pos_ = p;
    last_ = last;
    if (!step(src[p])) return false;
    p = pos_;
    last = last_;
  }
  // Catches brackets, substitutions and calls that the source never closes; the error carries
  // offset 0 and not the place of the opening bracket.
  if (depth_ != 0 || call_depth_ != 0) return fail(LexErrorKind::Unbalanced, 0);
  return true;
}

// Handles one token or comment at `pos_`, where c is the byte at that position. Bytes without a
// case are the start of a name and go to `word`.
bool Lexer::step(std::uint8_t c) {
  {
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\v':
      case '\f':
      case '\r':
      case 0xA0:
        ++pos_;
        break;
      case '/': {
        const std::uint8_t next = at(pos_ + 1);
        if (next == '/') {
          pos_ = skip_line_comment(pos_);
        } else if (next == '*') {
          pos_ = skip_block_comment(pos_);
        } else if (regex_allowed()) {
          if (!scan_regex()) return false;
        } else {
          // Remembers that this slash divides, so that a slash directly after it is taken as the
          // start of a regular expression.
          division_ = true;
          last_ = pos_++;
        }
        break;
      }
      case '\'':
      case '"': {
        std::size_t close = 0;
        if (!scan_string(pos_, close)) return false;
        last_ = close;
        pos_ = close + 1;
        break;
      }
      case '`':
        if (!push(Token::Template, last_, pos_)) return false;
        if (scan_template(pos_ + 1) == TemplateScan::Error) return false;
        break;
      case '(':
        if (!push(Token::Paren, last_, pos_)) return false;
        last_ = pos_++;
        break;
      case ')':
        if (!close_paren()) return false;
        break;
      case '{':
        if (!open_brace()) return false;
        break;
      case '}':
        if (!close_brace()) return false;
        break;
      case '!':
      case '%':
      case '&':
      case '*':
      case '+':
      case ',':
      case '-':
      case '.':
      case ':':
      case ';':
      case '<':
      case '=':
      case '>':
      case '?':
      case '[':
      case ']':
      case '^':
      case '|':
      case '~':
        last_ = pos_++;
        break;
      default:
        if (!word()) return false;
        break;
    }
  }
  return true;
}

}  // namespace

std::string_view describe(LexErrorKind kind) {
  switch (kind) {
    case LexErrorKind::UnterminatedString:
      return "unterminated string literal";
    case LexErrorKind::LineBreakInString:
      return "line break inside a string literal";
    case LexErrorKind::UnterminatedTemplate:
      return "unterminated template literal";
    case LexErrorKind::UnterminatedRegex:
      return "unterminated regular expression";
    case LexErrorKind::UnmatchedClose:
      return "unmatched closing bracket";
    case LexErrorKind::MisplacedTemplate:
      return "template literal closed inside an open bracket";
    case LexErrorKind::MalformedImport:
      return "malformed import statement";
    case LexErrorKind::MalformedExport:
      return "malformed export statement";
    case LexErrorKind::TooDeep:
      return "brackets nested too deeply";
    case LexErrorKind::TooManyCalls:
      return "too many nested dynamic import or require calls";
    case LexErrorKind::Unbalanced:
      return "unbalanced brackets at the end of the source";
  }
  // Reached only for a value that is none of the enumerators.
  return "syntax error";
}

Result<std::span<const LexedImport>, LexError> lex_imports(std::string_view source,
                                                           ImportArena& arena) {
  return lex_imports(source, arena, {});
}

Result<std::span<const LexedImport>, LexError> lex_imports(
    std::string_view source, ImportArena& arena, std::span<const std::string_view> require_names) {
  return detail::lex_imports_on(detail::best_scan_path(), source, arena, require_names);
}

// Ties one pass to one list: the list is opened before the lexer runs, then either dropped with
// the error returned or finished and handed out. The state of the open list lives in the arena, so
// a second pass on the same arena must wait until this one returns.
Result<std::span<const LexedImport>, LexError> detail::lex_imports_on(
    detail::ScanPath path, std::string_view source, ImportArena& arena,
    std::span<const std::string_view> require_names) {
  detail::ArenaWriter writer(arena);
  writer.begin_list();
  Lexer lexer(source, writer, require_names, path);
  if (!lexer.run()) {
    writer.abandon_list();
    return unexpected(lexer.error());
  }
  return writer.finish_list();
}

}  // namespace varlo::esm_lexer
