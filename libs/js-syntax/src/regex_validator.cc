/*
 * Checks a regular expression pattern by recursive descent, without building a tree or matching
 * anything. A first pass counts capturing groups and looks for named ones, because both decide how
 * escapes such as `\1` and `\k` are read. The main pass then moves one shared byte cursor through
 * disjunction, alternative, term, and atom or class. The first failure is kept with its offset,
 * and the loops test that state so the parse unwinds. Named references are collected on the way
 * and resolved at the end. Class contents go through a plain loop, or through a set parser under
 * the `v` flag.
 */
#include "regex_validator.h"

#include <cstring>
#include <string>
#include <vector>

#include "varlo/js/lexer.h"
#include "varlo/js/stack_guard.h"
#include "varlo/support/hex_digit.h"
#include "varlo/support/unicode.h"

namespace varlo::js {

namespace {

// strchr also finds the terminating NUL, so zero is excluded separately. The range test comes
// first because strchr narrows its argument to char, which would turn U+0124 into `$`.
bool is_syntax_char(std::uint32_t c) {
  return c < 128 && std::strchr("^$\\.*+?()[]{}|/", static_cast<int>(c)) != nullptr && c != 0;
}

// Good for one run: the cursor, counts and error state are never reset. It keeps only a view, so
// the pattern text must outlive it.
class RegexChecker {
 public:
  // `v` switches on unicode_ as well, so a test of unicode_ covers both flags while sets_ stands
  // for `v` alone.
  RegexChecker(std::string_view p, bool unicode, bool sets)
      : p_(p), unicode_(unicode || sets), sets_(sets) {}

  bool run(RegexError* err) {
    count_groups();
    // Must be settled before parsing, since `\k` is a plain letter outside named mode. In
    // `\k<a>(?<a>x)` the group that turns the mode on comes after the reference.
    named_mode_ = unicode_ || has_named_groups_;
    parse_disjunction();
    // The top-level disjunction also stops at a `)` that no group consumed: `a)` leaves the cursor
    // at 1, which becomes the reported offset.
    if (ok_ && pos_ < p_.size()) {
      if (p_[pos_] == ')')
        fail("Unmatched ')'");
      else
        fail("Unexpected character");
    }
    if (ok_) {
      for (const auto& ref : backrefs_) {
        bool found = false;
        for (const auto& g : names_) found = found || g.name == ref.first;
        if (!found) {
          // fail() reports the current cursor, so it is moved back to the first byte of the name.
          pos_ = ref.second;
          fail("Invalid named reference");
          break;
        }
      }
    }
    if (!ok_) *err = RegexError{message_, err_pos_};
    return ok_;
  }

 private:
  // A named group with the alternatives that enclose it, outermost first, as they stood when its
  // name was read.
  struct Name {
    std::string name;
    std::vector<std::pair<int, int>> path;  // (disjunction id, alternative index)
  };

  bool eof() const { return pos_ >= p_.size(); }
  // Yields NUL past the end, so callers can peek without a bounds check. A real NUL in the pattern
  // looks the same, which is why loops also ask eof().
  char cur() const { return pos_ < p_.size() ? p_[pos_] : '\0'; }
  char at(std::size_t k) const { return pos_ + k < p_.size() ? p_[pos_ + k] : '\0'; }
  // The first error wins and later calls change nothing. The offset is taken from pos_, so callers
  // that want an earlier one rewind before calling.
  void fail(const char* m) {
    if (!ok_) return;
    ok_ = false;
    message_ = std::string("Invalid regular expression: ") + m;
    err_pos_ = static_cast<std::uint32_t>(pos_);
  }

