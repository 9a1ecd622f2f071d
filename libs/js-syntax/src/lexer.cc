/*
 * Turns JavaScript source into one current token, tok_, each time the parser asks. next() skips
 * blanks and comments, then scan() picks a reader by the first character. A slash, a `}` or a `>`
 * can mean different things by grammar, so scan() reads them as punctuation and the parser calls a
 * rescan method, before moving on, to read the same place again. Comments wait in pending_ until
 * flush_comments() hands them to the store. The first failure makes tok_ an Error token, and the
 * next methods then stay put.
 */
#include "varlo/js/lexer.h"

#include "byte_scan.h"
#include "varlo/support/hex_digit.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "varlo/support/unicode.h"

namespace varlo::js {

namespace {

enum : std::uint8_t { C_ID_START = 1, C_ID_PART = 2, C_DIGIT = 4, C_SPACE = 8 };

constexpr std::array<std::uint8_t, 128> make_ascii_table() {
  std::array<std::uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = C_ID_START | C_ID_PART;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = C_ID_START | C_ID_PART;
  for (int c = '0'; c <= '9'; ++c) t[c] = C_ID_PART | C_DIGIT;
  t['$'] = t['_'] = C_ID_START | C_ID_PART;
  t[' '] = t['\t'] = t['\v'] = t['\f'] = C_SPACE;
  return t;
}
// Has 128 entries, so a byte or code point must be tested to be below 128 before it is used as an
// index.
constexpr auto ASCII = make_ascii_table();

bool is_ascii_id_part(unsigned char c) {
  return c < 128 && (ASCII[c] & C_ID_PART);
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
// U+2028 and U+2029 are left out because they end a line: skip_trivia() tests for them first and
// sets nl_before. U+FEFF counts as a space, so a byte order mark is skipped wherever it stands
// between tokens.
bool is_unicode_space(std::uint32_t cp) {
  return cp == 0xA0 || cp == 0xFEFF || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

struct KwEntry {
  std::string_view word;
  Kw kw;
};
// Reserved words and contextual ones stand side by side; the lexer marks both and leaves it to the
// parser whether a word acts as a keyword. A word must start with a lowercase letter and have 2 to
// 11 characters, or keyword_of() will not find it.
constexpr KwEntry KEYWORDS[] = {
    {"break", Kw::Break},
    {"case", Kw::Case},
    {"catch", Kw::Catch},
    {"class", Kw::Class},
    {"const", Kw::Const},
    {"continue", Kw::Continue},
    {"debugger", Kw::Debugger},
    {"default", Kw::Default},
    {"delete", Kw::Delete},
    {"do", Kw::Do},
    {"else", Kw::Else},
    {"enum", Kw::Enum},
    {"export", Kw::Export},
    {"extends", Kw::Extends},
    {"false", Kw::False},
    {"finally", Kw::Finally},
    {"for", Kw::For},
    {"function", Kw::Function},
    {"if", Kw::If},
    {"import", Kw::Import},
    {"in", Kw::In},
    {"instanceof", Kw::InstanceOf},
    {"new", Kw::New},
    {"null", Kw::Null},
    {"return", Kw::Return},
    {"super", Kw::Super},
    {"switch", Kw::Switch},
    {"this", Kw::This},
    {"throw", Kw::Throw},
    {"true", Kw::True},
    {"try", Kw::Try},
    {"typeof", Kw::Typeof},
    {"var", Kw::Var},
    {"void", Kw::Void},
    {"while", Kw::While},
    {"with", Kw::With},
    {"implements", Kw::Implements},
    {"interface", Kw::Interface},
    {"let", Kw::Let},
    {"package", Kw::Package},
    {"private", Kw::Private},
    {"protected", Kw::Protected},
    {"public", Kw::Public},
    {"static", Kw::Static},
    {"yield", Kw::Yield},
    {"await", Kw::Await},
    {"as", Kw::As},
    {"async", Kw::Async},
    {"constructor", Kw::Constructor},
    {"from", Kw::From},
    {"get", Kw::Get},
    {"of", Kw::Of},
    {"set", Kw::Set},
    {"target", Kw::Target},
    {"meta", Kw::Meta},
    {"type", Kw::Type},
    {"declare", Kw::Declare},
    {"abstract", Kw::Abstract},
    {"readonly", Kw::Readonly},
    {"namespace", Kw::Namespace},
    {"module", Kw::Module},
    {"global", Kw::Global},
    {"keyof", Kw::KeyOf},
    {"unique", Kw::Unique},
    {"infer", Kw::Infer},
    {"is", Kw::Is},
    {"asserts", Kw::Asserts},
    {"any", Kw::Any},
    {"unknown", Kw::Unknown},
    {"number", Kw::Number},
    {"bigint", Kw::BigInt},
    {"boolean", Kw::Boolean},
    {"string", Kw::String},
    {"symbol", Kw::Symbol},
    {"never", Kw::Never},
    {"object", Kw::Object},
    {"undefined", Kw::Undefined},
    {"require", Kw::Require},
    {"satisfies", Kw::Satisfies},
    {"override", Kw::Override},
    {"accessor", Kw::Accessor},
    {"using", Kw::Using},
    {"out", Kw::Out},
    {"intrinsic", Kw::Intrinsic},
    {"assert", Kw::Assert},
    {"source", Kw::Source},
    {"defer", Kw::Defer},
    {"arguments", Kw::Arguments},
    {"eval", Kw::Eval},
};

// Keywords bucketed by (length, first letter) for a lookup of one or two comparisons.
struct KwIndex {
  // Offsets and counts are bytes, so KEYWORDS must stay at 255 entries or fewer, or the offsets
  // would wrap.
  std::uint8_t start[12][26];
  std::uint8_t count[12][26];
  KwEntry sorted[sizeof(KEYWORDS) / sizeof(KEYWORDS[0])];
};
// Walks the whole word list once per bucket and appends the matches, so each bucket is one
// contiguous run in `sorted`. The result is constexpr, so this repeated walk costs nothing at run
// time.
constexpr KwIndex make_kw_index() {
  KwIndex ix{};
  int n = 0;
  for (int len = 0; len < 12; ++len) {
    for (int c = 0; c < 26; ++c) {
      ix.start[len][c] = static_cast<std::uint8_t>(n);
      for (const KwEntry& e : KEYWORDS) {
        if (static_cast<int>(e.word.size()) == len && e.word[0] - 'a' == c) ix.sorted[n++] = e;
      }
      ix.count[len][c] = static_cast<std::uint8_t>(n - ix.start[len][c]);
    }
  }
  return ix;
}
constexpr KwIndex KW_INDEX = make_kw_index();

}  // namespace

Kw keyword_of(std::string_view w) {
  // The length test comes first, so w[0] is not read for an empty view. It also keeps w.size()
  // inside the 12 rows of the index, and the letter test keeps the column within 26.
  if (w.size() < 2 || w.size() > 11 || w[0] < 'a' || w[0] > 'z') return Kw::None;
  int c = w[0] - 'a';
  int s = KW_INDEX.start[w.size()][c];
  int n = KW_INDEX.count[w.size()][c];
  for (int i = s; i < s + n; ++i) {
    const char* k = KW_INDEX.sorted[i].word.data();
    // Starts at 1 because all words in the bucket share the first letter. Their lengths are equal
    // too, so reaching w.size() means a full match.
    std::size_t j = 1;
    while (j < w.size() && k[j] == w[j]) ++j;
    if (j == w.size()) return KW_INDEX.sorted[i].kw;
  }
  return Kw::None;
}

std::string_view keyword_text(Kw kw) {
  // A linear search, unlike keyword_of(). Kw::None is not in the list and gives an empty view.
  for (const KwEntry& e : KEYWORDS)
    if (e.kw == kw) return e.word;
  return {};
}

std::string_view token_text(Tok t) {
  static constexpr std::string_view TEXTS[] = {
#define TOKEN(Kind, description) description,
#define PUNCT(Kind, text, How) text,
#include "varlo/js/tokens.def"
  };
  // The enum value is the index, so the entries of tokens.def must stand in the same order as the
  // enumerators of Tok.
  return TEXTS[static_cast<int>(t)];
}

bool is_id_start(std::uint32_t cp) {
  if (cp < 128) return ASCII[cp] & C_ID_START;
  return support::unicode::is_id_start(cp);
}

bool is_id_continue(std::uint32_t cp) {
  if (cp < 128) return ASCII[cp] & C_ID_PART;
  // ZWNJ and ZWJ may stand inside an identifier but may not start one, so is_id_start() has no
  // such case.
  if (cp == 0x200C || cp == 0x200D) return true;
  return support::unicode::is_id_continue(cp);
}

Lexer::Lexer(std::string_view text, Pos base, Arena& arena, LexerOptions options)
    : text_(text),
      base_(base),
      arena_(arena),
      options_(options),
      width_(scan::resolve(options.scan_width)) {
  // A `#!` line counts only at the very start of the text; anywhere else scan() gets to see the
  // `#`. The stored text leaves out the `#!` and the line break.
  if (text_.size() >= 2 && text_[0] == '#' && text_[1] == '!') {
    std::uint32_t p = 2;
    while (p < text_.size()) {
      char c = text_[p];
      if (c == '\n' || c == '\r') break;
      // U+2028 is E2 80 A8 and U+2029 is E2 80 A9. Masking off the lowest bit of the third byte
      // matches both with one compare.
      if (static_cast<unsigned char>(c) == 0xE2 && p + 2 < text_.size() &&
          static_cast<unsigned char>(text_[p + 1]) == 0x80 &&
          (static_cast<unsigned char>(text_[p + 2]) & 0xFE) == 0xA8)
        break;
      ++p;
    }
    has_shebang_ = true;
    shebang_ = text_.substr(2, p - 2);
    // Stops at the line break and not after it, so the first next() sees the break and sets
    // nl_before.
    pos_ = p;
  }
}

// Goes back to a saved state so the parser can try another reading. Comments collected since then
// are cut off, as they will be read again and would otherwise appear twice. pending_ must not have
// been flushed in between, or the resize would grow it with empty entries. Putting back the saved
// token also replaces an Error token left by the failed attempt.
void Lexer::restore(const State& s) {
  pos_ = s.pos;
  prev_end_ = s.prev_end;
  pending_.resize(s.comments);
  pending_leading_from_ = s.comments;
  tok_ = s.token;
  seen_html_comment_ = s.seen_html_comment;
  has_prev_ = true;
}

// Callers must return right after this: scan() ends by setting tok_.end from pos_, which would
// overwrite the error span. Moving pos_ to the end of the text leaves nothing more to read.
void Lexer::fail(std::string message, std::uint32_t start, std::uint32_t end) {
  error_ = std::move(message);
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  // Callers may pass positions past the end, such as pos_ + 1 when the text stops in the middle of
  // an escape, so both ends are clamped.
  if (start > n) start = n;
  if (end > n) end = n;
  tok_.type = Tok::Error;
  tok_.start = start;
  tok_.end = end > start ? end : start;
  pos_ = static_cast<std::uint32_t>(text_.size());
}

// Bytes past the end read as 0, which is no continuation byte, so a sequence cut off by the end
// fails like any malformed one, with a length of 1. E2 80 A8 gives (2 << 12) | (0 << 6) | 0x28 =
// 0x2028. The failure value lies above the Unicode range, so it cannot be mistaken for a
// character.
std::uint32_t Lexer::decode_utf8(std::uint32_t at, int* len) const {
  auto b = [&](std::uint32_t i) -> unsigned {
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0u;
  };
  unsigned c = b(at);
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  if ((c & 0xE0) == 0xC0 && (b(at + 1) & 0xC0) == 0x80) {
    *len = 2;
    return ((c & 0x1F) << 6) | (b(at + 1) & 0x3F);
  }
  if ((c & 0xF0) == 0xE0 && (b(at + 1) & 0xC0) == 0x80 && (b(at + 2) & 0xC0) == 0x80) {
    *len = 3;
    return ((c & 0x0F) << 12) | ((b(at + 1) & 0x3F) << 6) | (b(at + 2) & 0x3F);
  }
  if ((c & 0xF8) == 0xF0 && (b(at + 1) & 0xC0) == 0x80 && (b(at + 2) & 0xC0) == 0x80 &&
      (b(at + 3) & 0xC0) == 0x80) {
    *len = 4;
    return ((c & 0x07) << 18) | ((b(at + 1) & 0x3F) << 12) | ((b(at + 2) & 0x3F) << 6) |
           (b(at + 3) & 0x3F);
  }
  *len = 1;
  return 0xFFFFFFFFu;  // not UTF-8
}

void Lexer::add_comment(CommentKind kind, std::uint32_t start, std::uint32_t end,
                        std::uint32_t text_start, std::uint32_t text_end, bool has_break) {
  // Callers have already moved pos_ and track line breaks themselves, so dropping comments does
  // not change the tokens.
  if (!options_.keep_comments) return;
  Comment c;
  c.kind = kind;
  c.span = Span{pos_of(start), pos_of(end)};
  c.text = text_.substr(text_start, text_end - text_start);
  c.has_line_break = has_break;
  bool trailing = has_prev_ && !tok_.nl_before;
  pending_.push_back(Pending{trailing, trailing ? pos_of(prev_end_) : 0, c});
}

bool Lexer::skip_block_comment(std::uint32_t start) {
  std::uint32_t p = start + 2;
  bool has_break = false;
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  while (true) {
    const void* hit = p < n ? std::memchr(text_.data() + p, '*', n - p) : nullptr;
    std::uint32_t stop =
        hit ? static_cast<std::uint32_t>(static_cast<const char*>(hit) - text_.data()) : n;
    for (std::uint32_t i = p; !has_break && i < stop; ++i) {
      i = scan::find_break_lead(text_.data(), i, stop, width_);
      if (i == stop) break;
      // E2 leads many characters besides the two line separators, so it counts as a break only
      // with the right next two bytes. After a miss the loop goes on from the following byte.
      if (text_[i] != static_cast<char>(0xE2) ||
          (i + 2 < n && static_cast<unsigned char>(text_[i + 1]) == 0x80 &&
           (static_cast<unsigned char>(text_[i + 2]) & 0xFE) == 0xA8))
        has_break = true;
    }
    if (!hit) {
      fail("Unterminated comment", start, n);
      return false;
    }
    if (stop + 1 < n && text_[stop + 1] == '/') {
      pos_ = stop + 2;
      // The comment is added before nl_before is updated. A comment that starts on the line of the
      // previous token is therefore trailing even if it spans lines, while one that follows it
      // leads the next token.
      add_comment(CommentKind::Block, start, pos_, start + 2, stop, has_break);
      if (has_break) tok_.nl_before = true;
      return true;
    }
    p = stop + 1;
  }
}

// Takes the text start separately because the opener may be `//`, `-->` or `<!--`, of two, three
// or four bytes.
void Lexer::skip_line_comment(std::uint32_t start, std::uint32_t text_start) {
  std::uint32_t p = text_start;
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  while (true) {
    p = scan::find_break_lead(text_.data(), p, n, width_);
    if (p == n || text_[p] != static_cast<char>(0xE2)) break;
    if (p + 2 < n && static_cast<unsigned char>(text_[p + 1]) == 0x80 &&
        (static_cast<unsigned char>(text_[p + 2]) & 0xFE) == 0xA8)
      break;
    // The E2 led some other character, such as the euro sign E2 82 AC, so the search goes on
    // behind it.
    ++p;
  }
  // The line break itself is left unread; skip_trivia() must meet it to set nl_before.
  pos_ = p;
  add_comment(CommentKind::Line, start, p, text_start, p, false);
}

// Moves pos_ to the first byte of the next token or to the end. It adds to nl_before but does not
// clear it, so the caller must do that first.
void Lexer::skip_trivia() {
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  bool line_start = pos_ == 0 || tok_.nl_before;
  while (pos_ < n) {
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == ' ' || c == '\t') {
      ++pos_;
      // Runs (indentation) are common; single blanks more so: look before reading wide.
      if (pos_ < n && scan::is_blank(static_cast<unsigned char>(text_[pos_])))
        pos_ = scan::skip_blanks(text_.data(), pos_ + 1, n, width_);
    } else if (c == '\v' || c == '\f') {
      ++pos_;
    } else if (c == '\n' || c == '\r') {
      ++pos_;
      tok_.nl_before = true;
      line_start = true;
    } else if (c == '/') {
      if (pos_ + 1 < n && text_[pos_ + 1] == '/') {
        skip_line_comment(pos_, pos_ + 2);
      } else if (pos_ + 1 < n && text_[pos_ + 1] == '*') {
        // On an unterminated comment tok_ is already an Error token, which next() and
        // next_jsx_tag() test for after this returns.
        if (!skip_block_comment(pos_)) return;
      } else {
        return;
      }
    } else if (c == '<' && options_.html_comments && text_.substr(pos_, 4) == "<!--") {
      seen_html_comment_ = true;
      skip_line_comment(pos_, pos_ + 4);
    } else if (c == '-' && options_.html_comments && line_start && text_.substr(pos_, 3) == "-->") {
      // `-->` opens a comment only while line_start holds, so `x-->0` after a token on the same
      // line still reads as `x--` and `>`.
      seen_html_comment_ = true;
      skip_line_comment(pos_, pos_ + 3);
    } else if (c >= 0x80) {
      int len;
      std::uint32_t cp = decode_utf8(pos_, &len);
      if (cp == 0x2028 || cp == 0x2029) {
        tok_.nl_before = true;
        line_start = true;
      } else if (!is_unicode_space(cp)) {
        // Leaves pos_ on the character, be it the start of an identifier, an unexpected character
        // or malformed UTF-8; scan() tells them apart.
        return;
      }
      pos_ += len;
    } else {
      return;
    }
  }
}

// Order matters here: prev_end_ and nl_before must be set for the new gap before skip_trivia()
// runs, since add_comment() reads both to tell trailing comments from leading ones.
void Lexer::next() {
  if (tok_.type == Tok::Error) return;
  prev_end_ = tok_.end;
  // An Eof token that ends at 0 means nothing has been read yet, so comments before the first
  // token count as leading.
  has_prev_ = has_prev_ || tok_.end > 0 || tok_.type != Tok::Eof;
  tok_.nl_before = false;
  std::size_t first_pending = pending_.size();
  skip_trivia();
  if (tok_.type == Tok::Error) return;  // an unterminated comment
  // pos_ now stands at the start of the next token, which becomes the key of the leading comments
  // found in this gap. Entries before first_pending got their keys in earlier calls and are left
  // alone.
  Pos key = pos_of(pos_);
  for (std::size_t i = first_pending; i < pending_.size(); ++i)
    if (!pending_[i].trailing) pending_[i].key = key;
  scan();
  has_prev_ = true;
}

// Reads the current token again by the normal rules, for use after a method that read it in
// another way. nl_before stays as it was, and no comment is collected twice, because the blanks
// before the token are not revisited.
void Lexer::rescan_current() {
  pos_ = tok_.start;
  scan();
}

void Lexer::scan() {
  // Clears what the previous token left behind. nl_before is not touched, since skip_trivia() has
  // just set it for this token.
  tok_.kw = Kw::None;
  tok_.escaped = false;
  tok_.legacy_octal = false;
  tok_.invalid_escape = false;
  tok_.template_tail = false;
  tok_.start = pos_;
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  if (pos_ >= n) {
    tok_.type = Tok::Eof;
    tok_.end = pos_;
    return;
  }
  unsigned char c = static_cast<unsigned char>(text_[pos_]);
  // Gives NUL past the end, which matches no operator character, so the lookahead below needs no
  // bounds checks.
  auto at = [&](std::uint32_t k) -> char { return pos_ + k < n ? text_[pos_ + k] : '\0'; };
  if (c < 128 && (ASCII[c] & C_ID_START)) {
    scan_name(pos_, false);
    return;
  }
  switch (c) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      scan_number(pos_);
      return;
    case '"':
    case '\'':
      scan_string(static_cast<char>(c));
      return;
    case '`':
      // Reads up to the first `${` or the closing backtick. The pieces after a `}` come from
      // rescan_template().
      scan_template_chunk(pos_ + 1);
      return;
    case '{':
      punct(Tok::LBrace, 1);
      break;
    case '}':
      punct(Tok::RBrace, 1);
      break;
    case '(':
      punct(Tok::LParen, 1);
      break;
    case ')':
      punct(Tok::RParen, 1);
      break;
    case '[':
      punct(Tok::LBracket, 1);
      break;
    case ']':
      punct(Tok::RBracket, 1);
      break;
    case ';':
      punct(Tok::Semi, 1);
      break;
    case ',':
      punct(Tok::Comma, 1);
      break;
    case ':':
      punct(Tok::Colon, 1);
      break;
    case '~':
      punct(Tok::Tilde, 1);
      break;
    case '@':
      punct(Tok::At, 1);
      break;
    case '.':
      if (is_digit(at(1))) {
        scan_number(pos_);
        return;
      }
      if (at(1) == '.' && at(2) == '.')
        punct(Tok::Ellipsis, 3);
      else
        punct(Tok::Dot, 1);
      break;
    case '?':
      if (at(1) == '?') {
        if (at(2) == '=')
          punct(Tok::QQEq, 3);
        else
          punct(Tok::QQ, 2);
      } else if (at(1) == '.' && !is_digit(at(2))) {
        // Not taken before a digit, so `a?.5:1` reads as a conditional with the number .5.
        punct(Tok::QDot, 2);
      } else {
        punct(Tok::Question, 1);
      }
      break;
    case '<':
      if (at(1) == '<') {
        if (at(2) == '=')
          punct(Tok::ShlEq, 3);
        else
          punct(Tok::Shl, 2);
      } else if (at(1) == '=') {
        punct(Tok::LtEq, 2);
      } else {
        punct(Tok::Lt, 1);
      }
      break;
    case '>':
      // A `>` is read alone even when more follow, so that the nested type arguments in `A<B<C>>`
      // close one at a time. Where an operator is wanted, the parser calls rescan_greater().
      punct(Tok::Gt, 1);
      break;
    case '=':
      if (at(1) == '=') {
        if (at(2) == '=')
          punct(Tok::EqEqEq, 3);
        else
          punct(Tok::EqEq, 2);
      } else if (at(1) == '>') {
        punct(Tok::Arrow, 2);
      } else {
        punct(Tok::Eq, 1);
      }
      break;
    case '!':
      if (at(1) == '=') {
        if (at(2) == '=')
          punct(Tok::NotEqEq, 3);
        else
          punct(Tok::NotEq, 2);
      } else {
        punct(Tok::Bang, 1);
      }
      break;
    case '+':
      if (at(1) == '+')
        punct(Tok::PlusPlus, 2);
      else if (at(1) == '=')
        punct(Tok::PlusEq, 2);
      else
        punct(Tok::Plus, 1);
      break;
    case '-':
      if (at(1) == '-')
        punct(Tok::MinusMinus, 2);
      else if (at(1) == '=')
        punct(Tok::MinusEq, 2);
      else
        punct(Tok::Minus, 1);
      break;
    case '*':
      if (at(1) == '*') {
        if (at(2) == '=')
          punct(Tok::StarStarEq, 3);
        else
          punct(Tok::StarStar, 2);
      } else if (at(1) == '=') {
        punct(Tok::StarEq, 2);
      } else {
        punct(Tok::Star, 1);
      }
      break;
    case '/':
      // A regular expression starts the same way, even one such as `/=x/`. The parser knows from
      // context when an operand is expected and calls rescan_regex(), which begins again at
      // tok_.start.
      if (at(1) == '=')
        punct(Tok::SlashEq, 2);
      else
        punct(Tok::Slash, 1);
      break;
    case '%':
      if (at(1) == '=')
        punct(Tok::PercentEq, 2);
      else
        punct(Tok::Percent, 1);
      break;
    case '&':
      if (at(1) == '&') {
        if (at(2) == '=')
          punct(Tok::AmpAmpEq, 3);
        else
          punct(Tok::AmpAmp, 2);
      } else if (at(1) == '=') {
        punct(Tok::AmpEq, 2);
      } else {
        punct(Tok::Amp, 1);
      }
      break;
    case '|':
      if (at(1) == '|') {
        if (at(2) == '=')
          punct(Tok::PipePipeEq, 3);
        else
          punct(Tok::PipePipe, 2);
      } else if (at(1) == '=') {
        punct(Tok::PipeEq, 2);
      } else {
        punct(Tok::Pipe, 1);
      }
      break;
    case '^':
      if (at(1) == '=')
        punct(Tok::CaretEq, 2);
      else
        punct(Tok::Caret, 1);
      break;
    case '#': {
      std::uint32_t save = pos_;
      ++pos_;
      int len;
      std::uint32_t cp = pos_ < n ? decode_utf8(pos_, &len) : 0;
      if (pos_ < n && (is_id_start(cp) || text_[pos_] == '\\')) {
        scan_name(pos_, true);
        // scan_name() began after the `#`, so the value holds the bare name; moving the start back
        // makes the span cover the `#` as well.
        tok_.start = save;
        return;
      }
      pos_ = save;
      punct(Tok::Hash, 1);
      break;
    }
    case '\\':
      scan_name(pos_, false);
      return;
    default: {
      if (c >= 0x80) {
        int len;
        std::uint32_t cp = decode_utf8(pos_, &len);
        if (cp != 0xFFFFFFFFu && is_id_start(cp)) {
          scan_name(pos_, false);
          return;
        }
        fail("Unexpected character '" + std::string(text_.substr(pos_, len)) + "'", pos_,
             pos_ + len);
        return;
      }
      std::string shown(1, static_cast<char>(c));
      if (c < 0x20 || c == 0x7F) {
        char b[8];
        // Control characters are shown in hex to keep the message readable: byte 0x01 appears as
        // \x01.
        std::snprintf(b, sizeof b, "\\x%02X", c);
        shown = b;
      }
      fail("Unexpected character '" + shown + "'", pos_, pos_ + 1);
      return;
    }
  }
  // Reached by the punctuation cases, where pos_ has moved past the operator. The other readers
  // set the end themselves and return.
  tok_.end = pos_;
}

// Needs exactly `digits` hex digits. On failure it leaves the output alone and pos_ at the
// offending character, which scan_name() and scan_string() use for the end of the error span.
bool Lexer::read_hex(int digits, std::uint32_t* out) {
  std::uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    if (pos_ >= text_.size()) return false;
    int h = support::hex_digit_value(text_[pos_]);
    if (h < 0) return false;
    v = v * 16 + static_cast<std::uint32_t>(h);
    ++pos_;
  }
  *out = v;
  return true;
}

