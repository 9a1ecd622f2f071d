#include "varlo/dev_dep/glob_from_expression.h"

#include <cstddef>

namespace varlo::dev_dep {

namespace {

// Deepest bracket nesting followed inside a computed operand; deeper gives no pattern.
constexpr size_t kMaxOperandDepth = 1024;

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && std::string_view(s).substr(s.size() - tail.size()) == tail;
}

// The wildcard standing for a computed part: whole directories after a slash, otherwise the
// rest of the current name plus any directories below.
void append_wildcard(std::string& pattern) {
  pattern.append(ends_with(pattern, "/") ? "**" : "*/**");
}

// Literal text after a "**" that does not start a new component needs a name wildcard first,
// since "**" alone only stands for directories.
void append_literal(std::string& pattern, std::string_view raw, bool even_if_empty) {
  if ((even_if_empty || !raw.empty()) && pattern.size() >= 2 && ends_with(pattern, "**") &&
      (raw.empty() || raw.front() != '/')) {
    pattern.append("/*");
  }
  escape_glob_literal(raw, pattern);
}

class Reader {
 public:
  explicit Reader(std::string_view e) : e_(e) {}

  bool at_end() const { return i_ >= e_.size(); }
  char peek() const { return e_[i_]; }
  void advance() { ++i_; }

  void skip_blank() {
    while (i_ < e_.size()) {
      const char c = e_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++i_;
      } else if (c == '/' && i_ + 1 < e_.size() && e_[i_ + 1] == '/') {
        while (i_ < e_.size() && e_[i_] != '\n') ++i_;
      } else if (c == '/' && i_ + 1 < e_.size() && e_[i_ + 1] == '*') {
        const size_t close = e_.find("*/", i_ + 2);
        i_ = close == std::string_view::npos ? e_.size() : close + 2;
      } else {
        return;
      }
    }
  }

  enum class Outcome { Done, Stop };

  // A quoted string at the cursor. Stop: not closed on its line.
  Outcome string_literal(std::string& pattern) {
    const char quote = e_[i_++];
    const size_t begin = i_;
    while (i_ < e_.size()) {
      const char c = e_[i_];
      if (c == quote) {
        append_literal(pattern, e_.substr(begin, i_ - begin), true);
        ++i_;
        return Outcome::Done;
      }
      if (c == '\n' || c == '\r') return Outcome::Stop;
      if (c == '\\') {
        if (i_ + 1 < e_.size() && (e_[i_ + 1] == '\n' || e_[i_ + 1] == '\r')) return Outcome::Stop;
        i_ += 2;
        continue;
      }
      ++i_;
    }
    return Outcome::Stop;
  }

  // A template literal at the cursor. Stop: it begins with a substitution or is not closed.
  Outcome template_literal(std::string& pattern) {
    ++i_;
    size_t chunk = i_;
    bool first = true;
    while (i_ < e_.size()) {
      const char c = e_[i_];
      if (c == '\\') {
        i_ += 2;
        continue;
      }
      if (c == '`') {
        append_literal(pattern, e_.substr(chunk, i_ - chunk), false);
        ++i_;
        return Outcome::Done;
      }
      if (c == '$' && i_ + 1 < e_.size() && e_[i_ + 1] == '{') {
        if (first && i_ == chunk) return Outcome::Stop;
        append_literal(pattern, e_.substr(chunk, i_ - chunk), false);
        append_wildcard(pattern);
        const size_t close = e_.find('}', i_ + 2);
        if (close == std::string_view::npos) return Outcome::Stop;
        i_ = close + 1;
        chunk = i_;
        first = false;
        continue;
      }
      ++i_;
    }
    return Outcome::Stop;
  }

  // Skips one computed operand up to the next top-level `+`. False when nesting is too deep.
  bool computed_operand() {
    size_t depth = 0;
    while (i_ < e_.size()) {
      const char c = e_[i_];
      if (c == '(' || c == '[' || c == '{') {
        if (++depth > kMaxOperandDepth) return false;
      } else if (c == ')' || c == ']' || c == '}') {
        if (depth > 0) --depth;
      } else if (c == '+' && depth == 0) {
        return true;
      }
      ++i_;
    }
    return true;
  }

 private:
  std::string_view e_;
  size_t i_ = 0;
};

bool is_literal_start(char c) {
  return c == '\'' || c == '"' || c == '`';
}

}  // namespace

void escape_glob_literal(std::string_view text, std::string& out) {
  for (const char c : text) {
    switch (c) {
      case '!':
      case '(':
      case ')':
      case '*':
      case '?':
      case '[':
      case '\\':
      case ']':
      case '{':
      case '}':
        out.push_back('\\');
        break;
      default:
        break;
    }
    out.push_back(c);
  }
}

std::optional<std::string> glob_from_expression(std::string_view expression) {
  using Outcome = Reader::Outcome;
  Reader r(expression);
  std::string pattern;
  auto finish = [&]() -> std::optional<std::string> {
    if (pattern.empty()) return std::nullopt;
    return std::move(pattern);
  };
  auto literal = [&]() {
    return r.peek() == '`' ? r.template_literal(pattern) : r.string_literal(pattern);
  };

  r.skip_blank();
  if (r.at_end() || !is_literal_start(r.peek())) return std::nullopt;
  if (literal() == Outcome::Stop) return finish();

  while (true) {
    r.skip_blank();
    if (r.at_end()) return finish();
    if (r.peek() != '+') return std::nullopt;  // a method call, comma, ternary, ...
    // Operands after a `+`: literals are appended, a run of computed ones is one wildcard.
    bool in_run = false;
    while (true) {
      r.advance();  // the `+`
      r.skip_blank();
      if (!r.at_end() && is_literal_start(r.peek())) break;
      if (!r.computed_operand()) return std::nullopt;
      in_run = true;
      if (r.at_end()) break;
    }
    if (in_run) append_wildcard(pattern);
    if (r.at_end()) return finish();
    if (literal() == Outcome::Stop) return finish();
  }
}

}  // namespace varlo::dev_dep
