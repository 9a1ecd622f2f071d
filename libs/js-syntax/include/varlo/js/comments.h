// Comments collected by the lexer and written back by the code generator.
//
// A comment is attached to a token boundary: a comment that follows a token on the same line is a
// trailing comment keyed by that token's end position; every other comment is a leading comment
// keyed by the start position of the next token (or of the program's end when no token follows).
// Several comments may share one key; they keep the order in which they were added.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "varlo/js/source_registry.h"

namespace varlo::js {

enum class CommentKind : std::uint8_t {
  Line,   // `// text` (also the HTML-like `<!--` and `-->` forms, which are scripts only)
  Block,  // `/* text */`
};

struct Comment {
  CommentKind kind = CommentKind::Line;
  // The whole comment including its delimiters.
  Span span;
  // The text between the delimiters (without `//`, `/*`, `*/`); a view into the source text.
  std::string_view text;
  // Whether a line terminator occurs inside a block comment (such a comment ends a line for
  // automatic semicolon insertion and must be followed by a line break when printed after a
  // `return` or similar).
  bool has_line_break = false;
};

class CommentStore {
 public:
  void add_leading(Pos key, const Comment& comment) { leading_.add(key, comment); }
  void add_trailing(Pos key, const Comment& comment) { trailing_.add(key, comment); }

  bool empty() const { return leading_.entries.empty() && trailing_.entries.empty(); }
  std::size_t leading_count() const { return leading_.entries.size(); }
  std::size_t trailing_count() const { return trailing_.entries.size(); }

  bool has_leading(Pos key) const { return !leading_.range(key, key).empty(); }
  bool has_trailing(Pos key) const { return !trailing_.range(key, key).empty(); }
  // Whether an untaken leading comment has a key in [from, to].
  bool has_untaken_leading_in(Pos from, Pos to) const { return leading_.has_untaken(from, to); }
  bool has_untaken_trailing_in(Pos from, Pos to) const { return trailing_.has_untaken(from, to); }

  // Comments attached at `key` in insertion order, including those already taken.
  std::vector<Comment> leading(Pos key) const { return leading_.collect(key); }
  std::vector<Comment> trailing(Pos key) const { return trailing_.collect(key); }

  // Calls `fn(const Comment&)` for each comment at `key` not taken yet, then marks them taken,
  // so that a comment is written once even when several nodes start at the same position.
  template <class Fn>
  void take_leading(Pos key, Fn&& fn) {
    leading_.take(key, key, fn);
  }
  template <class Fn>
  void take_trailing(Pos key, Fn&& fn) {
    trailing_.take(key, key, fn);
  }
  // As take_leading, for every key in [from, to], in key order.
  template <class Fn>
  void take_leading_in(Pos from, Pos to, Fn&& fn) {
    leading_.take(from, to, fn);
  }
  template <class Fn>
  void take_trailing_in(Pos from, Pos to, Fn&& fn) {
    trailing_.take(from, to, fn);
  }
  // Calls `fn(Pos key, bool trailing, const Comment&)` for every comment, leading ones first,
  // each list in key order.
  template <class Fn>
  void for_each(Fn&& fn) const {
    for (const Entry& e : leading_.range(0, ~Pos{0})) fn(e.key, false, e.comment);
    for (const Entry& e : trailing_.range(0, ~Pos{0})) fn(e.key, true, e.comment);
  }

  // Forgets which comments were taken.
  void reset_taken() {
    leading_.reset_taken();
    trailing_.reset_taken();
  }

 private:
  struct Entry {
    Pos key;
    std::uint32_t seq;  // insertion order among equal keys
    bool taken;
    Comment comment;
  };

  // Entries kept in (key, seq) order. The lexer adds in order, so sorting is needed only after
  // an out-of-order addition; it happens lazily on the next read.
  struct List {
    mutable std::vector<Entry> entries;
    mutable bool sorted = true;

    void add(Pos key, const Comment& c);
    std::span<Entry> range(Pos from, Pos to) const;
    bool has_untaken(Pos from, Pos to) const;
    std::vector<Comment> collect(Pos key) const;
    void reset_taken();

    template <class Fn>
    void take(Pos from, Pos to, Fn& fn) {
      if (entries.empty()) return;
      for (Entry& e : range(from, to)) {
        if (e.taken) continue;
        e.taken = true;
        fn(static_cast<const Comment&>(e.comment));
      }
    }
  };

  List leading_;
  List trailing_;
};

}  // namespace varlo::js