bool Lexer::read_code_point_escape(std::uint32_t* out) {
  // pos_ is just after `\u`
  if (pos_ < text_.size() && text_[pos_] == '{') {
    ++pos_;
    std::uint32_t v = 0;
    int count = 0;
    while (pos_ < text_.size() && text_[pos_] != '}') {
      int h = support::hex_digit_value(text_[pos_]);
      if (h < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(h);
      // Testing after each digit also prevents overflow: the value is at most 0x10FFFF before the
      // next multiplication by 16, which fits easily in 32 bits. Leading zeros are thus allowed in
      // any number.
      if (v > 0x10FFFF) return false;
      ++pos_;
      ++count;
    }
    if (pos_ >= text_.size() || count == 0) return false;
    ++pos_;
    *out = v;
    return true;
  }
  return read_hex(4, out);
}

// A purely ASCII name is found in one sweep and stays a view of the source. A backslash or
// non-ASCII byte switches to the slow loop, which carries on from there and builds the decoded
// name in buf_. The caller has checked that `start` holds a character that may start a name, or a
// backslash.
void Lexer::scan_name(std::uint32_t start, bool private_name) {
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  std::uint32_t p = scan::skip_id_ascii(text_.data(), start, n, width_);
  bool slow = p < n && (static_cast<unsigned char>(text_[p]) >= 0x80 || text_[p] == '\\');
  if (!slow) {
    pos_ = p;
    tok_.value = text_.substr(start, p - start);
  } else {
    buf_.assign(text_.substr(start, p - start));
    pos_ = p;
    bool escaped = false;
    // If the sweep read nothing, the next character must be allowed to start a name; otherwise it
    // only has to be allowed inside one.
    bool first = p == start;
    while (pos_ < n) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '\\') {
        std::uint32_t esc = pos_;
        if (pos_ + 1 >= n || text_[pos_ + 1] != 'u') {
          fail("Invalid Unicode escape sequence", esc, pos_ + 1);
          return;
        }
        pos_ += 2;
        std::uint32_t cp;
        if (!read_code_point_escape(&cp) || !(first ? is_id_start(cp) : is_id_continue(cp))) {
          fail("Invalid Unicode escape sequence", esc, pos_);
          return;
        }
        append_utf8(buf_, cp);
        escaped = true;
      } else if (c < 0x80) {
        if (!is_ascii_id_part(c)) break;
        buf_.push_back(static_cast<char>(c));
        ++pos_;
      } else {
        int len;
        std::uint32_t cp = decode_utf8(pos_, &len);
        // A character that cannot continue the name ends it without an error and is left for the
        // next token.
        if (cp == 0xFFFFFFFFu || !(first ? is_id_start(cp) : is_id_continue(cp))) break;
        buf_.append(text_.substr(pos_, len));
        pos_ += len;
      }
      first = false;
    }
    if (escaped) {
      // buf_ is reused by later tokens, so a decoded name has to move to the arena. Without
      // escapes buf_ equals the source text, and a view is enough.
      tok_.value = arena_.copy(buf_);
      tok_.escaped = true;
    } else {
      tok_.value = text_.substr(start, pos_ - start);
    }
  }
  tok_.type = private_name ? Tok::PrivateName : Tok::Name;
  tok_.kw = private_name ? Kw::None : keyword_of(tok_.value);
  tok_.end = pos_;
}