  // Needs at least one byte left and always advances, which keeps the calling loops finite.
  // Continuation bytes are not checked. The bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
  std::uint32_t next_code_point() {
    unsigned char c = static_cast<unsigned char>(p_[pos_]);
    if (c < 0x80) {
      ++pos_;
      return c;
    }
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut short by the end of the pattern is reduced to the bytes that remain, so the
    // cursor never passes the end.
    if (pos_ + len > p_.size()) len = static_cast<int>(p_.size() - pos_);
    std::uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (int i = 1; i < len && pos_ + i < p_.size(); ++i)
      cp = (cp << 6) | (static_cast<unsigned char>(p_[pos_ + i]) & 0x3F);
    pos_ += len;
    return cp;
  }

  // Counts capturing groups and notes named groups (a forward reference is legal).
  void count_groups() {
    bool in_class = false;
    for (std::size_t i = 0; i < p_.size(); ++i) {
      char c = p_[i];
      if (c == '\\') {
        // Skips the escaped character, so `\(` opens no group and `\]` closes no class.
        ++i;
        continue;
      }
      if (in_class) {
        if (c == ']') in_class = false;
        continue;
      }
      if (c == '[') in_class = true;
      if (c == '(') {
        if (i + 1 < p_.size() && p_[i + 1] == '?') {
          // `(?<` followed by `=` or `!` is a lookbehind, which captures nothing.
          // `(a)(?:b)(?<n>c)` therefore counts two groups.
          if (i + 2 < p_.size() && p_[i + 2] == '<' && i + 3 < p_.size() && p_[i + 3] != '=' &&
              p_[i + 3] != '!') {
            ++group_count_;
            has_named_groups_ = true;
          }
        } else {
          ++group_count_;
        }
      }
    }
  }

  void parse_disjunction() {
    // Each disjunction gets its own id, so alternatives of two sibling groups are never mistaken
    // for alternatives of the same one.
    int id = next_disjunction_++;
    int alt = 0;
    path_.push_back({id, alt});
    parse_alternative();
    while (ok_ && cur() == '|') {
      ++pos_;
      // Nested disjunctions pop their own entries, so the back of path_ is this one again. It must
      // be updated before the next alternative records any names.
      path_.back().second = ++alt;
      parse_alternative();
    }
    path_.pop_back();
  }

  void parse_alternative() {
    while (ok_ && !eof() && cur() != '|' && cur() != ')') parse_term();
  }

  // Returns true when a quantifier was consumed, but also after reporting an error, so callers
  // check ok_ as well. Returns false with the cursor restored when a brace forms no quantifier, as
  // in `{,5}` or `{x}`.
  bool parse_quantifier_prefix(bool* is_brace) {
    *is_brace = false;
    char c = cur();
    if (c == '*' || c == '+' || c == '?') {
      ++pos_;
      return true;
    }
    if (c != '{') return false;
    std::size_t save = pos_;
    ++pos_;
    auto digits = [&](std::uint64_t* v) {
      std::size_t s = pos_;
      *v = 0;
      while (cur() >= '0' && cur() <= '9') {
        // Stops accumulating once the value reaches 2^53 but still consumes the digits, so a very
        // long number cannot overflow 64 bits.
        if (*v < (1ull << 53)) *v = *v * 10 + static_cast<std::uint64_t>(cur() - '0');
        ++pos_;
      }
      return pos_ > s;
    };
    std::uint64_t lo = 0, hi = 0;
    if (!digits(&lo)) {
      pos_ = save;
      return false;
    }
    bool has_hi = false;
    if (cur() == ',') {
      ++pos_;
      has_hi = digits(&hi);
      // `{2,}` has no upper bound; the largest value keeps the order check below from firing.
      if (!has_hi) hi = ~0ull;
    } else {
      hi = lo;
    }
    (void)has_hi;
    if (cur() != '}') {
      pos_ = save;
      return false;
    }
    ++pos_;
    // `{5,2}` gives lo = 5 and hi = 2. The cursor returns to the brace so that the error points
    // there.
    if (hi < lo) {
      pos_ = save;
      fail("numbers out of order in {} quantifier");
      return true;
    }
    *is_brace = true;
    return true;
  }

