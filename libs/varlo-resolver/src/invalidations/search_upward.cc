#include "varlo/resolver/search_upward.h"

#include "varlo/resolver/cache.h"

namespace varlo::resolver {

namespace {

// A file already read successfully as package.json is a file: no need to ask the file system.
bool is_file(const InternedPath& file, const Cache& cache) {
  if (const PackageJsonLoad* loaded = file.loaded_package_json(); loaded && loaded->has_value()) {
    return true;
  }
  return file.is_file(cache);
}

}  // namespace

std::optional<InternedPath> search_upward(const Resolver& resolver, const InternedPath& start,
                                          std::string_view file_name,
                                          Invalidations& invalidations) {
  Cache& cache = resolver.path_cache();
  if (start.is_node_modules()) return std::nullopt;
  InternedPath file = start.join(cache, file_name);
  if (is_file(file, cache)) {
    invalidations.add_change(file);
    return file;
  }
  if (start == resolver.project_root) return std::nullopt;
  invalidations.add_create_above(file_name, start);
  for (const InternedPath* dir = start.parent(); dir; dir = dir->parent()) {
    if (dir->is_node_modules()) return std::nullopt;
    file = dir->join(cache, file_name);
    if (is_file(file, cache)) {
      invalidations.add_change(file);
      return file;
    }
    if (*dir == resolver.project_root) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace varlo::resolver
