// Output, comments and statements of the code generator.
#include "varlo/js/printer.h"

#include <algorithm>

#include "printer_impl.h"
#include "varlo/js/display_width.h"

namespace varlo::js {

namespace detail {

// Turns the statements, comments and module declarations of a syntax tree into text and position
// mappings. Tokens go through `push` and raw text through `text`; both append to one buffer after
// settling what is owed: a pending line break or the indentation, and for tokens also the blank
// after a block comment or between tokens that would fuse. `mark` records the current line and
// column, so it must come right before the token it maps. Comments are taken from a sorted copy of
// the store as printing passes their positions. `run` drives this and returns the output or the
// first failure.
bool is_ident_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '\\' || c >= 0x80;
}

namespace {

// Whether writing `next` right after `prev` would fuse two tokens into one.
bool tokens_fuse(unsigned char prev, unsigned char next) {
  if (is_ident_char(prev) && is_ident_char(next)) return true;
  switch (prev) {
    case '+':
      return next == '+';
    case '-':
      // `--` followed by `>` would give `-->`, which scripts read as a comment when it starts a
      // line.
      return next == '-' || next == '>';
    case '/':
      // A regular expression after a division, `a / /re/`, would otherwise start a line comment.
      return next == '/' || next == '*';
    // Two `<` or two `>` written as separate tokens (type lists: `A<<T>() => T>`,
    // `A<B<C>>`) are kept apart, so no reader takes them for a shift operator.
    case '<':
      // The `!` matters for `a < !--b`, which without the blank would contain `<!--`, a comment
      // opener in scripts.
      return next == '!' || next == '<';
    case '>':
      return next == '>';
    default:
      return false;
  }
}

// The offset of the next token of `t` at or after `i`, past blanks, comments and any of the
// characters in `skip` (`t.size()` at the end).
std::size_t next_token(std::string_view t, std::size_t i, std::string_view skip = {}) {
  // `skip` lets a caller step over punctuation it expects before a word. From the end of `a` in
  // `import { a } from "m"`, skipping `},` passes the brace and stops at `from`.
  while (i < t.size()) {
    const char c = t[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || skip.find(c) != std::string_view::npos) {
      ++i;
    } else if (t.compare(i, 2, "//") == 0) {
      // A line comment without a line break after it gives npos. That ends the loop, and the `min`
      // at the end turns it into `t.size()`; an unclosed block comment goes the same way.
      i = t.find('\n', i);
    } else if (t.compare(i, 2, "/*") == 0) {
      const std::size_t close = t.find("*/", i + 2);
      i = close == std::string_view::npos ? close : close + 2;
    } else {
      break;
    }
  }
  return std::min(i, t.size());
}

// Counts one unit for each byte that begins a UTF-8 sequence and two for a four-byte sequence,
// which UTF-16 writes as a surrogate pair. Continuation bytes add nothing: `é` (C3 A9) counts 1,
// and a character starting with F0 counts 2.
std::uint32_t utf16_units(std::string_view s) {
  std::uint32_t n = 0;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

}  // namespace

// Writes one token. What is owed is settled in a fixed order: the line break first, as it makes
// the blank after a comment needless, then that blank, then indentation or the blank between
// fusing tokens. The token must not contain a line break, because only the column is advanced. An
// empty string returns early and leaves everything owed as it was.
void Printer::push(std::string_view s) {
  if (s.empty()) return;
  if (pending_newline_) {
    pending_newline_ = false;
    space_after_comment_ = false;
    // At the start of a line the break has already been written, and a second one would leave an
    // empty line.
    if (!line_start_) newline();
  }
  if (space_after_comment_) {
    space_after_comment_ = false;
    const char c = s.front();
    if (!line_start_ && c != ')' && c != ']' && c != '}' && c != ',' && c != ';' &&
        out_.back() != ' ') {
      out_.push_back(' ');
      ++column_;
    }
  }
  if (line_start_) {
    line_start_ = false;
    const std::uint32_t n = indent_columns();
    out_.append(n, ' ');
    column_ += n;
  } else if (!out_.empty() && tokens_fuse(static_cast<unsigned char>(out_.back()),
                                          static_cast<unsigned char>(s.front()))) {
    out_.push_back(' ');
    ++column_;
  }
  out_.append(s);
  column_ += utf16_units(s);
}

// `word` and `punct` do the same. Blanks between tokens come from explicit `space()` calls or from
// the fusing check in `push`, not from the choice between these two.
void Printer::word(std::string_view s) {
  push(s);
}
void Printer::punct(std::string_view s) {
  push(s);
}

// Unlike `push`, this adds no blank after a comment and none between fusing characters. Only the
// first line is indented; later lines keep the whitespace they came with, since added blanks would
// change the value of a template literal.
void Printer::text(std::string_view s) {
  // Raw text (template parts, JSX text, comments): written as is, counting its line breaks the
  // way ECMAScript does.
  if (s.empty()) return;
  if (pending_newline_) {
    pending_newline_ = false;
    if (!line_start_) newline();
  }
  if (line_start_) {
    line_start_ = false;
    const std::uint32_t n = indent_columns();
    out_.append(n, ' ');
    column_ += n;
  }
  std::size_t seg = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    std::size_t len = 0;
    if (c == '\n') {
      len = 1;
    } else if (c == '\r') {
      // `\r\n` is one break, so `a\r\nb` raises the line by one and leaves the column at 1.
      len = (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    } else if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
               (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      // E2 80 A8 and E2 80 A9 are U+2028 and U+2029, which ECMAScript counts as line terminators.
      len = 3;
    }
    if (len == 0) continue;
    // The piece is appended together with its break. For a break of two bytes at index 4, `i`
    // becomes 5, `seg` becomes 6, and the loop's own step moves `i` to 6 as well.
    out_.append(s.substr(seg, i + len - seg));
    ++line_;
    column_ = 0;
    i += len - 1;
    seg = i + 1;
  }
  // The column now counts only what follows the last break. `line_start_` stays false even if the
  // text ended in a break, so the next token is not indented.
  const std::string_view rest = s.substr(seg);
  out_.append(rest);
  column_ += utf16_units(rest);
}

// Blanks at the end of the line are removed first, so a `space()` written before a break leaves no
// trace; blanks that ended a line comment go too. Indentation is not written here but by the next
// token, which keeps empty lines empty.
void Printer::newline() {
  pending_newline_ = false;
  while (!line_start_ && !out_.empty() && out_.back() == ' ') {
    out_.pop_back();
    --column_;
  }
  out_.push_back('\n');
  ++line_;
  column_ = 0;
  line_start_ = true;
}

// Settles a pending break and the blank after a comment before recording, or the mapping would
// point in front of them. It does not foresee the blank `push` puts between fusing tokens, so that
// blank has to be written before the call. Without a position, or with mappings off, nothing is
// settled and `push` does it later.
void Printer::mark(Pos pos) {
  if (pos == NO_POSITION || !options_.record_mappings) return;
  if (pending_newline_) {
    pending_newline_ = false;
    space_after_comment_ = false;
    if (!line_start_) newline();
  }
  if (space_after_comment_) {
    // A node starts here, so the blank after the comment goes before it.
    space_after_comment_ = false;
    if (!line_start_ && !out_.empty() && out_.back() != ' ') {
      out_.push_back(' ');
      ++column_;
    }
  }
  std::uint32_t column = column_;
  // The indentation is not in the buffer yet, but the next token will write it. With 8 columns of
  // indentation the mapping gets column 8, not 0.
  if (line_start_) column += indent_columns();
  mappings_.push_back(MappingPoint{pos, line_, column});
}

// Looks for the word in the input from `after` on and, if it is the next token there, maps the
// printed word to it. The word is printed in either case. The result is the position just past the
// word in the input, from which a following word can be searched, or NO_POSITION when it was not
// found.
Pos Printer::keyword(std::string_view kw, Pos after, std::string_view skip) {
  Pos found = NO_POSITION;
  const SourceFile* file = after == NO_POSITION ? nullptr : registry_.find(after);
  if (file != nullptr && file->contains(after)) {
    const std::string_view t = file->text();
    const std::size_t i = next_token(t, file->offset_of(after), skip);
    // The character after the match is checked so that `as` does not match the start of `async`.
    if (i < t.size() && t.compare(i, kw.size(), kw) == 0 &&
        (i + kw.size() == t.size() ||
         !is_ident_char(static_cast<unsigned char>(t[i + kw.size()])))) {
      found = file->pos_at(static_cast<std::uint32_t>(i));
      mark(found);
    }
  }
  word(kw);
  return found == NO_POSITION ? NO_POSITION : found + static_cast<Pos>(kw.size());
}

// Reads the words that open a declaration in the input, with their positions, before they are
// printed. For `export default class`, `head_word` can then map each printed word to its own place
// and not only the declaration to its start. Reading stops at the first token that is not a word,
// at an overlong word or when `head` is full.
HeadWords Printer::head_words(Pos from) const {
  HeadWords head;
  const SourceFile* file = from == NO_POSITION ? nullptr : registry_.find(from);
  // Code a macro returned maps nowhere: its node keeps the mark of the call it replaced.
  if (file == nullptr || !file->contains(from) || file->is_macro_expansion()) return head;
  const std::string_view t = file->text();
  std::size_t i = next_token(t, file->offset_of(from));
  while (i < t.size() && !head.full()) {
    const char c = t[i];
    // `is_ident_char` accepts digits, so a number has to be turned away separately.
    if (!is_ident_char(static_cast<unsigned char>(c)) || (c >= '0' && c <= '9')) break;
    // Words longer than any the printer writes end the scan, so a long name costs nothing.
    std::size_t end = i;
    while (end < t.size() && end - i <= HeadWords::MAX_WORD &&
           is_ident_char(static_cast<unsigned char>(t[end]))) {
      ++end;
    }
    if (end - i > HeadWords::MAX_WORD) break;
    head.add(t.substr(i, end - i), file->pos_at(static_cast<std::uint32_t>(i)));
    i = next_token(t, end);
  }
  return head;
}

// Prints a word and maps it to the place `head` recorded for it. When the input did not have the
// word, `mark` records nothing and an earlier mapping of the node stays in force.
Pos Printer::head_word(std::string_view w, HeadWords& head) {
  const Pos found = head.take(w);
  // The blank that keeps two words apart goes before the mark.
  if (!line_start_ && !pending_newline_ && !out_.empty() &&
      tokens_fuse(static_cast<unsigned char>(out_.back()), static_cast<unsigned char>(w.front()))) {
    space();
  }
  const std::size_t before = mappings_.size();
  mark(found);
  // `statement` has often just marked the node at this same output position. The word's own
  // position then replaces that mapping instead of adding a second one for the same spot, which
  // keeps one mapping per generated position here.
  if (mappings_.size() == before + 1 && before > 0) {
    const MappingPoint& prev = mappings_[before - 1];
    const MappingPoint& now = mappings_[before];
    if (prev.generated_line == now.generated_line &&
        prev.generated_column == now.generated_column) {
      mappings_[before - 1].source_pos = found;
      mappings_.pop_back();
    }
  }
  word(w);
  return found == NO_POSITION ? NO_POSITION : found + static_cast<Pos>(w.size());
}

// Printing goes on after a failure; only the first message is kept, and `run` drops the output at
// the end. Code after a call to this must therefore still cope with the broken tree.
void Printer::fail(std::string message) {
  if (!failed_) error_ = std::move(message);
  failed_ = true;
}

// This only records the missing child. It does not stop the caller, which has to test the pointer
// itself before using it. `owner` must not be null, since its kind goes into the message.
void Printer::need(const Node* n, std::string_view what, const Node* owner) {
  if (n != nullptr) return;
  fail("cannot print " + std::string(node_kind_name(owner->kind)) + ": its " + std::string(what) +
       " is missing");
}

// ---------------------------------------------------------------------------------------------
// Comments

PendingComments::PendingComments(const CommentStore& store) {
  // Leading and trailing comments are copied into one list with a taken mark for each, so printing
  // consumes the copy and leaves the store as it was.
  struct Item {
    Pos key;
    std::uint8_t side;
    Comment comment;
  };
  std::vector<Item> items;
  items.reserve(store.leading_count() + store.trailing_count());
  store.for_each([&](Pos key, bool trailing, const Comment& c) {
    items.push_back({key, trailing ? TRAILING : LEADING, c});
  });
  // Lookups by position need the order by key. Comments with the same key are put in the order
  // they had in the source.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.key != b.key ? a.key < b.key : a.comment.span.start < b.comment.span.start;
  });
  // `keys_` and `entries_` run in parallel: index `i` in one belongs to index `i` in the other.
  // Searches need only the positions.
  keys_.reserve(items.size());
  entries_.reserve(items.size());
  for (const Item& it : items) {
    keys_.push_back(it.key);
    entries_.push_back({it.comment, it.side, false});
  }
}