// Handles prefixed, leading-zero and decimal forms in three branches, each of which leaves p
// behind the literal; the check for a bad following character is shared. pos_ moves only once the
// whole literal is accepted.
void Lexer::scan_number(std::uint32_t start) {
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  std::uint32_t p = start;
  auto ch = [&](std::uint32_t i) -> char { return i < n ? text_[i] : '\0'; };
  bool bigint = false;
  double value = 0;
  // Digits with separators; returns false on a misplaced separator.
  auto digits = [&](auto is_ok) -> bool {
    bool last_sep = true;  // a separator may not lead
    bool any = false;
    while (p < n) {
      char c = text_[p];
      if (c == '_') {
        if (last_sep) return false;
        last_sep = true;
      } else if (is_ok(c)) {
        last_sep = false;
        any = true;
      } else {
        break;
      }
      ++p;
    }
    // `1_` fails because a separator came last, and `1__0` fails inside the loop. A run with no
    // digits at all passes, since the fraction in `1.` may be empty; callers that need a digit
    // compare p with its old value.
    return !(any && last_sep) && !(ch(p) == '_');
  };
  char c0 = ch(p);
  char c1 = ch(p + 1);
  if (c0 == '0' && (c1 == 'x' || c1 == 'X' || c1 == 'o' || c1 == 'O' || c1 == 'b' || c1 == 'B')) {
    int radix = (c1 == 'x' || c1 == 'X') ? 16 : (c1 == 'o' || c1 == 'O') ? 8 : 2;
    p += 2;
    std::uint32_t digits_start = p;
    bool ok = digits([&](char c) {
      int h = support::hex_digit_value(c);
      return h >= 0 && h < radix;
    });
    // Tells `0x`, which has no digits, from `0x_1`, where the separator is in the wrong place.
    if (!ok || p == digits_start) {
      fail(ok ? "Expected a number after the radix prefix"
              : "Numeric separators are not allowed here",
           start, p + 1);
      return;
    }
    for (std::uint32_t i = digits_start; i < p; ++i) {
      if (text_[i] == '_') continue;
      // 0xFF gives 15, then 15 * 16 + 15 = 255.
      value = value * radix + support::hex_digit_value(text_[i]);
    }
    if (ch(p) == 'n') {
      bigint = true;
      ++p;
    }
  } else if (c0 == '0' && is_digit(c1)) {
    // Legacy octal (`017`) or leading-zero decimal (`089`): no separators, no fraction for octal.
    bool octal = true;
    while (is_digit(ch(p))) {
      // One 8 or 9 makes the whole literal decimal, so `017` is 15 but `089` is 89.
      if (ch(p) >= '8') octal = false;
      ++p;
    }
    // Set for both readings, so the parser can reject either one where leading zeros are not
    // allowed.
    tok_.legacy_octal = true;
    if (ch(p) == '_' || ch(p) == 'n') {
      fail(ch(p) == 'n' ? "A bigint literal cannot start with 0"
                        : "Numeric separators are not allowed here",
           start, p + 1);
      return;
    }
    if (octal) {
      // p stops before a dot here, so `017.toString()` reads as a member access on 15.
      for (std::uint32_t i = start; i < p; ++i) value = value * 8 + (text_[i] - '0');
    } else {
      if (ch(p) == '.') {
        ++p;
        while (is_digit(ch(p))) ++p;
      }
      if (ch(p) == 'e' || ch(p) == 'E') {
        std::uint32_t q = p + 1;
        if (ch(q) == '+' || ch(q) == '-') ++q;
        // The exponent is taken only if a digit follows. Otherwise the `e` stays unread and the
        // check after the literal rejects it.
        if (is_digit(ch(q))) {
          p = q;
          while (is_digit(ch(p))) ++p;
        }
      }
      std::from_chars(text_.data() + start, text_.data() + p, value);
    }
  } else {
    bool is_int = true;
    if (c0 == '0' && c1 == '_') {
      fail("Numeric separators are not allowed after a leading 0", start, start + 2);
      return;
    }
    if (c0 != '.') {
      if (!digits(is_digit)) {
        fail("Numeric separators are not allowed here", start, p + 1);
        return;
      }
    }
    if (ch(p) == '.') {
      is_int = false;
      ++p;
      // Checked apart from digits() so that the error points at the separator alone.
      if (ch(p) == '_') {
        fail("Numeric separators are not allowed here", p, p + 1);
        return;
      }
      if (!digits(is_digit)) {
        fail("Numeric separators are not allowed here", start, p + 1);
        return;
      }
    }
    if (ch(p) == 'e' || ch(p) == 'E') {
      is_int = false;
      ++p;
      if (ch(p) == '+' || ch(p) == '-') ++p;
      std::uint32_t ds = p;
      // The comparison with `ds` must come after digits() has moved p; it catches `1e` and `1e+`,
      // which have no exponent digits.
      if (ch(p) == '_' || !digits(is_digit) || p == ds) {
        fail("Invalid number: expected exponent digits", start, p + 1);
        return;
      }
    }
    if (is_int && ch(p) == 'n') {
      // p is not moved over the `n` yet, so that `raw` holds digits only. In `1.5n` is_int is
      // false and the `n` is rejected below as a following identifier.
      bigint = true;
    }
    std::string_view raw = text_.substr(start, p - start);
    if (raw.find('_') == std::string_view::npos) {
      std::from_chars(raw.data(), raw.data() + raw.size(), value);
    } else {
      // from_chars stops at an underscore and would read `1_000` as 1, so the separators are taken
      // out first.
      buf_.clear();
      for (char c : raw)
        if (c != '_') buf_.push_back(c);
      std::from_chars(buf_.data(), buf_.data() + buf_.size(), value);
    }
    if (bigint) ++p;
  }
  // An identifier start or digit may not follow a numeric literal.
  if (p < n) {
    int len;
    std::uint32_t cp = decode_utf8(p, &len);
    // Rejects `3in x`, and also `0b12`, where the binary digits end after the 1 and the 2 is left
    // over.
    if (text_[p] == '\\' || (cp != 0xFFFFFFFFu && is_id_start(cp)) || is_digit(text_[p])) {
      fail("An identifier or keyword cannot immediately follow a numeric literal", p, p + len);
      return;
    }
  }
  pos_ = p;
  tok_.type = bigint ? Tok::BigInt : Tok::Num;
  tok_.number = value;
  // The value keeps the source spelling, with separators and the `n` suffix. The digits of a large
  // BigInt must be taken from here, since a double cannot hold them exactly.
  tok_.value = text_.substr(start, p - start);
  tok_.end = p;
}

