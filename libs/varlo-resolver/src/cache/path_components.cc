#include "cache/path_components.h"

namespace varlo::resolver {

namespace {

// The end of `path` once trailing "/" and "/." pieces are removed; a lone leading "/" stays.
size_t trim_end(std::string_view path, size_t end) {
  for (;;) {
    while (end > 1 && path[end - 1] == '/') --end;
    if (end >= 2 && path[end - 1] == '.' && path[end - 2] == '/') {
      --end;
      continue;
    }
    return end;
  }
}

}  // namespace

LastComponent split_last_component(std::string_view path) {
  LastComponent out;
  size_t end = trim_end(path, path.size());
  if (end == 0 || (end == 1 && path[0] == '/')) return out;  // empty path or root
  out.trailing = path.back() == '/';
  size_t slash = path.rfind('/', end - 1);
  size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  out.name = path.substr(start, end - start);
  out.parent = path.substr(0, start == 0 ? 0 : trim_end(path, start));
  return out;
}

}  // namespace varlo::resolver