// Gives the index of the first key at or after `from`, or `keys_.size()` when there is none. It
// starts from the last result, because printing mostly moves forward. With keys 5, 9, 9, 20, a
// hint of 3 and `from` 9, the key before the hint is 9, so the search goes back over the first
// three and gives 1.
std::size_t PendingComments::lower(Pos from) {
  std::size_t i = hint_;
  if (i > keys_.size()) i = keys_.size();
  if (i > 0 && keys_[i - 1] >= from) {
    i = static_cast<std::size_t>(std::lower_bound(keys_.begin(), keys_.begin() + i, from) -
                                 keys_.begin());
  } else {
    // Forward: a few steps, then a search.
    std::size_t steps = 0;
    while (i < keys_.size() && keys_[i] < from && steps < 8) ++i, ++steps;
    // After 8 steps the target may be far away, and a binary search over the rest is cheaper than
    // walking on.
    if (i < keys_.size() && keys_[i] < from) {
      i = static_cast<std::size_t>(std::lower_bound(keys_.begin() + i, keys_.end(), from) -
                                   keys_.begin());
    }
  }
  hint_ = i;
  return i;
}

// Several comments can share a key, so the whole run of equal keys is examined. A line comment
// always counts, as a break must end it; a block comment counts only if it contains a break.
// Nothing is taken here.
bool PendingComments::has_untaken_breaking_leading(Pos key) {
  for (std::size_t i = lower(key); i < keys_.size() && keys_[i] == key; ++i) {
    const Entry& e = entries_[i];
    if (e.side == LEADING && !e.taken &&
        (e.comment.kind == CommentKind::Line || e.comment.has_line_break)) {
      return true;
    }
  }
  return false;
}

// Callers may treat the range from `a` to `b` as part of one file's text only when this is true. A
// missing position or a `b` before `a` gives false.
bool Printer::same_source(Pos a, Pos b) const {
  if (a == NO_POSITION || b == NO_POSITION || a > b) return false;
  const SourceFile* f = registry_.find(a);
  return f != nullptr && f->contains(b);
}