// Appends what the escape stands for to `buf` and moves pos_ past it. On false, pos_ may stand in
// the middle of the escape: scan_string() turns that into an error, while a template goes on.
// `octal` is set but not cleared, so one flag can gather over a whole string.
bool Lexer::scan_escape(std::string& buf, bool in_template, bool* octal) {
  // pos_ is at the backslash
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  ++pos_;
  if (pos_ >= n) return false;
  char c = text_[pos_];
  switch (c) {
    case 'n':
      buf.push_back('\n');
      ++pos_;
      return true;
    case 't':
      buf.push_back('\t');
      ++pos_;
      return true;
    case 'r':
      buf.push_back('\r');
      ++pos_;
      return true;
    case 'b':
      buf.push_back('\b');
      ++pos_;
      return true;
    case 'f':
      buf.push_back('\f');
      ++pos_;
      return true;
    case 'v':
      buf.push_back('\v');
      ++pos_;
      return true;
    case '\r':
      ++pos_;
      // A backslash before a line break continues the string and adds nothing; CR LF counts as one
      // break.
      if (pos_ < n && text_[pos_] == '\n') ++pos_;
      return true;
    case '\n':
      ++pos_;
      return true;
    case 'x': {
      ++pos_;
      std::uint32_t v;
      if (!read_hex(2, &v)) return false;
      // The two digits name a code point, not a byte, so `\xE9` is appended as the UTF-8 bytes C3
      // A9.
      append_utf8(buf, v);
      return true;
    }
    case 'u': {
      ++pos_;
      std::uint32_t v;
      if (!read_code_point_escape(&v)) return false;
      // A surrogate pair written as two escapes becomes one code point.
      if (v >= 0xD800 && v <= 0xDBFF && pos_ + 5 < n && text_[pos_] == '\\' &&
          text_[pos_ + 1] == 'u') {
        std::uint32_t save = pos_;
        pos_ += 2;
        std::uint32_t lo;
        if (read_code_point_escape(&lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
          v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
        } else {
          // The second escape is no low surrogate or is malformed, so it is put back, and the
          // caller's loop reads it or reports it by itself.
          pos_ = save;
        }
      }
      append_utf8(buf, v);
      return true;
    }
    default:
      break;
  }
  if (c >= '0' && c <= '9') {
    // `\0` with no digit after it is the NUL character and no octal escape, so it is allowed in
    // templates too.
    if (c == '0' && !(pos_ + 1 < n && is_digit(text_[pos_ + 1]))) {
      buf.push_back('\0');
      ++pos_;
      return true;
    }
    if (in_template) return false;
    *octal = true;
    // `\8` and `\9` stand for the digit itself but still set the octal flag.
    if (c >= '8') {
      buf.push_back(c);
      ++pos_;
      return true;
    }
    // Legacy octal: up to three digits, value at most 0377.
    std::uint32_t v = static_cast<std::uint32_t>(c - '0');
    ++pos_;
    // After a first digit of 0 to 3 two more may follow, after 4 to 7 only one. So `\377` is 255,
    // while `\400` is `\40`, which is 32, followed by the character 0.
    int max = c <= '3' ? 2 : 1;
    for (int i = 0; i < max && pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '7'; ++i) {
      v = v * 8 + static_cast<std::uint32_t>(text_[pos_] - '0');
      ++pos_;
    }
    append_utf8(buf, v);
    return true;
  }
  // Any other character stands for itself (including U+2028/U+2029 line continuations).
  int len;
  std::uint32_t cp = decode_utf8(pos_, &len);
  if (cp == 0x2028 || cp == 0x2029) {
    pos_ += len;
    return true;
  }
  buf.append(text_.substr(pos_, len));
  pos_ += len;
  return true;
}

// A string without escapes is found in one pass and stays a view of the source. The first
// backslash switches to a second loop, which copies what was read so far into buf_ and goes on
// from there. LF and CR end the string as an error, but U+2028 and U+2029 are allowed inside it.
void Lexer::scan_string(char quote) {
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  std::uint32_t start = pos_;
  std::uint32_t p = pos_ + 1;
  while (p < n) {
    char c = text_[p];
    if (c == quote || c == '\\' || c == '\n' || c == '\r') break;
    ++p;
  }
  if (p < n && text_[p] == quote) {
    tok_.value = text_.substr(start + 1, p - start - 1);
    pos_ = p + 1;
  } else {
    buf_.assign(text_.substr(start + 1, p - start - 1));
    pos_ = p;
    bool octal = false;
    while (true) {
      if (pos_ >= n || text_[pos_] == '\n' || text_[pos_] == '\r') {
        fail("Unterminated string literal", start, pos_);
        return;
      }
      char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        break;
      }
      if (c == '\\') {
        std::uint32_t esc = pos_;
        if (!scan_escape(buf_, false, &octal)) {
          fail("Invalid escape sequence", esc, pos_ + 1);
          return;
        }
      } else {
        buf_.push_back(c);
        ++pos_;
      }
    }
    tok_.legacy_octal = octal;
    // Later tokens overwrite buf_, so the decoded text moves to the arena.
    tok_.value = arena_.copy(buf_);
  }
  tok_.type = Tok::Str;
  tok_.end = pos_;
}

