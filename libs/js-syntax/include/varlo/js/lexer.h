// The tokenizer. The parser drives it: tokens whose meaning depends on the grammar (regular
// expressions versus division, template continuations after `}`, `>` sequences, JSX text and
// tag names) are re-scanned on the parser's request. Comments are buffered so that speculative
// parsing can rewind; `flush_comments` hands them to a CommentStore once the parse succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/js/arena.h"
#include "varlo/js/comments.h"
#include "varlo/js/scan_width.h"
#include "varlo/js/token.h"
#include "varlo/support/utf8.h"

namespace varlo::js {

struct LexerOptions {
  // Treat `<!--` and `-->` as line comments (scripts only).
  bool html_comments = true;
  bool keep_comments = true;
  ScanWidth scan_width = ScanWidth::Best;
};

class Lexer {
 public:
  struct State {
    std::uint32_t pos;
    std::uint32_t prev_end;
    std::uint32_t comments;
    Token token;
    bool seen_html_comment;
  };

  Lexer(std::string_view text, Pos base, Arena& arena, LexerOptions options = {});

  // Moves to the next token.
  void next();
  const Token& token() const { return tok_; }
  Tok type() const { return tok_.type; }
  std::string_view text() const { return text_; }
  Pos base() const { return base_; }
  Pos pos_of(std::uint32_t offset) const { return base_ + offset; }
  std::uint32_t prev_end() const { return prev_end_; }

  // When the current token is `/` or `/=` where an expression starts: re-scans it as a regular
  // expression literal.
  void rescan_regex();
  // When the current token is `}` that closes a template substitution: re-scans from there as a
  // template chunk.
  void rescan_template();
  // When the current token is `>`: joins it with what follows into `>=`, `>>`, `>>=`, `>>>` or
  // `>>>=` where the grammar wants an operator.
  void rescan_greater();
  // Splits a `<<` or `<=` token into its first `<`, or `>=`, `>>`... into `>` (type arguments).
  void split_first_char();
  // JSX: scans from the current token's end as element children (text, `{`, `<`).
  void next_jsx_child();
  // JSX: the next token inside a tag (names may contain `-`, strings have no escapes).
  void next_jsx_tag();
  // JSX: re-scans the current name token as a JSX name (with `-`).
  void rescan_jsx_name();
  // Re-scans the current token starting at its first byte (after options changed).
  void rescan_current();

  // Ends scanning: the current token becomes Eof and stays so (after a syntax error).
  void force_eof() {
    tok_.type = Tok::Eof;
    pos_ = static_cast<std::uint32_t>(text_.size());
  }

  // The first character after the current token, skipping spaces and tabs; '\0' when a line
  // break, a comment, a non-ASCII character or the end follows (callers then peek properly).
  char next_plain_char() const {
    std::uint32_t p = tok_.end;
    while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
    if (p >= text_.size()) return '\0';
    char c = text_[p];
    if (c == '\n' || c == '\r' || c == '/' || static_cast<unsigned char>(c) >= 0x80) return '\0';
    if (c == '=' && p + 1 < text_.size()) return text_[p + 1] == '>' ? '>' : '=';
    return c;
  }

  // The message of the last Tok::Error token.
  const std::string& error_message() const { return error_; }

  State save() const {
    return {pos_, prev_end_, static_cast<std::uint32_t>(pending_.size()), tok_, seen_html_comment_};
  }
  void restore(const State& s);

  // The shebang text (without `#!`) when the source starts with one.
  bool has_shebang() const { return has_shebang_; }
  std::string_view shebang() const { return shebang_; }
  bool seen_html_comment() const { return seen_html_comment_; }
  void set_html_comments(bool on) { options_.html_comments = on; }

  void flush_comments(CommentStore& store);

 private:
  struct Pending {
    bool trailing;
    Pos key;
    Comment comment;
  };

  void scan();
  void skip_trivia();
  bool skip_block_comment(std::uint32_t start);
  void skip_line_comment(std::uint32_t start, std::uint32_t text_start);
  void add_comment(CommentKind kind, std::uint32_t start, std::uint32_t end,
                   std::uint32_t text_start, std::uint32_t text_end, bool has_break);
  void scan_name(std::uint32_t start, bool private_name);
  void scan_number(std::uint32_t start);
  void scan_string(char quote);
  void scan_template_chunk(std::uint32_t start);
  // Decodes one escape sequence after a backslash at pos_ into buf_. Returns false on a malformed
  // escape. Sets `octal` for legacy octal and \8 \9.
  bool scan_escape(std::string& buf, bool in_template, bool* octal);
  bool read_hex(int digits, std::uint32_t* out);
  bool read_code_point_escape(std::uint32_t* out);  // after `\u`
  std::uint32_t decode_utf8(std::uint32_t at, int* len) const;
  void fail(std::string message, std::uint32_t start, std::uint32_t end);
  void punct(Tok t, int len) {
    tok_.type = t;
    pos_ += len;
  }

  std::string_view text_;
  Pos base_;
  Arena& arena_;
  LexerOptions options_;
  ScanWidth width_;
  std::uint32_t pos_ = 0;
  std::uint32_t prev_end_ = 0;
  bool has_prev_ = false;
  Token tok_;
  std::string error_;
  std::string buf_;
  std::vector<Pending> pending_;
  std::uint32_t pending_leading_from_ = 0;
  bool has_shebang_ = false;
  std::string_view shebang_;
  bool seen_html_comment_ = false;
};

bool is_id_start(std::uint32_t cp);
bool is_id_continue(std::uint32_t cp);
// Appends the UTF-8 form of `cp` (surrogates included, as 3-byte sequences).
using support::append_utf8;

}  // namespace varlo::js