bool Printer::followed_by_line_break(const Comment& c) const {
  const SourceFile* f = registry_.find(c.span.end);
  if (f == nullptr) return true;
  const std::string_view t = f->text();
  for (std::size_t i = f->offset_of(c.span.end); i < t.size(); ++i) {
    if (t[i] == ' ' || t[i] == '\t') continue;
    return t[i] == '\n' || t[i] == '\r';
  }
  return true;
}

// With `own_line` the comment stands among statements or members, otherwise between tokens. What
// must follow it is only noted, as a pending break or an owed blank, and the next token or
// `newline` settles it. That way a break the caller writes itself is not doubled.
void Printer::write_comment(const Comment& c, bool own_line) {
  if (c.kind == CommentKind::Line) {
    if (!line_start_ && !own_line) space();
    mark(c.span.start);
    text("//");
    text(c.text);
    // A token written on the same line would become part of the comment, so the break is
    // compulsory.
    pending_newline_ = true;
    return;
  }
  if (!line_start_ && !out_.empty() && out_.back() != ' ' && out_.back() != '(' &&
      out_.back() != '[' && out_.back() != '{') {
    space();
  }
  mark(c.span.start);
  text("/*");
  text(c.text);
  text("*/");
  if (own_line && followed_by_line_break(c)) {
    pending_newline_ = true;
  } else {
    space_after_comment_ = true;
  }
}

void Printer::leading_comments(const Node* n, bool own_line) {
  if (comments_ == nullptr || !in_source(n->span.start)) return;
  // Everything between the last written position and this node comes first: leading comments
  // of the node, and comments that sat between tokens since.
  const Pos start = n->span.start;
  // When the cursor is at or past this node, as after a pass moved code, the range shrinks to the
  // node's own start, so that comments are not looked for backwards.
  const Pos from = cursor_ != NO_POSITION && cursor_ < start ? cursor_ : start;
  comments_in(from, start, own_line);
  // The cursor only moves forward here; printing a node from further up in the input leaves it
  // alone.
  if (start > cursor_) cursor_ = start;
}

// A node that ends where the enclosing statement ends leaves its comments to `statement`, which
// writes them after the semicolon: `a(b) // note` becomes `a(b); // note`. Written here, the line
// comment would push the semicolon onto the next line.
void Printer::trailing_comments(const Node* n) {
  if (comments_ == nullptr || n->span.end == NO_POSITION || n->span.end == statement_end_) return;
  comments_->take_trailing(n->span.end, [&](const Comment& c) { write_comment(c, false); });
  space_after_comment_ = false;
}

// Writes the comments in the range that were not written yet, whether they were stored as leading
// or as trailing ones. Because taking a comment marks it, callers can pass overlapping ranges
// without printing anything twice. Positions outside the program's source are ignored.
void Printer::comments_in(Pos from, Pos to, bool own_line) {
  if (comments_ == nullptr || !in_source(from) || !in_source(to) || from > to) return;
  const bool leading = comments_->has_untaken_leading_in(from, to);
  const bool trailing = comments_->has_untaken_trailing_in(from, to);
  if (!leading && !trailing) return;
  struct Found {
    Comment comment;
    bool trailing;
  };
  std::vector<Found> found;
  if (leading) {
    comments_->take_leading_in(from, to, [&](const Comment& c) { found.push_back({c, false}); });
  }
  if (trailing) {
    comments_->take_trailing_in(from, to, [&](const Comment& c) { found.push_back({c, true}); });
  }
  // The two kinds were taken in separate passes, so their order in the source has to be restored
  // before writing.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.comment.span.start < b.comment.span.start;
  });
  for (const Found& f : found) {
    // A comment that followed a token on its line stays on that line.
    const bool own = own_line && !f.trailing;
    if (own && !line_start_ && !pending_newline_) newline();
    write_comment(f.comment, own);
    // Among statements, a line break follows a comment that ended the previous line.
    if (f.trailing && own_line && space_after_comment_) {
      space_after_comment_ = false;
      pending_newline_ = true;
    }
  }
}

void Printer::flush_comment_space() {
  // The space after an inline block comment is written lazily by push, which leaves it out
  // before closing punctuation.
}

void Printer::same_line_comments(Pos from, Pos to) {
  // Comments that followed a separator on its line (`a: 1, // note`) stay after it.
  if (comments_ == nullptr || !in_source(from) || !in_source(to) || from > to ||
      !comments_->has_untaken_trailing_in(from, to)) {
    return;
  }
  comments_->take_trailing_in(from, to, [&](const Comment& c) { write_comment(c, false); });
}

// Also true for a block comment that spans lines, since that too puts a line break in front of the
// node.
bool Printer::has_line_comment_at(Pos pos) const {
  return comments_ != nullptr && pos != NO_POSITION && comments_->has_untaken_breaking_leading(pos);
}

// ---------------------------------------------------------------------------------------------
// Program and statements

Result<PrintOutput, PrintError> Printer::run(const Program& p) {
  // Keeps the bounds of the file the program came from. `program` uses them at the end to sweep up
  // comments that no node claimed.
  if (const SourceFile* f = registry_.find(p.span.start)) {
    source_lo_ = f->base();
    source_hi_ = f->end();
  }
  out_.reserve(4096);
  program(p);
  // A failure discards the text and mappings gathered so far, so a caller gets either a complete
  // result or a message.
  if (failed_) return unexpected(PrintError{error_});
  // Non-empty output ends with a line break, and an empty program gives empty text.
  if (pending_newline_ || (!out_.empty() && out_.back() != '\n')) newline();
  PrintOutput result;
  result.code = std::move(out_);
  result.mappings = std::move(mappings_);
  return result;
}

void Printer::program(const Program& p) {
  // A shebang must be the very first characters of the file, before any comment.
  if (p.has_shebang) {
    text("#!");
    text(p.shebang);
    newline();
  }
  statement_list(p.body, true, p.span.end);
  // Whatever was not written yet (comments at the end of the text, and comments of removed
  // code) comes last, so no comment is lost.
  if (comments_ != nullptr && source_lo_ != NO_POSITION) {
    comments_in(source_lo_, source_hi_, true);
  }
}

// Prints statements on separate lines, with the comments between them. `prev` is the end of the
// last statement that had a position, and `close` is where the list ends in the input, or
// NO_POSITION if the caller handles the comments after the last statement itself.
void Printer::statement_list(const NodeList& list, bool prologue, Pos close) {
  Pos prev = NO_POSITION;
  bool first = true;
  for (const Node* s : list) {
    if (s == nullptr) continue;
    // Comments since the previous statement: those on its line stay there.
    if (prev != NO_POSITION && s->span.start != NO_POSITION) comments_in(prev, s->span.start, true);
    // A block comment written on this line leads the statement and stays before it.
    if (!first && !line_start_ && !space_after_comment_) newline();
    first = false;
    const bool directive =
        prologue && s->kind == NodeKind::ExprStmt && static_cast<const ExprStmt*>(s)->is_directive;
    // Stays on through the directives and the first statement after them. That statement is the
    // last place where a bare string would be read as a directive, so the code printing it can
    // tell.
    prologue_ = prologue;
    if (!directive) prologue = false;
    statement(s);
    prologue_ = false;
    // A statement made by a pass, without a position, does not move `prev`, so the comments
    // between its neighbours are still found.
    if (s->span.end != NO_POSITION) prev = s->span.end;
  }
  if (prev != NO_POSITION && close != NO_POSITION) comments_in(prev, close, true);
}