void Lexer::scan_template_chunk(std::uint32_t from) {
  // `from` is just after "`" or "}".
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  // The token begins at the delimiter, the backtick or the `}` just before `from`.
  std::uint32_t start = from - 1;
  pos_ = from;
  buf_.clear();
  bool simple = true;
  bool invalid = false;
  std::uint32_t raw_end;
  while (true) {
    if (pos_ >= n) {
      fail("Unterminated template literal", start, n);
      return;
    }
    char c = text_[pos_];
    if (c == '`') {
      raw_end = pos_;
      ++pos_;
      tok_.template_tail = true;
      break;
    }
    if (c == '$' && pos_ + 1 < n && text_[pos_ + 1] == '{') {
      // The raw text stops before the `${`, but the token's end lies behind it, so the next token
      // is the first one of the expression.
      raw_end = pos_;
      pos_ += 2;
      break;
    }
    if (c == '\\') {
      simple = false;
      std::uint32_t save_len = static_cast<std::uint32_t>(buf_.size());
      bool octal = false;
      std::uint32_t esc = pos_;
      if (!scan_escape(buf_, true, &octal)) {
        // A bad escape is only flagged, because a tagged template may contain one; the parser has
        // to reject it in an untagged one. Anything the escape had appended is cut off again.
        invalid = true;
        buf_.resize(save_len);
        // Skip the bad escape's character so scanning resumes after it.
        pos_ = esc + 2 > n ? n : esc + 2;
      }
    } else if (c == '\r') {
      simple = false;
      // The value gets LF for both CR and CR LF, so it differs from the source and can no longer
      // be a view of it.
      buf_.push_back('\n');
      ++pos_;
      if (pos_ < n && text_[pos_] == '\n') ++pos_;
    } else {
      buf_.push_back(c);
      ++pos_;
    }
  }
  tok_.type = Tok::Template;
  tok_.start = start;
  tok_.end = pos_;
  tok_.aux = text_.substr(from, raw_end - from);
  tok_.invalid_escape = invalid;
  // aux holds the text as written and value the decoded text; they are the same view when there
  // was no escape or CR.
  tok_.value = simple ? tok_.aux : arena_.copy(buf_);
}

