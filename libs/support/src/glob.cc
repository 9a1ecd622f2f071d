/*
 * Matches text against glob patterns with wildcards, classes, globstars and nested brace groups,
 * and can report what the top-level ones matched. Each call compiles the pattern into a flat token
 * array in which the parts of a brace group are linked by index, and a backtracking matcher then
 * walks that array over the text. The tokens also carry notes about failed attempts on the current
 * text, so a compiled pattern serves a single match. Leading '!' marks are left out of the tokens
 * and applied to the result at the end.
 */
#include "varlo/support/glob.h"

#include <cstdint>
#include <memory>

namespace varlo::support {

namespace {

enum class Kind : uint8_t {
  Literal,       // one byte
  Any,           // ?
  Class,         // [...]
  Star,          // * within a segment
  GlobStarDir,   // **/ : zero or more whole segments, each with its slash
  GlobStarRest,  // final ** : everything that is left
  Open,          // { : `next` is the first separator
  Separator,     // , or } ending an alternative: `next` is the following separator (or the
                 // close itself), `close` the group's closing token
};

constexpr uint32_t kNone = UINT32_MAX;
constexpr size_t kNoPos = SIZE_MAX;

struct Token {
  Kind kind = Kind::Literal;
  uint8_t byte = 0;
  bool negated = false;      // Class
  bool is_close = false;     // Separator that is the closing brace
  uint32_t capture = kNone;  // capture slot
  uint32_t next = kNone;     // Open / Separator links
  uint32_t close = kNone;    // Separator: the closing token of its group
  uint32_t body = 0;         // Class: offset of the body in the pattern
  uint32_t body_len = 0;
  uint32_t memo = kNone;  // index among the tokens that branch
  // Start of a text range from which this branching token is known to fail.
  size_t fail_lo = kNoPos;
  size_t fail_hi = kNoPos;
};

// A vector with inline room for ordinary patterns, so they allocate nothing.
template <class T, size_t N>
class SmallVec {
 public:
  // The inline array is used until the first grow(); from then on the elements live in heap_.
  // Growing therefore invalidates references and pointers to elements.
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* data() { return heap_ ? heap_.get() : inline_; }
  const T* data() const { return heap_ ? heap_.get() : inline_; }
  // `v` must not refer to an element of this vector, since growing can release the old block
  // before `v` is read.
  T& push_back(const T& v) {
    if (size_ == capacity_) grow();
    data()[size_] = v;
    return data()[size_++];
  }
  // Also serves as pop when `n` is smaller. Slots that come back into use are reset to T(), so no
  // old value reappears.
  void resize(size_t n) {
    while (capacity_ < n) grow();
    for (size_t i = size_; i < n; ++i) data()[i] = T();
    size_ = n;
  }