void Printer::semicolon() {
  punct(";");
}

void Printer::block(const Node* n) {
  const auto* b = n->as<BlockStmt>();
  block_body(b->body, b->span, false);
}

// Prints a braced list of statements. An empty body becomes `{}` on one line unless comments lie
// inside it. `span.end` is exclusive, so `span.end - 1` is the closing brace, and ranges up to it
// leave out comments that follow the block.
void Printer::block_body(const NodeList& body, Span span, bool prologue) {
  mark(span.start);
  punct("{");
  const bool has_comments = comments_ != nullptr && span.has_position() &&
                            (comments_->has_untaken_leading_in(span.start, span.end - 1) ||
                             comments_->has_untaken_trailing_in(span.start, span.end - 1));
  if (body.empty() && !has_comments) {
    punct("}");
    return;
  }
  indent();
  // Runs before the line break, so a comment written right after the brace, as in `{ // note`,
  // stays on that line.
  if (span.has_position())
    comments_in(span.start, body.empty() ? span.end - 1 : body.front()->span.start, true);
  newline();
  statement_list(body, prologue, span.has_position() ? span.end - 1 : NO_POSITION);
  // Sweeps the whole block again for comments still left, such as those around statements a pass
  // removed, so that they stay inside these braces. Comments already written are not repeated.
  if (span.has_position()) comments_in(span.start, span.end - 1, true);
  dedent();
  if (!line_start_) newline();
  if (span.end != NO_POSITION) mark(span.end - 1);
  punct("}");
}

// An empty statement goes directly after what precedes it, as in `while (x);`, while any other
// body gets a blank first.
void Printer::body_statement(const Node* body) {
  if (body == nullptr) return;
  if (body->kind == NodeKind::EmptyStmt) {
    leading_comments(body, false);
    mark(body->span.start);
    semicolon();
    return;
  }
  space();
  statement(body);
}

namespace {

// Whether `s` ends with an `if` that has no `else`, so an `else` written after it would attach
// to the wrong `if`.
bool ends_with_open_if(const Node* s) {
  // Walks down the last substatement of each level. For `if (a) while (b) if (c) x;` it goes from
  // the outer `if` to the `while` to the inner `if`, which has no `else`, and gives true. A block
  // ends the walk with false, since its brace already closes whatever `if` is inside.
  while (s != nullptr) {
    switch (s->kind) {
      case NodeKind::IfStmt: {
        const auto* i = static_cast<const IfStmt*>(s);
        if (i->alternate == nullptr) return true;
        s = i->alternate;
        break;
      }
      case NodeKind::WhileStmt:
        s = static_cast<const WhileStmt*>(s)->body;
        break;
      case NodeKind::ForStmt:
        s = static_cast<const ForStmt*>(s)->body;
        break;
      case NodeKind::ForInStmt:
        s = static_cast<const ForInStmt*>(s)->body;
        break;
      case NodeKind::ForOfStmt:
        s = static_cast<const ForOfStmt*>(s)->body;
        break;
      case NodeKind::WithStmt:
        s = static_cast<const WithStmt*>(s)->body;
        break;
      case NodeKind::LabeledStmt:
        s = static_cast<const LabeledStmt*>(s)->body;
        break;
        // The remaining kinds are listed by name instead of under `default`, so a compiler that
        // checks switches over enums can point here when a kind is added.
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, ReturnStmt, BreakStmt,
            ContinueStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause, DoWhileStmt,
            VarDecl, VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr,
            SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
            TemplateElement, TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement,
            FunctionExpr, ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
            ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
            YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef,
            PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement,
            JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute,
            JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer,
            JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr, TsConstAssertion,
            TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl, TsInterfaceBody,
            TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
            TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
            TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
            TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
            TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
            TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
            TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
            TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
            TsIndexSignature, TsExprWithTypeArgs, Invalid)
        return false;
    }
  }
  return false;
}

std::string_view var_kind_text(VarKind k) {
  switch (k) {
    case VarKind::Var:
      return "var";
    case VarKind::Let:
      return "let";
    case VarKind::Const:
      return "const";
    case VarKind::Using:
      return "using";
    case VarKind::AwaitUsing:
      return "await using";
  }
  return "var";
}

}  // namespace

// Writes no semicolon, because the heads of `for` loops are printed through this too; the
// statement case adds its own. `flags` goes on to the initializers, where FORBID_IN matters: a
// bare `in` there would turn the head into a `for-in`.
void Printer::var_decl(const VarDecl& d, unsigned flags) {
  HeadWords head = head_words(d.span.start);
  if (d.declare && !ambient_) head_word("declare", head);
  // The input may have any blanks or a comment between the two words, so each is printed and
  // mapped on its own.
  if (d.var_kind == VarKind::AwaitUsing) {
    head_word("await", head);
    space();
    head_word("using", head);
  } else {
    head_word(var_kind_text(d.var_kind), head);
  }
  bool first = true;
  for (const Node* n : d.declarations) {
    if (!first) punct(",");
    first = false;
    space();
    const auto* v = n->as<VarDeclarator>();
    leading_comments(v, false);
    mark(v->span.start);
    need(v->id, "binding", v);
    // `need` has only noted the failure, and `pattern` must not be given a null binding.
    if (v->id == nullptr) continue;
    pattern(v->id);
    if (v->definite) punct("!");
    type_ann(v->type_ann);
    if (v->init != nullptr) {
      space();
      punct("=");
      space();
      expr(v->init, Prec::Assign, flags);
    }
    trailing_comments(v);
  }
}

// Wraps what statements have in common around `statement_inner`: leading comments, the mapping,
// then trailing comments after the semicolon. `statement_end_` tells nested nodes which end
// position belongs to the statement. It is saved and restored because statements nest.
void Printer::statement(const Node* n) {
  with_stack_room([&] {
    leading_comments(n, true);
    mark(n->span.start);
    const Pos saved_end = statement_end_;
    statement_end_ = n->span.end;
    statement_inner(n);
    statement_end_ = saved_end;
    // In `if (a) b; // note` both statements end at the same place. The inner one finishes first
    // and takes the comment, so the outer one finds nothing left.
    if (comments_ != nullptr && n->span.end != NO_POSITION) {
      comments_->take_trailing(n->span.end, [&](const Comment& c) { write_comment(c, false); });
      space_after_comment_ = false;
    }
  });
}