// To be called when the current token is the `}` that closes a substitution. It reads that place
// again as the next piece of the template, up to another `${` or the closing backtick. scan() is
// not involved, so the flags it would clear are cleared here.
void Lexer::rescan_template() {
  pos_ = tok_.start + 1;
  tok_.kw = Kw::None;
  tok_.invalid_escape = false;
  tok_.template_tail = false;
  scan_template_chunk(pos_);
}

// The current token must be the `/` or `/=` that opens the expression. Only the extent of the
// pattern and the flags are checked here, not the syntax of the pattern.
void Lexer::rescan_regex() {
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  std::uint32_t start = tok_.start;
  std::uint32_t p = start + 1;
  bool in_class = false;
  while (true) {
    if (p >= n) {
      fail("Unterminated regular expression literal", start, n);
      return;
    }
    char c = text_[p];
    if (c == '\n' || c == '\r') {
      fail("Unterminated regular expression literal", start, p);
      return;
    }
    if (static_cast<unsigned char>(c) == 0xE2) {
      int len;
      std::uint32_t cp = decode_utf8(p, &len);
      if (cp == 0x2028 || cp == 0x2029) {
        fail("Unterminated regular expression literal", start, p);
        return;
      }
    }
    if (c == '\\') {
      // The backslash takes the next character with it, so `\/` does not end the pattern and `\[`
      // does not open a class.
      ++p;
      if (p < n && (text_[p] == '\n' || text_[p] == '\r')) {
        fail("Unterminated regular expression literal", start, p);
        return;
      }
      ++p;
      continue;
    }
    // A slash inside a class is an ordinary character: `/[/]/` ends at its third slash.
    if (c == '[')
      in_class = true;
    else if (c == ']')
      in_class = false;
    else if (c == '/' && !in_class)
      break;
    ++p;
  }
  std::uint32_t body_end = p;
  ++p;
  std::uint32_t flags_start = p;
  unsigned seen = 0;
  while (p < n) {
    int len;
    std::uint32_t cp = decode_utf8(p, &len);
    if (text_[p] == '\\') {
      fail("Invalid regular expression flags", p, p + 1);
      return;
    }
    if (cp == 0xFFFFFFFFu || !is_id_continue(cp)) break;
    const char* flags = "dgimsuyv";
    const char* f = cp < 128 ? std::strchr(flags, static_cast<int>(cp)) : nullptr;
    // strchr() also matches the terminating NUL of the list, hence the separate test for 0.
    if (f == nullptr || cp == 0) {
      fail("Invalid regular expression flag '" + std::string(text_.substr(p, len)) + "'", p,
           p + len);
      return;
    }
    // Each flag's bit is its index in the list above. The test after the loop relies on `u` being
    // at 5 and `v` at 7, so changing the list means changing those shifts.
    unsigned bit = 1u << (f - flags);
    if (seen & bit) {
      fail("Duplicate regular expression flag '" + std::string(1, static_cast<char>(cp)) + "'", p,
           p + 1);
      return;
    }
    seen |= bit;
    p += len;
  }
  if ((seen & (1u << 5)) && (seen & (1u << 7))) {
    fail("The 'u' and 'v' regular expression flags cannot be used together", flags_start, p);
    return;
  }
  pos_ = p;
  tok_.type = Tok::Regex;
  // The value is the pattern without its slashes; aux holds the flags and may be empty.
  tok_.value = text_.substr(start + 1, body_end - start - 1);
  tok_.aux = text_.substr(flags_start, p - flags_start);
  tok_.end = p;
}