  // Reads one atom or assertion and then an optional quantifier. Whether the quantifier is legal
  // depends on what was read, so the check waits until both are known.
  void parse_term() {
    std::size_t start = pos_;
    char c = cur();
    bool quantifiable = true;
    switch (c) {
      case '^':
      case '$':
        ++pos_;
        quantifiable = false;
        break;
      case '\\':
        // Word boundaries are taken here because they are assertions and accept no quantifier;
        // parse_escape() sees `\b` as a backspace only inside a class.
        if (at(1) == 'b' || at(1) == 'B') {
          pos_ += 2;
          quantifiable = false;
        } else {
          parse_atom_escape();
        }
        break;
      case '(':
        quantifiable = parse_group();
        break;
      case '.':
        ++pos_;
        break;
      case '[':
        parse_class();
        break;
      case '*':
      case '+':
      case '?':
        fail("Nothing to repeat");
        return;
      case '{': {
        if (unicode_) {
          fail("Lone quantifier brackets");
          return;
        }
        bool brace;
        // Outside unicode mode a brace is literal unless it spells a whole quantifier: `{a`
        // passes, while `{2}` has nothing to repeat.
        if (parse_quantifier_prefix(&brace)) {
          pos_ = start;
          fail("Nothing to repeat");
          return;
        }
        ++pos_;
        break;
      }
      case '}':
      case ']':
        if (unicode_) {
          fail("Lone quantifier brackets");
          return;
        }
        ++pos_;
        break;
      default:
        next_code_point();
        break;
    }
    if (!ok_) return;
    bool brace;
    std::size_t qpos = pos_;
    if (parse_quantifier_prefix(&brace)) {
      // A true result may also mean that the quantifier itself was rejected.
      if (!ok_) return;
      if (!quantifiable) {
        pos_ = qpos;
        fail("Nothing to repeat");
        return;
      }
      // A trailing `?` makes the quantifier lazy and belongs to it; left unread, it would be taken
      // for a second quantifier with nothing to repeat.
      if (cur() == '?') ++pos_;
    }
  }

  // Returns whether the group may take a quantifier.
  bool parse_group() {
    ++pos_;  // (
    bool quantifiable = true;
    if (cur() == '?') {
      ++pos_;
      char k = cur();
      if (k == ':') {
        ++pos_;
      } else if (k == '=' || k == '!') {
        ++pos_;
        quantifiable = !unicode_;  // Annex B: lookaheads are quantifiable outside unicode mode
      } else if (k == '<' && (at(1) == '=' || at(1) == '!')) {
        pos_ += 2;
        quantifiable = false;
      } else if (k == '<') {
        ++pos_;
        std::size_t name_pos = pos_;
        std::string name;
        if (!parse_group_name(&name)) return true;
        for (const Name& n : names_) {
          if (n.name != name) continue;
          // Duplicate names are allowed only in different alternatives.
          bool separated = false;
          // Walks both paths from the outside in. `(?<a>x)|(?<a>y)` has paths (0,0) and (0,1):
          // same disjunction, different alternative, so the two can never take part together.
          for (std::size_t i = 0; i < n.path.size() && i < path_.size(); ++i) {
            // Different ids mean the groups lie in separate subgroups of the same alternative,
            // where both can match, so the names clash.
            if (n.path[i].first != path_[i].first) break;
            if (n.path[i].second != path_[i].second) {
              separated = true;
              break;
            }
          }
          if (!separated) {
            pos_ = name_pos;
            fail("Duplicate capture group name");
            return true;
          }
        }
        // Recorded before the body is parsed, so a nested group that repeats the name, as in
        // `(?<a>(?<a>x))`, is found to be a duplicate.
        names_.push_back(Name{name, path_});
      } else if (k == 'i' || k == 'm' || k == 's' || k == '-') {
        // Modifiers `(?ims-ims:`.
        unsigned seen = 0;
        // The seen bits are shared by both sides of the minus sign, so `(?i-i:` is rejected just
        // like `(?ii:`.
        bool minus = false;
        bool any = false;
        while (!eof() && cur() != ':') {
          char f = cur();
          if (f == '-') {
            // Leaves the loop on a second minus sign, so the colon test below reports it.
            if (minus) break;
            minus = true;
            ++pos_;
            continue;
          }
          unsigned bit = f == 'i' ? 1 : f == 'm' ? 2 : f == 's' ? 4 : 0;
          if (bit == 0 || (seen & bit)) {
            fail("Invalid regular expression modifiers");
            return true;
          }
          seen |= bit;
          any = true;
          ++pos_;
        }
        // At least one letter is required, which rules out `(?-:`. For `(?i-s:` the bits go from 1
        // to 5 and the colon ends the list.
        if (cur() != ':' || (!any)) {
          fail("Invalid regular expression modifiers");
          return true;
        }
        ++pos_;
      } else {
        fail("Invalid group");
        return true;
      }
    }
    // Groups nest as deep as the pattern says: recurse on a grown stack.
    with_stack_room([this] { parse_disjunction(); });
    if (!ok_) return true;
    // The body stops at `)`, at the end of the pattern or on an error, so anything else here means
    // the group was never closed.
    if (cur() != ')') {
      fail("Unterminated group");
      return true;
    }
    ++pos_;
    return quantifiable;
  }

