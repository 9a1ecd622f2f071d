/*
 * Finds the names that a source text binds to the result of a createRequire call, working on raw
 * bytes instead of a parse tree. Each occurrence of the word is checked forwards for the
 * parenthesis of a call, then followed backwards through wrappers to a plain `=` and the name
 * before it. The returned views point into the source text, so that text must outlive them.
 */
#include "varlo/dev_dep/require_bindings.h"

#include <algorithm>
#include <cstddef>

namespace varlo::dev_dep {

namespace {

constexpr std::string_view kCreateRequire = "createRequire";
// Wrappers skipped between the `=` and the call: `(`, `() =>`, `(0, ` and comments.
constexpr int kMaxWrappers = 16;

bool is_name_byte(char c) {
  // Bytes from 0x80 up count as part of a name, which keeps UTF-8 identifiers in one piece.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Moves `p` back over spaces and block comments ending just before it.
size_t skip_space_back(std::string_view s, size_t p) {
  for (;;) {
    while (p > 0 && is_space(s[p - 1])) --p;
    if (p >= 2 && s[p - 1] == '/' && s[p - 2] == '*') {
      const size_t open = s.rfind("/*", p - 2);
      if (open == std::string_view::npos) return p;
      p = open;
      continue;
    }
    return p;
  }
}

size_t skip_space_forward(std::string_view s, size_t p) {
  for (;;) {
    while (p < s.size() && is_space(s[p])) ++p;
    if (s.substr(p, 2) == "/*") {
      const size_t close = s.find("*/", p + 2);
      // An unclosed comment swallows the rest of the text; the caller then sees the end and drops
      // the occurrence.
      if (close == std::string_view::npos) return s.size();
      p = close + 2;
      continue;
    }
    return p;
  }
}

size_t skip_name_back(std::string_view s, size_t p) {
  while (p > 0 && is_name_byte(s[p - 1])) --p;
  return p;
}

// The name assigned the createRequire call whose callee text starts at `callee`, or empty.
std::string_view bound_name(std::string_view s, size_t callee) {
  size_t p = callee;
  // A member callee: module.createRequire, node_module.createRequire.
  while (p > 0 && s[p - 1] == '.') p = skip_name_back(s, p - 1);
  // For `r = (0, m.createRequire)(u)`, p starts at `m`, steps over `,` and `0`, then over `(`, and
  // stops behind the `=`.
  for (int i = 0; i < kMaxWrappers; ++i) {
    p = skip_space_back(s, p);
    if (p >= 1 && s[p - 1] == '(') {
      --p;
    } else if (p >= 2 && s[p - 1] == '>' && s[p - 2] == '=') {
      p -= 2;
    } else if (p >= 1 && s[p - 1] == ')') {
      // Going backwards, `)` can be accepted only as the end of an empty parameter list, the `()`
      // of `() =>`.
      const size_t q = skip_space_back(s, p - 1);
      if (q == 0 || s[q - 1] != '(') return {};
      p = q - 1;
    } else if (p >= 1 && s[p - 1] == ',') {
      const size_t q = skip_space_back(s, p - 1);
      if (q == 0 || s[q - 1] != '0') return {};
      p = q - 1;
    } else {
      break;
    }
  }
  if (p == 0 || s[p - 1] != '=') return {};
  --p;
  // Not ==, !=, <=, >=, += and the like.
  if (p > 0 && std::string_view("=!<>+-*/%&|^?").find(s[p - 1]) != std::string_view::npos) {
    return {};
  }
  const size_t end = skip_space_back(s, p);
  const size_t begin = skip_name_back(s, end);
  if (begin == end || (s[begin] >= '0' && s[begin] <= '9')) return {};
  if (begin > 0 && s[begin - 1] == '.') return {};  // a property, not a binding
  return s.substr(begin, end - begin);
}

}  // namespace

std::vector<std::string_view> require_bindings(std::string_view source) {
  std::vector<std::string_view> names;
  for (size_t at = source.find(kCreateRequire); at != std::string_view::npos;
       at = source.find(kCreateRequire, at + kCreateRequire.size())) {
    const size_t after = skip_space_forward(source, at + kCreateRequire.size());
    // A `)` covers `(0, m.createRequire)(url)`, where the name is closed off before the call. An
    // import list has `}` or `,` here and is skipped.
    if (after >= source.size() || (source[after] != '(' && source[after] != ')')) continue;
    // `__createRequire` and other renamed imports of the same function.
    const std::string_view name = bound_name(source, skip_name_back(source, at));
    if (name.empty() || name == "require") continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

}  // namespace varlo::dev_dep