// Joins a lone `>` with what directly follows it into the longest operator. For `>>>=` p starts
// one past the first `>` and moves on by 3, so the token covers four characters. With nothing to
// join, the token stays as it is.
void Lexer::rescan_greater() {
  if (tok_.type != Tok::Gt) return;
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  std::uint32_t p = tok_.start + 1;
  auto ch = [&](std::uint32_t i) -> char { return i < n ? text_[i] : '\0'; };
  if (ch(p) == '=') {
    tok_.type = Tok::GtEq;
    p += 1;
  } else if (ch(p) == '>') {
    if (ch(p + 1) == '>') {
      if (ch(p + 2) == '=') {
        tok_.type = Tok::UShrEq;
        p += 3;
      } else {
        tok_.type = Tok::UShr;
        p += 2;
      }
    } else if (ch(p + 1) == '=') {
      tok_.type = Tok::ShrEq;
      p += 2;
    } else {
      tok_.type = Tok::Shr;
      p += 1;
    }
  }
  pos_ = p;
  tok_.end = p;
}

// The reverse of joining: keeps just the first `<` or `>` of a longer operator and moves pos_
// behind it, so next() reads the rest as a new token. This lets `f<<T>(x: T) => void>` open two
// type argument lists. Other tokens are left alone.
void Lexer::split_first_char() {
  switch (tok_.type) {
    case Tok::Shl:
    case Tok::LtEq:
    case Tok::ShlEq:
      tok_.type = Tok::Lt;
      break;
    case Tok::GtEq:
    case Tok::Shr:
    case Tok::ShrEq:
    case Tok::UShr:
    case Tok::UShrEq:
      tok_.type = Tok::Gt;
      break;
    default:
      return;
  }
  pos_ = tok_.start + 1;
  tok_.end = pos_;
}