 private:
  void grow() {
    size_t cap = capacity_ * 2;
    auto next = std::make_unique<T[]>(cap);
    for (size_t i = 0; i < size_; ++i) next[i] = data()[i];
    // The old block has to stay until the copy loop is done, because data() still reads from it.
    heap_ = std::move(next);
    capacity_ = cap;
  }
  T inline_[N];
  std::unique_ptr<T[]> heap_;
  size_t size_ = 0;
  size_t capacity_ = N;
};

size_t utf8_length(unsigned char lead) {
  // Covers ASCII and stray continuation bytes, both of which are stepped over one byte at a time.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Decodes the character at `pos` (invalid or cut sequences read as their first byte).
uint32_t decode(std::string_view s, size_t pos, size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[pos]);
  len = utf8_length(c);
  if (len == 1 || pos + len > s.size()) {
    len = 1;
    return c;
  }
  // Masks off the length bits of the lead byte: for C3 A9, len is 2, so C3 & 0x1F is 3, and 3 * 64
  // + 0x29 gives 0xE9. `len` is at least 1 on every return, which guarantees that the loops using
  // it advance.
  uint32_t cp = c & (0xFF >> (len + 1));
  for (size_t i = 1; i < len; ++i) {
    unsigned char b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      len = 1;
      return c;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

// Finds the closing `]` of a class whose `[` is at `open`; returns kNoPos when unclosed.
size_t class_end(std::string_view p, size_t open) {
  size_t i = open + 1;
  // A negation mark is skipped first, so that in "[!]a]" the first ']' still counts as a member.
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) ++i;
  if (i < p.size() && p[i] == ']') ++i;  // a leading ] is a member
  while (i < p.size()) {
    if (p[i] == '\\' && i + 1 < p.size()) {
      i += 2;
      continue;
    }
    if (p[i] == ']') return i;
    ++i;
  }
  return kNoPos;
}

// Tests the members one after another, as code points, so ranges work beyond ASCII. A reversed
// range such as "z-a" contains nothing.
bool class_contains(std::string_view body, uint32_t cp) {
  size_t i = 0;
  while (i < body.size()) {
    size_t len = 0;
    if (body[i] == '\\' && i + 1 < body.size()) ++i;
    uint32_t lo = decode(body, i, len);
    i += len;
    uint32_t hi = lo;
    // A '-' at the very end of the body has no upper bound after it and is read as an ordinary
    // member in the next round.
    if (i + 1 < body.size() && body[i] == '-') {
      size_t j = i + 1;
      if (body[j] == '\\' && j + 1 < body.size()) ++j;
      hi = decode(body, j, len);
      i = j + len;
    }
    if (cp >= lo && cp <= hi) return true;
  }
  return false;
}

// `captures` counts the slots handed out and `branching` the tokens at which the matcher may have
// to try several ways.
struct Compiled {
  SmallVec<Token, 32> tokens;
  uint32_t captures = 0;
  uint32_t branching = 0;
  bool negated = false;
  bool too_complex = false;
};

void compile(std::string_view p, Compiled& out) {
  size_t i = 0;
  while (i < p.size() && p[i] == '!') {
    // Marks cancel in pairs, so "!!a" means the same as "a".
    out.negated = !out.negated;
    ++i;
  }
  // Pass 1: find which `{` have a matching `}` (escapes and classes are skipped).
  SmallVec<size_t, 8> open_stack;
  SmallVec<uint8_t, 64> brace_ok;  // per pattern byte: 1 for a matched { or }
  brace_ok.resize(p.size());
  for (size_t k = i; k < p.size(); ++k) {
    char c = p[k];
    if (c == '\\' && k + 1 < p.size()) {
      size_t len = 0;
      decode(p, k + 1, len);
      k += len;
    } else if (c == '[') {
      size_t e = class_end(p, k);
      // Skips the class as a whole, so a brace inside it pairs with nothing. An unclosed '[' is
      // passed over as a single byte, and pass 2 makes it a literal.
      if (e != kNoPos) k = e;
    } else if (c == '{') {
      open_stack.push_back(k);
    } else if (c == '}' && open_stack.size() > 0) {
      // A '}' pairs with the nearest open '{'. In "{{a}" the first brace therefore stays unmatched
      // and is treated as a literal later.
      size_t o = open_stack[open_stack.size() - 1];
      brace_ok[o] = 1;
      brace_ok[k] = 1;
      open_stack.resize(open_stack.size() - 1);
    }
  }
  // Pass 2: emit tokens.
  struct Group {
    uint32_t open = 0;  // the group's Open token
    uint32_t last = 0;  // its latest Open/Separator token, to be linked to the next one
  };
  SmallVec<Group, 8> groups;
  const size_t start = i;
  auto segment_start = [&](size_t k) { return k == start || p[k - 1] == '/'; };
  auto add_branching = [&](Token& t) {
    // Numbers the branching tokens from 0; the number picks the token's row in the matcher's
    // failure table.
    t.memo = out.branching++;
    if (out.branching > kGlobMaxWildcards) out.too_complex = true;
  };
  auto take_capture = [&](Token& t) {
    // Only tokens outside all groups get a slot. A group takes its own before it is pushed, so it
    // is captured as a whole and wildcards inside it are not captured separately.
    if (groups.size() == 0) t.capture = out.captures++;
  };
  while (i < p.size()) {
    char c = p[i];
    Token t;
    if (c == '\\' && i + 1 < p.size()) {
      size_t len = 0;
      decode(p, i + 1, len);  // the escaped character, as pass 1 skipped it
      // A multi-byte character becomes one literal per byte, since the matcher compares literals
      // bytewise.
      for (size_t k = 0; k < len; ++k) {
        t.kind = Kind::Literal;
        t.byte = static_cast<uint8_t>(p[i + 1 + k]);
        out.tokens.push_back(t);
      }
      i += 1 + len;
      continue;
    }
    if (c == '*') {
      size_t run = i;
      while (run < p.size() && p[run] == '*') ++run;
      // Exactly two stars that fill a whole segment make a globstar. Other runs, as in "a**" or
      // "***", act like a single star.
      bool whole = run - i == 2 && segment_start(i) && (run == p.size() || p[run] == '/');
      if (whole && run == p.size()) {
        t.kind = Kind::GlobStarRest;
        take_capture(t);
        out.tokens.push_back(t);
        i = run;
        continue;
      }
      if (whole) {
        t.kind = Kind::GlobStarDir;
        take_capture(t);
        add_branching(t);
        out.tokens.push_back(t);
        i = run + 1;  // the slash belongs to the globstar
        continue;
      }
      t.kind = Kind::Star;
      take_capture(t);
      add_branching(t);
      out.tokens.push_back(t);
      i = run;
      continue;
    }
    if (c == '?') {
      t.kind = Kind::Any;
      take_capture(t);
      out.tokens.push_back(t);
      ++i;
      continue;
    }
    if (c == '[') {
      size_t e = class_end(p, i);
      if (e != kNoPos) {
        size_t b = i + 1;
        if (p[b] == '!' || p[b] == '^') {
          t.negated = true;
          ++b;
        }
        t.kind = Kind::Class;
        t.body = static_cast<uint32_t>(b);
        t.body_len = static_cast<uint32_t>(e - b);
        take_capture(t);
        out.tokens.push_back(t);
        i = e + 1;
        continue;
      }
    }
    if (c == '{' && brace_ok[i]) {
      t.kind = Kind::Open;
      take_capture(t);
      add_branching(t);
      out.tokens.push_back(t);
      uint32_t self = static_cast<uint32_t>(out.tokens.size() - 1);
      groups.push_back(Group{self, self});
      ++i;
      continue;
    }
    // A comma outside any matched group falls through and becomes a literal.
    if ((c == ',' || (c == '}' && brace_ok[i])) && groups.size() > 0) {
      t.kind = Kind::Separator;
      t.is_close = c == '}';
      uint32_t self = static_cast<uint32_t>(out.tokens.size());
      Group& g = groups[groups.size() - 1];
      if (t.is_close) t.capture = out.tokens[g.open].capture;  // ends the group's capture
      out.tokens.push_back(t);
      // Appends this separator to the group's chain. For "{a,b}" the tokens are 0 Open, 1 'a', 2
      // Separator, 3 'b', 4 closing Separator, linked 0 to 2 to 4.
      out.tokens[g.last].next = self;
      g.last = self;
      if (t.is_close) {
        // The closing index is known only now, so walk the chain and store it in each separator;
        // the matcher jumps there when an alternative ends.
        for (uint32_t s = out.tokens[g.open].next; s != kNone; s = out.tokens[s].next) {
          out.tokens[s].close = self;
          if (s == self) break;
        }
        groups.resize(groups.size() - 1);
      }
      ++i;
      continue;
    }
    t.kind = Kind::Literal;
    t.byte = static_cast<uint8_t>(c);
    out.tokens.push_back(t);
    ++i;
  }
}

// Keeps a raw pointer to the tokens and views of both strings, so all of them must outlive it and
// the token array must not grow meanwhile.
class Matcher {
 public:
  Matcher(Compiled& c, std::string_view pattern, std::string_view text, GlobCapture* caps)
      : c_(c),
        tokens_(c.tokens.data()),
        n_tokens_(c.tokens.size()),
        pattern_(pattern),
        text_(text),
        caps_(caps) {
    // The number of recorded failures allowed before the table is set up, so easy matches never
    // pay for it.
    budget_ = 64 + 8 * (n_tokens_ + text.size());
  }

  bool run() { return match(0, 0); }

 private:
  bool known_failure(const Token& t, size_t pos) {
    if (!memo_.empty()) {
      // One bit per branching token and position. Each row has size + 1 bits, because an attempt
      // may also start at the end of the text.
      size_t bit = t.memo * (text_.size() + 1) + pos;
      if (memo_[bit / 64] & (uint64_t{1} << (bit % 64))) return true;
    }
    return false;
  }

  void record_failure(const Token& t, size_t pos) {
    // Failures before this point are not in the table; they are simply found again. Once it
    // exists, a token that failed at a position is not tried there again.
    if (memo_.empty() && ++calls_ > budget_) {
      memo_.assign((c_.branching * (text_.size() + 1) + 63) / 64, 0);
    }
    if (!memo_.empty()) {
      size_t bit = t.memo * (text_.size() + 1) + pos;
      memo_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
  }

  // Matches the tokens from `ti` on against the text from `pos` on, up to its end. It recurses
  // only at branching tokens and always with a larger index, so the limit on such tokens also
  // bounds the depth. What follows a token is fixed by its index, so a failure depends on `ti` and
  // `pos` alone and can be remembered.
  bool match(uint32_t ti, size_t pos) {
    const size_t n = text_.size();
    for (;;) {
      if (ti == n_tokens_) return pos == n;
      Token& t = tokens_[ti];
      switch (t.kind) {
        case Kind::Literal:
          if (pos < n && static_cast<uint8_t>(text_[pos]) == t.byte) {
            ++pos;
            ++ti;
            continue;
          }
          return false;
        case Kind::Any: {
          if (pos >= n || text_[pos] == '/') return false;
          size_t len = 0;
          decode(text_, pos, len);
          set_capture(t, pos, pos + len);
          pos += len;
          ++ti;
          continue;
        }
        case Kind::Class: {
          if (pos >= n || text_[pos] == '/') return false;
          size_t len = 0;
          uint32_t cp = decode(text_, pos, len);
          std::string_view body = pattern_body(t);
          // Refuses when membership equals the negation flag. The slash test above comes first, so
          // even "[!a]" cannot match a '/'.
          if (class_contains(body, cp) == t.negated) return false;
          set_capture(t, pos, pos + len);
          pos += len;
          ++ti;
          continue;
        }
        case Kind::GlobStarRest:
          set_capture(t, pos, n);
          // This token is the last one when it is emitted, so nothing remains to be checked.
          return true;
        case Kind::Star: {
          // A later start in the same stretch could reach only ends that have already failed. For
          // "*a*b" on "aaaa", the second star fails from 1 and notes 1 to 4, so its starts at 2, 3
          // and 4 are refused at once.
          if (t.fail_lo != kNoPos && pos >= t.fail_lo && pos <= t.fail_hi) return false;
          if (known_failure(t, pos)) return false;
          size_t k = pos;
          for (;;) {
            // Tries the shortest span first and adds one character each time. The capture is set
            // before the attempt, so on success it holds the span that worked.
            set_capture(t, pos, k);
            if (match(ti + 1, k)) return true;
            if (k >= n || text_[k] == '/') break;
            size_t len = 0;
            decode(text_, k, len);
            k += len;
          }
          // Every start between pos and the end of this segment has now been tried.
          if (t.fail_lo == kNoPos || pos < t.fail_lo || pos > t.fail_hi) {
            t.fail_lo = pos;
            t.fail_hi = k;
          } else if (k > t.fail_hi) {
            t.fail_hi = k;
          }
          record_failure(t, pos);
          return false;
        }
        case Kind::GlobStarDir: {
          // Comparing with fail_lo first also protects the lookup of text_[pos - 1]: position 0
          // gets this far only if fail_lo is 0.
          if (t.fail_lo != kNoPos && pos >= t.fail_lo &&
              (pos == t.fail_lo || text_[pos - 1] == '/')) {
            return false;
          }
          if (known_failure(t, pos)) return false;
          set_capture(t, pos, pos);
          if (match(ti + 1, pos)) return true;
          for (size_t j = pos; j < n; ++j) {
            if (text_[j] != '/') continue;
            set_capture(t, pos, j);
            if (match(ti + 1, j + 1)) return true;
          }
          // Later starts at segment boundaries try a subset of what was tried here.
          if (t.fail_lo == kNoPos || pos < t.fail_lo) t.fail_lo = pos;
          record_failure(t, pos);
          return false;
        }
        case Kind::Open: {
          if (known_failure(t, pos)) return false;
          if (t.capture != kNone) caps_[t.capture].begin = pos;
          uint32_t alt = ti + 1;
          for (uint32_t sep = t.next; sep != kNone; sep = tokens_[sep].next) {
            if (t.capture != kNone) caps_[t.capture].begin = pos;
            // Covers the alternative and everything after the group, so a later mismatch leads
            // back to the next alternative. With "{a,ab}c" on "abc", "a" fails at the 'c' and "ab"
            // then succeeds.
            if (match(alt, pos)) return true;
            if (tokens_[sep].is_close) break;
            alt = sep + 1;
          }
          record_failure(t, pos);
          return false;
        }
        case Kind::Separator: {
          // The end of an alternative: close the group's capture and continue after it.
          uint32_t capture = tokens_[t.close].capture;
          if (capture != kNone) caps_[capture].end = pos;
          // Skips the remaining alternatives, which must not be matched after the one that was
          // chosen.
          ti = t.close + 1;
          continue;
        }
      }
    }
  }

  std::string_view pattern_body(const Token& t) const {
    return pattern_.substr(t.body, t.body_len);
  }

  void set_capture(const Token& t, size_t b, size_t e) {
    if (t.capture != kNone) caps_[t.capture] = GlobCapture{b, e};
  }

 private:
  Compiled& c_;
  Token* tokens_;
  size_t n_tokens_;
  std::string_view pattern_;
  std::string_view text_;
  GlobCapture* caps_;
  std::vector<uint64_t> memo_;
  size_t calls_ = 0;
  size_t budget_ = 0;
};

bool run_match(std::string_view pattern, std::string_view text, std::vector<GlobCapture>* out) {
  Compiled c;
  compile(pattern, c);
  // This comes before the negation, so a pattern with too many wildcards matches nothing even if
  // it begins with '!'.
  if (c.too_complex) return false;
  SmallVec<GlobCapture, 16> caps;
  caps.resize(c.captures);
  Matcher m(c, pattern, text, caps.data());
  bool matched = m.run();
  if (c.negated) {
    // A negated pattern succeeds where the rest of it does not match, so there are no spans to
    // report.
    if (out) out->clear();
    return !matched;
  }
  if (out) {
    out->clear();
    // Copied only on success, since a failed search leaves spans of abandoned attempts in the
    // slots.
    if (matched) out->assign(caps.data(), caps.data() + caps.size());
  }
  return matched;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  return run_match(pattern, text, nullptr);
}

bool glob_match_with_captures(std::string_view pattern, std::string_view text,
                              std::vector<GlobCapture>& captures) {
  return run_match(pattern, text, &captures);
}

}  // namespace varlo::support