void Printer::statement_inner(const Node* n) {
  switch (n->kind) {
    case NodeKind::ExprStmt: {
      const auto* s = n->as<ExprStmt>();
      need(s->expr, "expression", s);
      if (s->expr == nullptr) return;
      // A directive goes straight to the string printer. Parentheses around it would turn it into
      // an ordinary expression.
      if (s->is_directive && s->expr->kind == NodeKind::StrLit) {
        str_lit(*s->expr->as<StrLit>());
      } else {
        // The last argument names the place, because each place forbids other first tokens. Here
        // an expression starting with `{` or `function` would be read as a block or a declaration.
        expr_statement_value(s->expr, NONE, StatementStart::Statement);
      }
      semicolon();
      return;
    }
    case NodeKind::BlockStmt:
      block(n);
      return;
    case NodeKind::EmptyStmt:
      semicolon();
      return;
    case NodeKind::DebuggerStmt:
      word("debugger");
      semicolon();
      return;
    case NodeKind::WithStmt: {
      const auto* s = n->as<WithStmt>();
      word("with");
      space();
      punct("(");
      expr(s->object, Prec::Lowest);
      punct(")");
      body_statement(s->body);
      return;
    }
    case NodeKind::ReturnStmt:
    case NodeKind::ThrowStmt: {
      const bool is_return = n->kind == NodeKind::ReturnStmt;
      const Node* arg = is_return ? n->as<ReturnStmt>()->argument : n->as<ThrowStmt>()->argument;
      word(is_return ? "return" : "throw");
      if (arg != nullptr) {
        // `return` may stand alone but `throw` may not, so a missing argument is a failure only
        // for the latter.
        space();
        restricted_argument(arg);
      } else if (!is_return) {
        need(arg, "argument", n);
      }
      semicolon();
      return;
    }
    case NodeKind::LabeledStmt: {
      const auto* s = n->as<LabeledStmt>();
      need(s->label, "label", s);
      if (s->label != nullptr) expr(s->label, Prec::Primary);
      punct(":");
      body_statement(s->body);
      return;
    }
    case NodeKind::BreakStmt:
    case NodeKind::ContinueStmt: {
      const Node* label =
          n->kind == NodeKind::BreakStmt ? n->as<BreakStmt>()->label : n->as<ContinueStmt>()->label;
      word(n->kind == NodeKind::BreakStmt ? "break" : "continue");
      if (label != nullptr) {
        space();
        expr(label, Prec::Primary);
      }
      semicolon();
      return;
    }
    case NodeKind::IfStmt:
      if_statement(n);
      return;
    case NodeKind::SwitchStmt:
      switch_statement(n);
      return;
    case NodeKind::TryStmt:
      try_statement(n);
      return;
    case NodeKind::WhileStmt:
      while_statement(n);
      return;
    case NodeKind::DoWhileStmt:
      do_while_statement(n);
      return;
    case NodeKind::ForStmt:
      for_statement(n);
      return;
    case NodeKind::ForInStmt:
    case NodeKind::ForOfStmt:
      for_in_of_statement(n);
      return;
    case NodeKind::VarDecl:
      var_decl(*n->as<VarDecl>(), NONE);
      semicolon();
      return;
    case NodeKind::FunctionDecl:
      function(*n->as<FunctionDecl>(), false);
      return;
    case NodeKind::ClassDecl:
      class_(*n->as<ClassDecl>());
      return;
    case NodeKind::ImportDecl:
      import_decl(*n->as<ImportDecl>());
      return;
    case NodeKind::ExportNamedDecl:
      export_named(*n->as<ExportNamedDecl>());
      return;
    case NodeKind::ExportDefaultDecl:
      export_default_declaration(n);
      return;
    case NodeKind::ExportDefaultExpr:
      export_default_expression(n);
      return;
    case NodeKind::ExportAllDecl:
      export_all(n);
      return;
      VARLO_JS_CASES(
          Program, SwitchCase, CatchClause, VarDeclarator, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportSpecifier, Ident, PrivateName, ThisExpr, SuperExpr,
          NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement,
          TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
          ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr, ConditionalExpr,
          CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr, YieldExpr, AwaitExpr,
          MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef, PropertyDef,
          StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXElement,
          JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute, JSXSpreadAttribute,
          JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild,
          TsAsExpr, TsSatisfiesExpr, TsConstAssertion, TsTypeAssertion, TsNonNullExpr,
          TsInstantiation, TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl,
          TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals, TsExternalModuleRef,
          TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef,
          TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType,
          TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType, TsIntersectionType,
          TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType,
          TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType,
          TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature,
          TsMethodSignature, TsCallSignature, TsConstructSignature, TsIndexSignature,
          TsExprWithTypeArgs, Invalid)
      if (ts_declaration(n)) return;
      // Tested before the fallback, so an invalid node ends in an error and is not handed to the
      // expression printer.
      if (n->kind == NodeKind::Invalid) {
        fail("cannot print an invalid node");
        return;
      }
      // An expression where a statement is expected (a pass replaced a statement by one).
      expr_statement_value(n, NONE, StatementStart::Statement);
      semicolon();
      return;
  }
}

// `export default` of a function, class or interface declaration.
void Printer::export_default_declaration(const Node* n) {
  const auto* s = n->as<ExportDefaultDecl>();
  // Decorators that stood before `export` have to be printed first. Their end is then where the
  // search for `export` and `default` begins, as the node's own start may lie at the first
  // decorator.
  const Pos after = decorators_before_export(s->declaration);
  HeadWords head = head_words(after != NO_POSITION ? after : s->span.start);
  head_word("export", head);
  space();
  head_word("default", head);
  space();
  need(s->declaration, "declaration", s);
  // A default export is never written `declare`, also where the parser marked it ambient
  // (declaration files).
  const bool saved_ambient = ambient_;
  const bool saved_export = in_export_;
  ambient_ = true;
  // Makes `class_` keep decorators that follow `export` on the same line as the class.
  in_export_ = true;
  if (s->declaration != nullptr) statement(s->declaration);
  ambient_ = saved_ambient;
  in_export_ = saved_export;
}

// `export default` of an expression.
void Printer::export_default_expression(const Node* n) {
  const auto* s = n->as<ExportDefaultExpr>();
  HeadWords head = head_words(s->span.start);
  head_word("export", head);
  space();
  head_word("default", head);
  space();
  need(s->expr, "expression", s);
  // A function or class expression at this place would be read as a declaration, which is why the
  // position is passed along.
  if (s->expr != nullptr) expr_statement_value(s->expr, NONE, StatementStart::ExportDefault);
  semicolon();
}

// `export * from` and `export * as name from`.
void Printer::export_all(const Node* n) {
  const auto* s = n->as<ExportAllDecl>();
  word("export");
  space();
  // What follows `export` in the input: `type`, then `*`.
  Pos after_export = s->span.has_position() ? s->span.start + 6 : NO_POSITION;
  if (s->type_only) {
    // Later searches start after `type`. If the word was not found in the input this becomes
    // NO_POSITION, and the words that depend on it are printed without a mapping.
    after_export = keyword("type", after_export);
    space();
  }
  punct("*");
  if (s->exported != nullptr) {
    space();
    // `export * as`: the keyword follows the `*` after the first word.
    keyword("as", after_export, "*");
    space();
    module_name(s->exported);
  }
  space();
  // With a name, the search starts at its end. Without one it starts after `export` or `type`, and
  // the `*` in between is skipped.
  keyword("from", s->exported != nullptr ? s->exported->span.end : after_export, "*");
  space();
  need(s->source, "source", s);
  if (s->source != nullptr) expr(s->source, Prec::Primary);
  attributes(s->attributes);
  semicolon();
}

// `if`, with braces added where a dangling `else` would change its meaning.
void Printer::if_statement(const Node* n) {
  const auto* s = n->as<IfStmt>();
  word("if");
  space();
  punct("(");
  expr(s->test, Prec::Lowest);
  punct(")");
  need(s->consequent, "consequent", s);
  if (s->consequent == nullptr) return;
  // In `if (a) { if (b) x; } else y;` a pass may have dropped the block, leaving the inner `if` as
  // the consequent. Printed bare, the `else` would attach to `if (b)`; the added braces keep it
  // with `if (a)`.
  const bool brace = s->alternate != nullptr && s->consequent->kind != NodeKind::BlockStmt &&
                     ends_with_open_if(s->consequent);
  if (brace) {
    space();
    punct("{");
    indent();
    newline();
    statement(s->consequent);
    dedent();
    newline();
    punct("}");
  } else {
    body_statement(s->consequent);
  }
  if (s->alternate != nullptr) {
    // `else` shares the line only with the brace of a real block. After another consequent, after
    // added braces, or when a line comment still needs its break, it starts a new line.
    if (pending_newline_ || s->consequent->kind != NodeKind::BlockStmt || brace) {
      if (!line_start_) newline();
    } else {
      space();
    }
    keyword("else", s->consequent->span.end);
    body_statement(s->alternate);
  }
}

