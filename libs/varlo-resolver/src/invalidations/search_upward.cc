#include "varlo/resolver/search_upward.h"

namespace varlo::resolver {

std::optional<InternedPath> search_upward(const Resolver& resolver, const InternedPath& start,
                                          std::string_view file_name,
                                          Invalidations& invalidations) {
  Cache& cache = resolver.path_cache();
  if (start.is_node_modules()) return std::nullopt;
  InternedPath file = start.join(cache, file_name);
  if (file.is_file(cache)) {
    invalidations.add_change(file);
    return file;
  }
  if (start == resolver.project_root) return std::nullopt;
  invalidations.add_create_above(file_name, start);
  for (const InternedPath* dir = start.parent(); dir; dir = dir->parent()) {
    if (dir->is_node_modules()) return std::nullopt;
    file = dir->join(cache, file_name);
    if (file.is_file(cache)) {
      invalidations.add_change(file);
      return file;
    }
    if (*dir == resolver.project_root) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace varlo::resolver