// Reads JSX content from the end of the current token. Trivia is not skipped, because blanks, line
// breaks and things that look like comments are text here. Gives `<`, `{`, Eof, or the whole run
// of text up to one of these.
void Lexer::next_jsx_child() {
  if (tok_.type == Tok::Error) return;
  prev_end_ = tok_.end;
  pos_ = tok_.end;
  tok_.nl_before = false;
  tok_.kw = Kw::None;
  tok_.escaped = false;
  tok_.start = pos_;
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  if (pos_ >= n) {
    tok_.type = Tok::Eof;
    tok_.end = pos_;
    return;
  }
  char c = text_[pos_];
  if (c == '<') {
    punct(Tok::Lt, 1);
    tok_.end = pos_;
    return;
  }
  if (c == '{') {
    punct(Tok::LBrace, 1);
    tok_.end = pos_;
    return;
  }
  std::uint32_t p = pos_;
  while (p < n && text_[p] != '<' && text_[p] != '{') {
    // A bare `>` or `}` is not allowed in JSX text, and the message suggests ways to write it.
    if (text_[p] == '>' || text_[p] == '}') {
      fail(std::string("Unexpected token. Did you mean `{'") + text_[p] + "'}` or `" +
               (text_[p] == '>' ? "&gt;" : "&rbrace;") + "`?",
           p, p + 1);
      return;
    }
    ++p;
  }
  tok_.type = Tok::JSXText;
  // The text is kept as written, so an entity such as `&amp;` is still undecoded.
  tok_.value = text_.substr(pos_, p - pos_);
  pos_ = p;
  tok_.end = p;
}

// Works like next(), but for the inside of a JSX tag, where strings have no escapes and names may
// contain hyphens.
void Lexer::next_jsx_tag() {
  if (tok_.type == Tok::Error) return;
  prev_end_ = tok_.end;
  tok_.nl_before = false;
  std::size_t first_pending = pending_.size();
  skip_trivia();
  if (tok_.type == Tok::Error) return;
  for (std::size_t i = first_pending; i < pending_.size(); ++i)
    if (!pending_[i].trailing) pending_[i].key = pos_of(pos_);
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  if (pos_ < n && (text_[pos_] == '"' || text_[pos_] == '\'')) {
    char q = text_[pos_];
    std::uint32_t start = pos_;
    std::uint32_t p = pos_ + 1;
    while (p < n && text_[p] != q) ++p;
    if (p >= n) {
      fail("Unterminated string literal", start, n);
      return;
    }
    tok_.type = Tok::Str;
    tok_.kw = Kw::None;
    tok_.escaped = false;
    tok_.legacy_octal = false;
    tok_.start = start;
    tok_.value = text_.substr(start + 1, p - start - 1);
    pos_ = p + 1;
    tok_.end = pos_;
    return;
  }
  scan();
  if (tok_.type == Tok::Name) rescan_jsx_name();
}

// Extends a name over the hyphens that follow: for `data-id` scan() stopped after `data`, and this
// goes on to the end of `id`. It does nothing unless a hyphen directly follows, so a plain name
// keeps its keyword. An escaped name is left alone, since its value is no longer a view of the
// source that could be widened.
void Lexer::rescan_jsx_name() {
  const std::uint32_t n = static_cast<std::uint32_t>(text_.size());
  std::uint32_t p = tok_.end;
  if (p >= n || text_[p] != '-' || tok_.escaped) return;
  while (p < n) {
    unsigned char c = static_cast<unsigned char>(text_[p]);
    if (c == '-' || is_ascii_id_part(c)) {
      ++p;
      continue;
    }
    if (c >= 0x80) {
      int len;
      std::uint32_t cp = decode_utf8(p, &len);
      if (cp != 0xFFFFFFFFu && is_id_continue(cp)) {
        p += len;
        continue;
      }
    }
    break;
  }
  tok_.value = text_.substr(tok_.start, p - tok_.start);
  // The longer name is no keyword even if its first part was one, as in `for-x`.
  tok_.kw = Kw::None;
  tok_.end = p;
  pos_ = p;
}

// Hands the comments over in source order, trailing ones keyed by the end of the token before and
// leading ones by the start of the token after. Call it only when no earlier saved state will be
// restored, since restore() counts on the entries still being in pending_.
void Lexer::flush_comments(CommentStore& store) {
  for (const Pending& p : pending_) {
    if (p.trailing)
      store.add_trailing(p.key, p.comment);
    else
      store.add_leading(p.key, p.comment);
  }
  pending_.clear();
}

}  // namespace varlo::js