  // Shared by group definitions and `\k<` references. Escapes are decoded before the name is
  // stored, so differently written spellings of one name compare equal.
  bool parse_group_name(std::string* out) {
    // After `<`; reads the name and the closing `>`.
    bool first = true;
    while (!eof() && cur() != '>') {
      std::uint32_t cp;
      if (cur() == '\\') {
        ++pos_;
        if (cur() != 'u') {
          fail("Invalid capture group name");
          return false;
        }
        ++pos_;
        if (!read_unicode_escape_body(&cp, true)) {
          fail("Invalid capture group name");
          return false;
        }
      } else {
        cp = next_code_point();
      }
      if (!(first ? is_id_start(cp) : is_id_continue(cp))) {
        fail("Invalid capture group name");
        return false;
      }
      append_utf8(*out, cp);
      first = false;
    }
    // Catches both a missing `>` and the empty name `<>`, where no first character was ever read.
    if (eof() || first) {
      fail("Invalid capture group name");
      return false;
    }
    ++pos_;  // >
    return true;
  }

  // After `\u`: `XXXX` (joining a surrogate pair in unicode mode) or `{X...}`.
  bool read_unicode_escape_body(std::uint32_t* out, bool allow_braces) {
    // Does not rewind on a bad digit; callers that can continue restore the cursor themselves.
    auto hex4 = [&](std::uint32_t* v) {
      *v = 0;
      for (int i = 0; i < 4; ++i) {
        char c = cur();
        int h = support::hex_digit_value(c);
        if (h < 0) return false;
        *v = *v * 16 + static_cast<std::uint32_t>(h);
        ++pos_;
      }
      return true;
    };
    if (cur() == '{' && allow_braces) {
      ++pos_;
      std::uint32_t v = 0;
      bool any = false;
      while (!eof() && cur() != '}') {
        char c = cur();
        int h = support::hex_digit_value(c);
        if (h < 0) return false;
        v = v * 16 + static_cast<std::uint32_t>(h);
        // Testing after every digit keeps the value at or below 0x10FFFF, so the next
        // multiplication by 16 cannot overflow, however many digits follow.
        if (v > 0x10FFFF) return false;
        any = true;
        ++pos_;
      }
      if (eof() || !any) return false;
      ++pos_;
      *out = v;
      return true;
    }
    std::uint32_t v;
    if (!hex4(&v)) return false;
    // A high surrogate joins a low one that follows: D83D and DE00 give 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (v >= 0xD800 && v <= 0xDBFF && cur() == '\\' && at(1) == 'u') {
      std::size_t save = pos_;
      pos_ += 2;
      std::uint32_t lo;
      if (hex4(&lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
        v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
      } else {
        // What follows is no low surrogate, so it is left to be read as an escape of its own.
        pos_ = save;
      }
    }
    *out = v;
    return true;
  }

