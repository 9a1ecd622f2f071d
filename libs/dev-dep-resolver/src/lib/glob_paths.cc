#include "lib/glob_paths.h"

#include <sys/stat.h>

#include <unordered_set>
#include <utility>

#include "varlo/support/utf8.h"

namespace varlo::dev_dep {

namespace {

struct Component {
  std::string_view text;
  bool literal = false;  // from the directory: no escapes, every byte is itself
};

void split_into(std::string_view path, bool literal, std::vector<Component>& out) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view c = path.substr(i, slash - i);
    if (c.empty() || c == ".") {
      // nothing
    } else if (c == "..") {
      if (!out.empty()) out.pop_back();
    } else {
      out.push_back({c, literal});
    }
    i = slash + 1;
  }
}

// Enumerator text for literal bytes: the metacharacters it knows become one-member classes.
void append_literal_for_enumeration(std::string_view text, std::string& out) {
  for (const char c : text) {
    if (c == '*' || c == '?' || c == '[') {
      out.push_back('[');
      out.push_back(c);
      out.push_back(']');
    } else {
      out.push_back(c);
    }
  }
}

// Enumerator text for a pattern component: wildcards stay, escaped characters are literal.
void append_pattern_for_enumeration(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      append_literal_for_enumeration(text.substr(++i, 1), out);
    } else {
      out.push_back(text[i]);
    }
  }
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file inside a matched directory is taken only when its name has an extension: a computed
// import loads modules and data files, while extensionless files there (LICENSE, Makefile, a
// .DS_Store) would be lexed as JavaScript and could fail the whole walk.
bool has_extension(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
}

}  // namespace

std::string_view parent_directory(std::string_view file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

GlobPaths glob_below(std::string_view dir, std::string_view pattern_path) {
  std::vector<Component> components;
  bool absolute = false;
  if (!pattern_path.empty() && pattern_path.front() == '/') {
    absolute = true;
  } else {
    absolute = !dir.empty() && dir.front() == '/';
    split_into(dir, true, components);
  }
  split_into(pattern_path, false, components);
  const bool trailing = !pattern_path.empty() && pattern_path.back() == '/';

  GlobPaths out;
  std::string recorded;
  if (absolute) {
    recorded.push_back('/');
    out.enumerated.push_back('/');
  }
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) {
      recorded.push_back('/');
      out.enumerated.push_back('/');
    }
    recorded.append(components[i].text);
    if (components[i].literal) {
      append_literal_for_enumeration(components[i].text, out.enumerated);
    } else {
      append_pattern_for_enumeration(components[i].text, out.enumerated);
    }
  }
  if (trailing && !components.empty()) {
    recorded.push_back('/');
    out.enumerated.push_back('/');
  }
  out.recorded = support::utf8_lossy(recorded);
  return out;
}

Result<std::vector<std::string>, support::GlobEnumerateError> enumerate_glob(
    const GlobPaths& glob) {
  VARLO_TRY_VOID(support::validate_enumeration_pattern(glob.enumerated));
  auto matches = support::glob_enumerate(glob.enumerated);
  if (!matches) return unexpected(std::move(matches).error());
  std::vector<std::string> files;
  // A final `**` matches a directory and every directory below it; listing the files below
  // the topmost one already covers the rest.
  std::unordered_set<std::string> expanded;
  auto below_expanded = [&](std::string_view dir) {
    for (size_t slash = dir.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = dir.rfind('/', slash - 1)) {
      if (expanded.count(std::string(dir.substr(0, slash)))) return true;
    }
    return false;
  };
  for (std::string& match : *matches) {
    if (!is_directory(match)) {
      files.push_back(std::move(match));
      continue;
    }
    if (below_expanded(match)) continue;
    expanded.insert(match);
    std::string below;
    append_literal_for_enumeration(match, below);
    below.append(match.back() == '/' ? "**/*" : "/**/*");
    auto inside = support::glob_enumerate(below);
    if (!inside) return unexpected(std::move(inside).error());
    for (std::string& path : *inside) {
      if (has_extension(path) && is_regular_file(path)) files.push_back(std::move(path));
    }
  }
  return files;
}

}  // namespace varlo::dev_dep
