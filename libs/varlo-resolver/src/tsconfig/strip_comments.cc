#include "varlo/resolver/tsconfig_strip.h"

#include <cstddef>

namespace varlo::resolver {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

enum class Step { kContinue, kStop };

class Stripper {
 public:
  explicit Stripper(std::span<char> text) : t_(text) {}

  void run() {
    while (i_ < t_.size()) {
      char c = t_[i_];
      if (c == '"') {
        skip_string();
      } else if (c == '/' || c == '#') {
        if (comment() == Step::kStop) return;
      } else if (c == ',') {
        if (comma() == Step::kStop) return;
      } else {
        ++i_;
      }
    }
  }

 private:
  // At an opening quote: moves past the closing quote (or to the end of an unclosed string).
  void skip_string() {
    ++i_;
    while (i_ < t_.size()) {
      char c = t_[i_];
      if (c == '\\') {
        i_ += 2;
      } else {
        ++i_;
        if (c == '"') return;
      }
    }
    i_ = t_.size();
  }

  // At a / or #: blanks the comment it starts. A / followed by anything but / or * ends all
  // removal (kStop): the rest is left for the JSON reader to judge.
  Step comment() {
    if (t_[i_] == '#') {
      line_comment();
      return Step::kContinue;
    }
    t_[i_++] = ' ';
    if (i_ < t_.size() && t_[i_] == '/') {
      line_comment();
      return Step::kContinue;
    }
    if (i_ < t_.size() && t_[i_] == '*') {
      t_[i_++] = ' ';
      block_comment();
      return Step::kContinue;
    }
    return Step::kStop;
  }

  // Blanks from the current byte up to, not including, the next line feed.
  void line_comment() {
    while (i_ < t_.size() && t_[i_] != '\n') t_[i_++] = ' ';
  }

  // Just after /*: blanks up to and including the first */ (or to the end). Line feeds stay so
  // that the lines after a multi-line comment keep their numbers.
  void block_comment() {
    while (i_ < t_.size()) {
      if (t_[i_] == '*' && i_ + 1 < t_.size() && t_[i_ + 1] == '/') {
        t_[i_++] = ' ';
        t_[i_++] = ' ';
        return;
      }
      if (t_[i_] != '\n') t_[i_] = ' ';
      ++i_;
    }
  }

  // At a comma: looks past blanks and comments; a following ] or } makes it a trailing comma.
  Step comma() {
    std::size_t at = i_++;
    while (i_ < t_.size()) {
      char c = t_[i_];
      if (is_blank(c)) {
        ++i_;
      } else if (c == '/' || c == '#') {
        if (comment() == Step::kStop) return Step::kStop;
      } else {
        if (c == ']' || c == '}') t_[at] = ' ';
        return Step::kContinue;  // a quote is handled by the main loop as a string start
      }
    }
    return Step::kContinue;
  }

  std::span<char> t_;
  std::size_t i_ = 0;
};

}  // namespace

void strip_json_comments(std::span<char> text) {
  Stripper(text).run();
}

}  // namespace varlo::resolver