  // The properties whose values are strings (sequences of code points): `v` mode only, never
  // negated.
  static bool is_property_of_strings(const std::string& name) {
    static constexpr const char* NAMES[] = {"Basic_Emoji",
                                            "Emoji_Keycap_Sequence",
                                            "RGI_Emoji_Modifier_Sequence",
                                            "RGI_Emoji_Flag_Sequence",
                                            "RGI_Emoji_Tag_Sequence",
                                            "RGI_Emoji_ZWJ_Sequence",
                                            "RGI_Emoji"};
    for (const char* n : NAMES)
      if (name == n) return true;
    return false;
  }

  // Besides the result, this sets property_of_strings_, which parse_class_set() reads to learn
  // whether the operand can match more than one character.
  bool parse_property_escape(bool negated = false) {
    // After `\p` or `\P`.
    property_of_strings_ = false;
    if (cur() != '{') {
      fail("Invalid property name");
      return false;
    }
    ++pos_;
    std::size_t s = pos_;
    while (!eof() && cur() != '}') ++pos_;
    if (eof()) {
      fail("Invalid property name");
      return false;
    }
    std::string body(p_.substr(s, pos_ - s));
    ++pos_;
    std::size_t eq = body.find('=');
    if (eq == std::string::npos) {
      if (valid_lone_property(body)) return true;
      // Reached only when the name is no ordinary lone property. Strings have no complement within
      // single characters, hence the exclusion of `\P`.
      if (sets_ && !negated && is_property_of_strings(body)) {
        property_of_strings_ = true;
        return true;
      }
    } else {
      std::string name = body.substr(0, eq);
      std::string value = body.substr(eq + 1);
      if (name == "General_Category" || name == "gc") {
        if (support::unicode::is_general_category_value(value)) return true;
      } else if (name == "Script" || name == "sc" || name == "Script_Extensions" || name == "scx") {
        if (support::unicode::is_script_value(value)) return true;
      }
    }
    // Points the error at the first byte after the brace rather than past the closing one.
    pos_ = s;
    fail("Invalid property name");
    return false;
  }

  static bool valid_lone_property(const std::string& name) {
    return support::unicode::is_lone_property_name(name);
  }