// `switch` and its cases.
void Printer::switch_statement(const Node* n) {
  const auto* s = n->as<SwitchStmt>();
  word("switch");
  space();
  punct("(");
  expr(s->discriminant, Prec::Lowest);
  punct(")");
  space();
  punct("{");
  indent();
  Pos prev = s->span.start;
  for (const Node* c : s->cases) {
    const auto* sc = c->as<SwitchCase>();
    // Comments between two cases are written here, because the statement list of a case is given
    // no closing position and leaves them alone.
    if (prev != NO_POSITION && sc->span.start != NO_POSITION)
      comments_in(prev, sc->span.start, true);
    if (!line_start_ && !space_after_comment_) newline();
    if (!line_start_) newline();
    leading_comments(sc, true);
    mark(sc->span.start);
    if (sc->test != nullptr) {
      word("case");
      space();
      expr(sc->test, Prec::Lowest);
    } else {
      word("default");
    }
    punct(":");
    if (!sc->body.empty()) {
      // A case whose body is a single block keeps it on the line of the label, as in `case 1: {`.
      // Other bodies go on indented lines of their own.
      const bool lone_block = sc->body.size() == 1 && sc->body.front()->kind == NodeKind::BlockStmt;
      if (lone_block) {
        space();
        statement(sc->body.front());
      } else {
        indent();
        newline();
        statement_list(sc->body, false, NO_POSITION);
        dedent();
      }
    }
    if (sc->span.end != NO_POSITION) prev = sc->span.end;
  }
  if (prev != NO_POSITION && s->span.end != NO_POSITION) comments_in(prev, s->span.end - 1, true);
  dedent();
  if (!s->cases.empty() || !line_start_) newline();
  punct("}");
}

// `try`, `catch` and `finally`.
void Printer::try_statement(const Node* n) {
  const auto* s = n->as<TryStmt>();
  word("try");
  space();
  need(s->block, "block", s);
  if (s->block != nullptr) block(s->block);
  if (s->handler != nullptr) {
    const auto* h = s->handler->as<CatchClause>();
    space();
    leading_comments(h, false);
    mark(h->span.start);
    word("catch");
    space();
    // The parameter is optional: `catch {` is valid without one.
    if (h->param != nullptr) {
      punct("(");
      pattern(h->param);
      type_ann(h->type_ann);
      punct(")");
      space();
    }
    need(h->body, "body", h);
    if (h->body != nullptr) block(h->body);
  }
  if (s->finalizer != nullptr) {
    space();
    keyword("finally", s->handler != nullptr ? s->handler->span.end : s->block->span.end);
    space();
    block(s->finalizer);
  }
}

// `while`.
void Printer::while_statement(const Node* n) {
  const auto* s = n->as<WhileStmt>();
  word("while");
  space();
  punct("(");
  expr(s->test, Prec::Lowest);
  punct(")");
  need(s->body, "body", s);
  body_statement(s->body);
}

// `do ... while`.
void Printer::do_while_statement(const Node* n) {
  const auto* s = n->as<DoWhileStmt>();
  word("do");
  need(s->body, "body", s);
  if (s->body != nullptr) {
    if (s->body->kind == NodeKind::BlockStmt) {
      space();
      statement(s->body);
      space();
    } else {
      space();
      statement(s->body);
      // A body without braces ends in a semicolon, and `while` then starts a new line. The check
      // avoids an empty line where a break was already written.
      if (!line_start_) newline();
    }
  }
  keyword("while", s->body != nullptr ? s->body->span.end : NO_POSITION);
  space();
  punct("(");
  expr(s->test, Prec::Lowest);
  punct(")");
  semicolon();
}

// `for (init; test; update)`.
void Printer::for_statement(const Node* n) {
  const auto* s = n->as<ForStmt>();
  word("for");
  space();
  punct("(");
  if (s->init != nullptr) {
    // The declaration is not printed through `statement`, which would add a semicolon of its own
    // to the one written below.
    if (s->init->kind == NodeKind::VarDecl) {
      leading_comments(s->init, false);
      mark(s->init->span.start);
      var_decl(*s->init->as<VarDecl>(), FORBID_IN);
    } else {
      expr_statement_value(s->init, FORBID_IN, StatementStart::ForInit);
    }
  }
  // Both semicolons are written even when the parts around them are missing, which gives `for
  // (;;)`.
  semicolon();
  if (s->test != nullptr) {
    space();
    expr(s->test, Prec::Lowest);
  }
  semicolon();
  if (s->update != nullptr) {
    space();
    expr(s->update, Prec::Lowest);
  }
  punct(")");
  need(s->body, "body", s);
  body_statement(s->body);
}

// `for (left in right)` and `for (left of right)`, `for await` included.
void Printer::for_in_of_statement(const Node* n) {
  const bool is_of = n->kind == NodeKind::ForOfStmt;
  const Node* left = is_of ? n->as<ForOfStmt>()->left : n->as<ForInStmt>()->left;
  const Node* right = is_of ? n->as<ForOfStmt>()->right : n->as<ForInStmt>()->right;
  const Node* body = is_of ? n->as<ForOfStmt>()->body : n->as<ForInStmt>()->body;
  word("for");
  if (is_of && n->as<ForOfStmt>()->is_await) {
    space();
    // Starts 3 characters into the statement, just past `for`.
    keyword("await", n->span.has_position() ? n->span.start + 3 : NO_POSITION);
  }
  space();
  punct("(");
  need(left, "left side", n);
  if (left != nullptr) {
    if (left->kind == NodeKind::VarDecl) {
      leading_comments(left, false);
      mark(left->span.start);
      var_decl(*left->as<VarDecl>(), FORBID_IN);
    } else {
      // The grammar forbids `for (async of ...)`, because `async of` could begin an arrow
      // function. Such a name is reported as a special case; `for await` has no such restriction.
      const bool async_ident = is_of && !n->as<ForOfStmt>()->is_await &&
                               left->kind == NodeKind::Ident && left->as<Ident>()->name.is("async");
      expr_statement_value(left, FORBID_IN,
                           async_ident ? StatementStart::ForOfAsync : StatementStart::ForInit);
    }
  }
  space();
  // The left side may have been parenthesized in the input, as in `for ((a) of b)`. Its span can
  // then end before the `)`, which is skipped.
  keyword(is_of ? "of" : "in", left != nullptr ? left->span.end : NO_POSITION, ")");
  space();
  // `of` takes a single assignment expression, so a comma expression needs parentheses: `for (x of
  // (a, b))`. `in` accepts a full expression.
  expr(right, is_of ? Prec::Assign : Prec::Lowest);
  punct(")");
  need(body, "body", n);
  body_statement(body);
}

void Printer::restricted_argument(const Node* arg) {
  // A line break between `return`/`throw`/`yield` and its argument would end the statement, so a
  // leading comment that holds one is wrapped with the argument in parentheses.
  if (has_line_comment_at(arg->span.start)) {
    punct("(");
    expr(arg, Prec::Lowest);
    punct(")");
    return;
  }
  expr(arg, Prec::Lowest);
}

