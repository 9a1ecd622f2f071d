/*
 * Finds the paths on disk that match a glob pattern with `*`, `?`, bracket classes and `**`. The
 * pattern is validated first, since the matcher relies on classes being closed, and is then split
 * at slashes into components that a walker expands from the start directory. Literal components
 * are looked up directly, while wildcard ones list a directory and test its names. Paths gather in
 * an ordered set, so the result is sorted by bytes and has no duplicates.
 */
#include "varlo/support/glob_enumerate.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace varlo::support {

namespace {

// Length of the valid UTF-8 character at s[i], or 0.
size_t utf8_char(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  // Leads 0x80 to 0xC1 give 0: they are continuation bytes or could only start an overlong form.
  // The size check that follows keeps the later reads of s[i + k] inside the view.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
  // The second byte's range depends on the lead. These cases are overlong forms, the surrogates
  // U+D800 to U+DFFF, and values above U+10FFFF.
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 > 0x8F)) {
    return 0;
  }
  return n;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_char(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Needs i < s.size(). A byte that starts no valid character counts as a character of its own value
// with length 1, so loops that step by `len` still advance.
uint32_t decode(std::string_view s, size_t i, size_t& len) {
  len = utf8_char(s, i);
  if (len == 0) {
    len = 1;
    return static_cast<unsigned char>(s[i]);
  }
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (len == 1) return c;
  // Keeps the payload bits of the lead byte. For C3 A9 the mask is 0x1F, giving 3, and the loop
  // makes (3 << 6) | 0x29 = 0xE9.
  uint32_t cp = c & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// The index of the `]` closing the class opened at `open`, or npos.
size_t class_end(std::string_view p, size_t open) {
  size_t i = open + 1;
  if (i < p.size() && p[i] == '!') ++i;
  if (i < p.size() && p[i] == ']') ++i;  // a leading ] is a member
  size_t e = p.find(']', i);
  return e;
}

// Reads the body as single characters and `lo-hi` ranges: `a-z0` is the range a to z, then 0. A
// `-` at either end is a literal, and a reversed range such as `z-a` matches nothing.
bool class_matches(std::string_view body, uint32_t cp) {
  size_t i = 0;
  while (i < body.size()) {
    size_t len = 0;
    uint32_t lo = decode(body, i, len);
    i += len;
    uint32_t hi = lo;
    if (i + 1 < body.size() && body[i] == '-') {
      hi = decode(body, i + 1, len);
      i += 1 + len;
    }
    if (cp >= lo && cp <= hi) return true;
  }
  return false;
}

// Matches one element of the component at p[pi] against name[ni]; returns the lengths taken.
bool match_one(std::string_view p, size_t pi, std::string_view name, size_t ni, size_t& plen,
               size_t& nlen) {
  if (ni >= name.size()) return false;
  uint32_t cp = decode(name, ni, nlen);
  if (p[pi] == '?') {
    plen = 1;
    return true;
  }
  if (p[pi] == '[') {
    // The class must be closed, which validate_enumeration_pattern checks before a walk, because
    // `plen` is computed from its end.
    size_t e = class_end(p, pi);
    size_t b = pi + 1;
    bool negated = b < p.size() && p[b] == '!';
    if (negated) ++b;
    plen = e + 1 - pi;
    return class_matches(p.substr(b, e - b), cp) != negated;
  }
  size_t len = 0;
  uint32_t pc = decode(p, pi, len);
  plen = len;
  return pc == cp;
}

// One stretch between slashes. `text` views the caller's pattern, which must outlive the walk.
// `**` has both flags set, so expand tests `globstar` first.
struct Component {
  std::string_view text;
  bool globstar = false;
  bool wildcard = false;
};

// Splits the pattern into components, dropping empty ones.
std::vector<Component> split(std::string_view pattern) {
  std::vector<Component> out;
  size_t i = 0;
  while (i <= pattern.size()) {
    size_t slash = pattern.find('/', i);
    if (slash == std::string_view::npos) slash = pattern.size();
    std::string_view c = pattern.substr(i, slash - i);
    if (!c.empty()) {
      Component comp{c, c == "**", GlobComponent(c).has_wildcards()};
      // Runs of ** act as one.
      if (!(comp.globstar && !out.empty() && out.back().globstar)) out.push_back(comp);
    }
    i = slash + 1;
  }
  return out;
}

struct Walker {
  std::vector<Component> components;
  bool dir_only = false;
  std::set<std::string> results;
  GlobEnumerateError error;
  bool failed = false;

  // lstat does not follow links, so a dangling link still counts as present; is_dir uses stat, so
  // a link to a directory can be walked.
  static bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }
  static bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  static std::string join(const std::string& dir, std::string_view name) {
    // An empty `dir` stands for the current directory and adds no `./`, so relative patterns give
    // relative paths.
    if (dir.empty()) return std::string(name);
    std::string out = dir;
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
  }

  // The sorted entry names of `dir`; a missing directory has none.
  bool list(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
      if (errno == ENOENT || errno == ENOTDIR) return true;
      failed = true;
      error = GlobEnumerateError{GlobEnumerateError::Kind::Io, std::strerror(errno), dir, errno};
      return false;
    }
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      names.emplace_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return true;
  }

  void emit(const std::string& path) {
    if (dir_only && !is_dir(path)) return;
    results.insert(path);
  }

  // `dir` and every directory below it in depth-first order, following links to directories
  // once each. An explicit stack: the tree's depth is the disk's to choose.
  bool directories_below(const std::string& dir, std::vector<std::string>& out,
                         std::set<std::pair<dev_t, ino_t>>& seen) {
    std::vector<std::string> stack{dir};
    while (!stack.empty()) {
      std::string d = std::move(stack.back());
      stack.pop_back();
      struct stat st;
      if (::stat(d.empty() ? "." : d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (!seen.insert({st.st_dev, st.st_ino}).second) continue;  // a cycle of links
      std::vector<std::string> names;
      if (!list(d, names)) return false;
      // Children go on the stack last name first, so that they come off in sorted order.
      for (auto it = names.rbegin(); it != names.rend(); ++it) {
        std::string child = join(d, *it);
        if (is_dir(child)) stack.push_back(std::move(child));
      }
      out.push_back(std::move(d));
    }
    return true;
  }

  // Matches the components from `index` on below `dir`. Recursion goes at most one level per
  // component, since directories_below handles the depth of the tree with its own stack.
  bool expand(const std::string& dir, size_t index) {
    // Reached only when the pattern has no components, as in `/`; the calls below stop at the last
    // one.
    if (index == components.size()) {
      emit(dir);
      return true;
    }
    const Component& c = components[index];
    bool last = index + 1 == components.size();
    if (c.globstar) {
      std::vector<std::string> dirs;
      std::set<std::pair<dev_t, ino_t>> seen;
      if (!directories_below(dir, dirs, seen)) return false;
      for (const auto& d : dirs) {
        if (last) {
          results.insert(d.empty() ? "." : d);
        } else if (!expand(d, index + 1)) {
          return false;
        }
      }
      return true;
    }
    if (!c.wildcard) {
      // A literal name needs no listing, so this also works for `..` and in directories that may
      // be searched but not read.
      std::string child = join(dir, c.text);
      if (!exists(child)) return true;
      if (last) {
        emit(child);
        return true;
      }
      return !is_dir(child) || expand(child, index + 1);
    }
    std::vector<std::string> names;
    if (!list(dir, names)) return false;
    GlobComponent matcher(c.text);
    for (const auto& n : names) {
      // Names that are not valid UTF-8 are left out of wildcard matches.
      if (!valid_utf8(n) || !matcher.matches(n)) continue;
      std::string child = join(dir, n);
      if (last) {
        emit(child);
      } else if (is_dir(child) && !expand(child, index + 1)) {
        return false;
      }
    }
    return true;
  }
};

}  // namespace

std::string GlobEnumerateError::to_string() const {
  if (kind == Kind::InvalidPattern) return "invalid glob pattern: " + message;
  return path + ": " + message;
}

bool GlobComponent::has_wildcards() const {
  return text_.find_first_of("*?[") != std::string_view::npos;
}

// The whole name must match. Only the latest star needs a retry point, since giving more text to
// an earlier one cannot help. For `*ab` and `aab`, b fails against the second a; the star then
// takes one character and the rest matches.
bool GlobComponent::matches(std::string_view name) const {
  std::string_view p = text_;
  // Iterative match with one backtrack point for the latest star (linear on these names).
  size_t pi = 0, ni = 0;
  size_t star_p = std::string_view::npos, star_n = 0;
  while (ni < name.size() || pi < p.size()) {
    if (pi < p.size() && p[pi] == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      star_p = pi;
      star_n = ni;
      continue;
    }
    size_t plen = 0, nlen = 0;
    if (pi < p.size() && match_one(p, pi, name, ni, plen, nlen)) {
      pi += plen;
      ni += nlen;
      continue;
    }
    // Once the star covers the whole name there is nothing left to retry.
    if (star_p != std::string_view::npos && star_n < name.size()) {
      size_t len = 0;
      decode(name, star_n, len);
      star_n += len;
      pi = star_p;
      ni = star_n;
      continue;
    }
    return false;
  }
  return true;
}

// Splits at slashes before looking at classes, so `[a/b]` fails as an unclosed class in its first
// component.
Result<void, GlobEnumerateError> validate_enumeration_pattern(std::string_view pattern) {
  auto invalid = [](std::string m) {
    return unexpected(
        GlobEnumerateError{GlobEnumerateError::Kind::InvalidPattern, std::move(m), {}, 0});
  };
  size_t i = 0;
  while (i <= pattern.size()) {
    size_t slash = pattern.find('/', i);
    if (slash == std::string_view::npos) slash = pattern.size();
    std::string_view c = pattern.substr(i, slash - i);
    for (size_t k = 0; k < c.size(); ++k) {
      if (c[k] == '*') {
        size_t run = k;
        while (run < c.size() && c[run] == '*') ++run;
        if (run - k > 2) return invalid("more than two `*` in a row");
        if (run - k == 2 && c.size() != 2) return invalid("`**` must form a whole component");
        k = run - 1;
      } else if (c[k] == '[') {
        size_t e = class_end(c, k);
        if (e == std::string_view::npos) return invalid("unclosed `[`");
        // Jumps over the class, so stars inside brackets do not count as runs.
        k = e;
      }
    }
    i = slash + 1;
  }
  return {};
}

Result<std::vector<std::string>, GlobEnumerateError> glob_enumerate(std::string_view pattern) {
  VARLO_TRY_VOID(validate_enumeration_pattern(pattern));
  // Without this an empty pattern would have no components and emit the empty path.
  if (pattern.empty()) return std::vector<std::string>{};
  Walker w;
  w.components = split(pattern);
  // split drops the trailing slash, so its meaning, directories only, is kept here.
  w.dir_only = !pattern.empty() && pattern.back() == '/';
  std::string start = !pattern.empty() && pattern[0] == '/' ? "/" : "";
  if (!w.expand(start, 0)) return unexpected(std::move(w.error));
  return std::vector<std::string>(w.results.begin(), w.results.end());
}

}  // namespace varlo::support