  // Parses an escape in an atom or class; returns the code point for class ranges, or -1 for
  // a class escape (\d, \p{...}).
  long parse_escape(bool in_class) {
    // The result -1 covers class escapes, backreferences and errors alike; ok_ tells an error from
    // the others.
    ++pos_;  // backslash
    if (eof()) {
      fail("\\ at end of pattern");
      return -1;
    }
    char c = cur();
    switch (c) {
      case 'd':
      case 'D':
      case 's':
      case 'S':
      case 'w':
      case 'W':
        ++pos_;
        return -1;
      case 'p':
      case 'P':
        ++pos_;
        if (unicode_) {
          parse_property_escape(c == 'P');
          return -1;
        }
        // Without unicode mode `\p` is just the letter, and a following `{...}` is left to the
        // caller.
        return c;
      case 'f':
        ++pos_;
        return '\f';
      case 'n':
        ++pos_;
        return '\n';
      case 'r':
        ++pos_;
        return '\r';
      case 't':
        ++pos_;
        return '\t';
      case 'v':
        ++pos_;
        return '\v';
      case 'b':
        if (in_class) {
          ++pos_;
          return '\b';
        }
        break;
      case '-':
        if (in_class && unicode_) {
          ++pos_;
          return '-';
        }
        break;
      case 'c': {
        char l = at(1);
        // Control letters keep their low five bits: `\cJ` is 74 % 32 = 10, a line feed.
        if ((l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z')) {
          pos_ += 2;
          return l % 32;
        }
        if (!unicode_ && in_class && ((l >= '0' && l <= '9') || l == '_')) {
          pos_ += 2;
          return l % 32;
        }
        if (unicode_) {
          fail("Invalid unicode escape");
          return -1;
        }
        // The cursor stays on the `c`, which is then read as an ordinary character.
        return '\\';  // Annex B: the backslash stands for itself
      }
      case '0':
        if (!(at(1) >= '0' && at(1) <= '9')) {
          ++pos_;
          return 0;
        }
        if (unicode_) {
          fail("Invalid decimal escape");
          return -1;
        }
        break;
      case 'x': {
        ++pos_;
        auto hv = support::hex_digit_value;
        // Both digits are checked before either is consumed: `\x41` gives 4 * 16 + 1 = 65, and
        // `\x4g` falls back to the letter `x`.
        if (hv(cur()) >= 0 && hv(at(1)) >= 0) {
          long v = hv(cur()) * 16 + hv(at(1));
          pos_ += 2;
          return v;
        }
        if (unicode_) {
          fail("Invalid escape");
          return -1;
        }
        return 'x';
      }
      case 'u': {
        ++pos_;
        std::size_t save = pos_;
        std::uint32_t cp;
        if (read_unicode_escape_body(&cp, unicode_)) return cp;
        if (unicode_) {
          fail("Invalid Unicode escape");
          return -1;
        }
        pos_ = save;
        return 'u';
      }
      case 'k':
        if (named_mode_) {
          ++pos_;
          if (cur() != '<') {
            fail("Invalid named reference");
            return -1;
          }
          ++pos_;
          std::size_t at_name = pos_;
          std::string name;
          if (!parse_group_name(&name)) return -1;
          // Only noted here, because the named group may come later in the pattern; run() resolves
          // it.
          if (!in_class)
            backrefs_.push_back({name, at_name});
          else {
            fail("Invalid class escape");
          }
          return -1;
        }
        ++pos_;
        return 'k';
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      if (!in_class) {
        std::size_t s = pos_;
        std::uint64_t n = 0;
        while (cur() >= '0' && cur() <= '9') {
          // Further digits are consumed but ignored once the value reaches a million, so it cannot
          // overflow.
          if (n < 1000000) n = n * 10 + static_cast<std::uint64_t>(cur() - '0');
          ++pos_;
        }
        // Compared with the total for the whole pattern, so a reference to a later group is valid
        // too.
        if (n <= group_count_) return -1;
        if (unicode_) {
          pos_ = s;
          fail("Invalid escape");
          return -1;
        }
        pos_ = s;
      } else if (unicode_) {
        fail("Invalid class escape");
        return -1;
      }
      // Annex B: a legacy octal escape or the digit itself.
      if (c <= '7') {
        long v = 0;
        int k = 0;
        // Takes at most three digits and a value up to 255. `\377` is 255, while `\400` stops at
        // `\40`, which is 32, because 32 * 8 exceeds the limit; the last 0 stays as text.
        while (k < 3 && cur() >= '0' && cur() <= '7' && v * 8 + (cur() - '0') <= 0377) {
          v = v * 8 + (cur() - '0');
          ++pos_;
          ++k;
        }
        return v;
      }
      ++pos_;
      return c;
    }
    std::uint32_t cp = next_code_point();
    if (unicode_) {
      if (!(is_syntax_char(cp) || cp == '/')) {
        --pos_;
        fail("Invalid escape");
        return -1;
      }
      return cp;
    }
    // Annex B identity escape: anything but `c` (handled above), and `k` with named groups.
    return cp;
  }

  void parse_atom_escape() { parse_escape(false); }

  void parse_class() {
    ++pos_;  // [
    if (sets_) {
      parse_class_set();
      return;
    }
    if (cur() == '^') ++pos_;
    while (ok_ && !eof() && cur() != ']') {
      long a = class_atom();
      if (!ok_) return;
      // A hyphen just before `]` is literal, so `[a-]` holds two characters and no range.
      if (cur() == '-' && at(1) != ']' && at(1) != '\0') {
        ++pos_;
        std::size_t b_pos = pos_;
        long b = class_atom();
        if (!ok_) return;
        // A class escape cannot bound a range. `[\d-z]` is an error in unicode mode; otherwise the
        // hyphen is taken literally.
        if (a < 0 || b < 0) {
          if (unicode_) {
            pos_ = b_pos;
            fail("Invalid character class");
            return;
          }
          continue;
        }
        if (a > b) {
          pos_ = b_pos;
          fail("Range out of order in character class");
          return;
        }
      }
    }
    if (eof()) {
      fail("Unterminated character class");
      return;
    }
    ++pos_;
  }

  long class_atom() {
    if (cur() == '\\') return parse_escape(true);
    return static_cast<long>(next_code_point());
  }

  // `v` mode class contents: a union of operands and ranges, or operands joined by one kind of
  // operator (`&&` or `--`). Operands are characters, escapes, `\q{...}` and nested classes,
  // which nest on an explicit stack. A negated class may not contain strings.
  struct SetFrame {
    bool negated = false;
    int op = 0;  // 0 one operand so far, 1 union, 2 intersection, 3 subtraction
    // Tells the first operand from later ones, and stops an operator from opening a class.
    bool empty = true;
    bool need_operand = false;  // after an operator
    bool strings = false;       // may contain strings
  };

  static bool is_double_punctuator(char c) {
    return std::strchr("&!#$%*+,.:;<=>?@^`~", c) != nullptr;
  }

  // One operand done; `range` for `a-b`, which can only be part of a union.
  bool set_operand(SetFrame& f, bool strings, bool range) {
    if (f.need_operand) {
      if (range) return fail_set();
      f.need_operand = false;
      // An intersection holds strings only if both sides do. A subtraction keeps the answer of its
      // left side.
      if (f.op == 2) f.strings = f.strings && strings;
      return true;
    }
    if (f.empty) {
      f.empty = false;
      f.strings = strings;
      // A range commits the class to being a union at once, so `[a-z&&b]` is rejected; the range
      // would need its own brackets.
      if (range) f.op = 1;
      return true;
    }
    // Once an operator is used, operands cannot simply stand side by side, as in `[a&&bc]`.
    if (f.op >= 2) return fail_set();
    f.op = 1;
    f.strings = f.strings || strings;
    return true;
  }

  bool fail_set() {
    fail("Invalid set operation in character class");
    return false;
  }

  // A single character of a class set (for ranges), or -1 after an error or for an operand
  // that is no single character.
  long set_character() {
    char c = cur();
    if (c == '\\') {
      const char n = at(1);
      // These punctuators may be escaped in a class set although the general unicode rule for
      // identity escapes would refuse many of them.
      if (n != '\0' && std::strchr("&-!#%,:;<=>@`~", n) != nullptr) {
        pos_ += 2;
        return static_cast<unsigned char>(n);
      }
      return parse_escape(true);
    }
    // strchr matches NUL as well, so running out of pattern fails here and never reaches
    // next_code_point().
    if (std::strchr("()[]{}/-|", c) != nullptr || (is_double_punctuator(c) && at(1) == c)) {
      fail_set();
      return -1;
    }
    return static_cast<long>(next_code_point());
  }

  void parse_class_set() {
    std::vector<SetFrame> stack;
    auto open = [&] {
      SetFrame f;
      if (cur() == '^') {
        f.negated = true;
        ++pos_;
      }
      stack.push_back(f);
    };
    open();
    while (ok_) {
      if (eof()) {
        fail("Unterminated character class");
        return;
      }
      // Refers into the vector, so it is invalid after open() or pop_back(); the branches that
      // call these do not touch it afterwards.
      SetFrame& f = stack.back();
      const char c = cur();
      if (c == ']') {
        if (f.need_operand) {
          fail_set();
          return;
        }
        ++pos_;
        const SetFrame done = f;
        stack.pop_back();
        // `[^\q{ab}]` is rejected, but `[^\q{ab}&&a]` passes because the intersection leaves no
        // strings.
        if (done.negated && done.strings) {
          fail("Negated character class may contain strings");
          return;
        }
        if (stack.empty()) return;
        // A closed nested class counts as a single operand of the class around it.
        if (!set_operand(stack.back(), done.strings, false)) return;
        continue;
      }
      // Tested before single characters, since set_character() rejects a bare hyphen and a doubled
      // `&`.
      if ((c == '&' && at(1) == '&') || (c == '-' && at(1) == '-')) {
        const int op = c == '&' ? 2 : 3;
        // An operator needs a complete left operand and cannot be mixed with the other operator or
        // follow a union.
        if (f.empty || f.need_operand || f.op == 1 || (f.op != 0 && f.op != op)) {
          fail_set();
          return;
        }
        pos_ += 2;
        if (op == 2 && cur() == '&') {
          fail_set();
          return;
        }
        f.op = op;
        f.need_operand = true;
        continue;
      }
      if (c == '[') {
        ++pos_;
        open();
        continue;
      }
      if (c == '\\' && at(1) == 'q' && at(2) == '{') {
        pos_ += 3;
        bool strings = false;
        std::size_t length = 0;  // code points in the current alternative
        while (ok_ && !eof() && cur() != '}') {
          if (cur() == '|') {
            // An alternative is a string unless it has exactly one code point. `\q{a|bc}` contains
            // strings because of `bc`, and the empty `\q{}` does too.
            strings = strings || length != 1;
            length = 0;
            ++pos_;
            continue;
          }
          if (cur() == '\\') {
            if (parse_escape(true) < 0 && ok_) {
              fail("Invalid escape");
              return;
            }
          } else {
            next_code_point();
          }
          ++length;
        }
        if (!ok_) return;
        if (eof()) {
          fail("Unterminated class string disjunction");
          return;
        }
        ++pos_;
        strings = strings || length != 1;
        if (!set_operand(f, strings, false)) return;
        continue;
      }
      // Only a property escape resets this flag, so a value left by an earlier operand must be
      // cleared first.
      property_of_strings_ = false;
      const long a = set_character();
      if (!ok_) return;
      const bool strings = property_of_strings_;
      property_of_strings_ = false;
      // A doubled hyphen is subtraction, so `a--b` must not start a range here.
      if (a >= 0 && cur() == '-' && at(1) != '-') {
        ++pos_;
        const std::size_t b_pos = pos_;
        const long b = set_character();
        if (!ok_) return;
        if (b < 0) {
          pos_ = b_pos;
          fail("Invalid character class");
          return;
        }
        if (a > b) {
          pos_ = b_pos;
          fail("Range out of order in character class");
          return;
        }
        if (!set_operand(f, false, true)) return;
        continue;
      }
      if (!set_operand(f, strings, false)) return;
    }
  }

  std::string_view p_;
  // Set by parse_property_escape for a property of strings.
  bool property_of_strings_ = false;
  bool unicode_;
  bool sets_;
  bool named_mode_ = false;
  bool has_named_groups_ = false;
  // Total for the whole pattern, complete before parsing begins.
  std::uint64_t group_count_ = 0;
  std::size_t pos_ = 0;
  bool ok_ = true;
  std::string message_;
  std::uint32_t err_pos_ = 0;
  std::vector<Name> names_;
  // Alternatives enclosing the cursor, outermost first, with one entry per open disjunction.
  std::vector<std::pair<int, int>> path_;
  int next_disjunction_ = 0;
  // Each referenced name with the offset where it begins.
  std::vector<std::pair<std::string, std::size_t>> backrefs_;
};

}  // namespace

// Looks only for `u` and `v` in the flags and does not judge the other letters. `error` is written
// only on failure.
bool validate_regex(std::string_view pattern, std::string_view flags, RegexError* error) {
  bool u = flags.find('u') != std::string_view::npos;
  bool v = flags.find('v') != std::string_view::npos;
  RegexChecker c(pattern, u, v);
  return c.run(error);
}

}  // namespace varlo::js