void Printer::function(const Function& f, bool is_expr) {
  (void)is_expr;
  HeadWords head = head_words(f.span.start);
  if (f.declare && !ambient_) head_word("declare", head);
  if (f.is_async) {
    head_word("async", head);
    space();
  }
  head_word("function", head);
  if (f.is_generator) punct("*");
  if (f.id != nullptr) {
    space();
    expr(f.id, Prec::Primary);
  }
  function_rest(f);
}

// Prints what functions and methods share: everything from the type parameters on. The span given
// to `params` ends at the return type or, without one, at the body.
void Printer::function_rest(const Function& f) {
  type_params(f.type_params);
  params(f.params, Span{f.span.start, f.return_type != nullptr ? f.return_type->span.start
                                      : f.body != nullptr      ? f.body->span.start
                                                               : NO_POSITION});
  if (f.return_type != nullptr) {
    punct(":");
    space();
    type(f.return_type);
  }
  if (f.body != nullptr) {
    space();
    const auto* b = f.body->as<BlockStmt>();
    leading_comments(b, false);
    // The last argument allows directives such as `"use strict"` at the start of the body, which
    // plain blocks do not have.
    block_body(b->body, b->span, true);
  } else {
    // Overload signatures and ambient functions have no body and end in a semicolon.
    semicolon();
  }
}

void Printer::decorators(const NodeList& list, bool inline_) {
  for (const Node* n : list) {
    const auto* d = n->as<Decorator>();
    leading_comments(d, false);
    mark(d->span.start);
    punct("@");
    need(d->expr, "expression", d);
    if (d->expr != nullptr) expr(d->expr, Prec::Lowest);
    if (inline_) {
      space();
    } else {
      newline();
    }
  }
}

// Handles `@dec export class A {}`. The decorators are printed right away and the class is
// remembered, so that `class_` does not print them a second time. The result is the end of the
// last decorator, or NO_POSITION when the declaration is no class or its decorators do not come
// first.
Pos Printer::decorators_before_export(const Node* declaration) {
  if (declaration == nullptr || !Class::matches(declaration->kind)) return NO_POSITION;
  const auto* c = static_cast<const Class*>(declaration);
  if (!c->decorators_before_export || c->decorators.empty()) return NO_POSITION;
  decorators(c->decorators, false);
  decorated_before_export_ = declaration;
  return c->decorators.back()->span.end;
}

// The span of a decorated node may begin at its first decorator, so its modifiers and keywords are
// searched after the last one.
Pos Printer::after_decorators(const NodeList& list, Pos start) {
  return list.empty() ? start : list.back()->span.end;
}

void Printer::class_(const Class& c) {
  if (decorated_before_export_ == &c) {
    decorated_before_export_ = nullptr;
  } else if (!c.decorators.empty()) {
    // Class expressions and exported classes keep their decorators on the same line; other
    // declarations get a line for each decorator.
    decorators(c.decorators, in_export_ || c.kind == NodeKind::ClassExpr);
  }
  // After decorators written before `export`, the words read here begin with `export`.
  HeadWords head = head_words(after_decorators(c.decorators, c.span.start));
  if (c.declare && !ambient_) head_word("declare", head);
  if (c.is_abstract) head_word("abstract", head);
  const Pos after_class = head_word("class", head);
  if (c.id != nullptr) {
    space();
    expr(c.id, Prec::Primary);
  }
  type_params(c.type_params);
  if (c.super_class != nullptr) {
    space();
    // The search for `extends` starts after the last thing printed before it: the type parameters,
    // else the name, else the word `class`. Starting earlier would meet one of those instead of
    // the keyword.
    keyword("extends", c.type_params != nullptr ? c.type_params->span.end
                       : c.id != nullptr        ? c.id->span.end
                                                : after_class);
    space();
    // `extends` accepts only a left-hand-side expression, so something like a comma expression has
    // to be parenthesized.
    expr_lhs(c.super_class, Prec::New);
    type_args(c.super_type_args);
  }
  if (!c.implements.empty()) {
    space();
    keyword("implements", c.super_type_args != nullptr ? c.super_type_args->span.end
                          : c.super_class != nullptr   ? c.super_class->span.end
                          : c.type_params != nullptr   ? c.type_params->span.end
                          : c.id != nullptr            ? c.id->span.end
                                                       : NO_POSITION);
    space();
    bool first = true;
    for (const Node* i : c.implements) {
      if (!first) {
        punct(",");
        space();
      }
      first = false;
      type(i);
    }
  }
  space();
  need(c.body, "body", &c);
  if (c.body == nullptr) return;
  const auto* body = c.body->as<ClassBody>();
  mark(body->span.start);
  punct("{");
  if (body->members.empty() &&
      !(comments_ != nullptr && body->span.has_position() &&
        comments_->has_untaken_leading_in(body->span.start, body->span.end - 1))) {
    punct("}");
    return;
  }
  indent();
  Pos prev = body->span.start;
  for (const Node* m : body->members) {
    if (prev != NO_POSITION && m->span.start != NO_POSITION) comments_in(prev, m->span.start, true);
    if (!line_start_ && !space_after_comment_) newline();
    if (!line_start_ && !pending_newline_) newline();
    class_member(m);
    if (m->span.end != NO_POSITION) prev = m->span.end;
    // `class_member` writes no trailing comments itself, so they are added here, after the
    // member's semicolon or brace.
    if (comments_ != nullptr && m->span.end != NO_POSITION) {
      comments_->take_trailing(m->span.end, [&](const Comment& cm) { write_comment(cm, false); });
      space_after_comment_ = false;
    }
  }
  if (body->span.has_position())
    comments_in(prev == NO_POSITION ? body->span.start : prev, body->span.end - 1, true);
  dedent();
  if (!line_start_ || pending_newline_) newline();
  if (body->span.end != NO_POSITION) mark(body->span.end - 1);
  punct("}");
}

// The counterpart of `statement` for class bodies: leading comments, the mapping and a saved
// `statement_end_`. A kind that cannot stand in a class body is a failure.
void Printer::class_member(const Node* n) {
  with_stack_room([&] {
    leading_comments(n, true);
    mark(n->span.start);
    const Pos saved_end = statement_end_;
    statement_end_ = n->span.end;
    switch (n->kind) {
      case NodeKind::MethodDef: {
        const auto* m = n->as<MethodDef>();
        decorators(m->decorators, false);
        HeadWords head = head_words(after_decorators(m->decorators, m->span.start));
        // Optional and definite are modifiers in the tree but punctuation in the text. They are
        // masked out here and written after the key, as in `x?: T` and `x!: T`.
        modifiers(m->modifiers & ~(MOD_OPTIONAL | MOD_DEFINITE), head);
        need(m->value, "function", m);
        // Leaves the switch instead of returning, so that `statement_end_` is still restored
        // below.
        if (m->value == nullptr) break;
        const auto* f = m->value->as<FunctionExpr>();
        method_head(f->is_async, f->is_generator, m->method_kind == MethodKind::Get,
                    m->method_kind == MethodKind::Set, head);
        object_key(m->key, m->computed);
        if (m->modifiers & MOD_OPTIONAL) punct("?");
        mark(f->span.start);
        function_rest(*f);
        break;
      }
      case NodeKind::PropertyDef: {
        const auto* p = n->as<PropertyDef>();
        decorators(p->decorators, false);
        HeadWords head = head_words(after_decorators(p->decorators, p->span.start));
        modifiers(p->modifiers & ~(MOD_OPTIONAL | MOD_DEFINITE), head);
        object_key(p->key, p->computed);
        if (p->modifiers & MOD_OPTIONAL) punct("?");
        if (p->modifiers & MOD_DEFINITE) punct("!");
        type_ann(p->type_ann);
        if (p->value != nullptr) {
          space();
          punct("=");
          space();
          expr(p->value, Prec::Assign);
        }
        semicolon();
        break;
      }
      case NodeKind::StaticBlock: {
        word("static");
        space();
        block_body(n->as<StaticBlock>()->body, n->span, false);
        break;
      }
      case NodeKind::TsIndexSignature:
        type_member(n);
        break;
      case NodeKind::EmptyStmt:
        semicolon();
        break;
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
            BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt,
            CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr,
            SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
            TemplateElement, TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement,
            FunctionExpr, ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
            ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
            YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator,
            ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXElement, JSXOpeningElement,
            JSXClosingElement, JSXFragment, JSXAttribute, JSXSpreadAttribute, JSXMemberExpr,
            JSXNamespacedName, JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr,
            TsSatisfiesExpr, TsConstAssertion, TsTypeAssertion, TsNonNullExpr, TsInstantiation,
            TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl, TsEnumMember,
            TsModuleDecl, TsModuleBlock, TsImportEquals, TsExternalModuleRef, TsExportAssignment,
            TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs,
            TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember,
            TsOptionalType, TsRestType, TsUnionType, TsIntersectionType, TsConditionalType,
            TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType, TsTypeLiteral,
            TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType, TsTemplateLiteralType,
            TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature, TsMethodSignature,
            TsCallSignature, TsConstructSignature, TsExprWithTypeArgs, Invalid)
        fail("cannot print " + std::string(node_kind_name(n->kind)) + " in a class body");
    }
    statement_end_ = saved_end;
  });
}

// Keeps the order the grammar asks for: `async` before `*`, as in `async *m()`, and `get` or `set`
// right before the key.
void Printer::method_head(bool is_async, bool is_generator, bool is_get, bool is_set,
                          HeadWords& head) {
  if (is_async) {
    head_word("async", head);
    space();
  }
  if (is_get || is_set) {
    head_word(is_get ? "get" : "set", head);
    space();
  }
  if (is_generator) punct("*");
}

void Printer::module_name(const Node* n) {
  // Ident or string literal, as in `export { a as "b" }`.
  expr(n, Prec::Primary);
}

void Printer::attributes(const Node* attrs) {
  if (attrs == nullptr) return;
  space();
  word("with");
  space();
  const bool saved = inline_objects_;
  // Keeps the attribute object on one line, as in `with { type: "json" }`. The old value is put
  // back because the flag is shared with the other expressions.
  inline_objects_ = true;
  expr(attrs, Prec::Primary);
  inline_objects_ = saved;
}

void Printer::import_decl(const ImportDecl& d) {
  word("import");
  if (d.type_only) {
    space();
    keyword("type", d.span.has_position() ? d.span.start + 6 : NO_POSITION);
  }
  const Node* def = nullptr;
  const Node* ns = nullptr;
  std::vector<const Node*> named;
  // The specifiers are sorted by kind because the syntax allows one order only: the default name,
  // then the namespace or the braces. The order within the tree is kept just among the named ones.
  for (const Node* s : d.specifiers) {
    if (s->kind == NodeKind::ImportDefaultSpecifier) {
      def = s;
    } else if (s->kind == NodeKind::ImportNamespaceSpecifier) {
      ns = s;
    } else {
      named.push_back(s);
    }
  }
  space();
  // Without specifiers there is neither a list nor `from`, which gives `import "m"`.
  if (def != nullptr || ns != nullptr || !named.empty()) {
    bool need_comma = false;
    if (def != nullptr) {
      leading_comments(def, false);
      expr(def->as<ImportDefaultSpecifier>()->local, Prec::Primary);
      need_comma = true;
    }
    if (ns != nullptr) {
      if (need_comma) {
        punct(",");
        space();
      }
      leading_comments(ns, false);
      punct("*");
      space();
      keyword("as", ns->span.start, "*");
      space();
      expr(ns->as<ImportNamespaceSpecifier>()->local, Prec::Primary);
      need_comma = true;
    }
    if (!named.empty()) {
      if (need_comma) {
        punct(",");
        space();
      }
      punct("{");
      space();
      bool first = true;
      for (const Node* s : named) {
        if (!first) {
          punct(",");
          space();
        }
        first = false;
        const auto* is = s->as<ImportSpecifier>();
        leading_comments(is, false);
        if (is->type_only) {
          keyword("type", is->span.start);
          space();
        }
        // `imported` is set only when the name differs in writing from the local one, as in `a as
        // b`; a plain `a` prints just the local name.
        if (is->imported != nullptr) {
          module_name(is->imported);
          space();
          keyword("as", is->imported->span.end);
          space();
        }
        need(is->local, "local name", is);
        if (is->local != nullptr) expr(is->local, Prec::Primary);
        trailing_comments(is);
      }
      space();
      punct("}");
    }
    space();
    // The last specifier in the input (specifiers of the same kind keep their order).
    Pos last = NO_POSITION;
    for (const Node* s : d.specifiers)
      if (s->span.end > last) last = s->span.end;
    // The comma and brace that may follow the last specifier, as in `{ a, } from`, are skipped to
    // reach the keyword.
    keyword("from", last, "},");
    space();
  }
  need(d.source, "source", &d);
  if (d.source != nullptr) expr(d.source, Prec::Primary);
  attributes(d.attributes);
  semicolon();
}

void Printer::export_named(const ExportNamedDecl& d) {
  const Pos after = decorators_before_export(d.declaration);
  HeadWords head = head_words(after != NO_POSITION ? after : d.span.start);
  head_word("export", head);
  space();
  // The declaration prints as a statement and brings its own ending, so this form returns without
  // adding a semicolon.
  if (d.declaration != nullptr) {
    const bool saved = in_export_;
    in_export_ = true;
    statement(d.declaration);
    in_export_ = saved;
    return;
  }
  if (d.type_only) {
    head_word("type", head);
    space();
  }
  punct("{");
  if (!d.specifiers.empty()) space();
  bool first = true;
  for (const Node* s : d.specifiers) {
    if (!first) {
      punct(",");
      space();
    }
    first = false;
    const auto* es = s->as<ExportSpecifier>();
    leading_comments(es, false);
    if (es->type_only) {
      keyword("type", es->span.start);
      space();
    }
    need(es->local, "local name", es);
    if (es->local != nullptr) module_name(es->local);
    if (es->exported != nullptr) {
      space();
      keyword("as", es->local != nullptr ? es->local->span.end : NO_POSITION);
      space();
      module_name(es->exported);
    }
    trailing_comments(es);
  }
  if (!d.specifiers.empty()) space();
  punct("}");
  if (d.source != nullptr) {
    space();
    // An empty list has no specifier to search from, so in `export {} from "m"` the word is
    // printed without a mapping.
    keyword("from", d.specifiers.empty() ? NO_POSITION : d.specifiers.back()->span.end, "},");
    space();
    expr(d.source, Prec::Primary);
    attributes(d.attributes);
  }
  semicolon();
}

}  // namespace detail

Result<PrintOutput, PrintError> print_program(const Program& program,
                                              const SourceRegistry& registry,
                                              const CommentStore* comments,
                                              const PrintOptions& options) {
  // Each call gets a printer of its own, so no output, layout state or failure carries over into
  // the next one.
  detail::Printer printer(registry, comments, options);
  return printer.run(program);
}

}  // namespace varlo::js
