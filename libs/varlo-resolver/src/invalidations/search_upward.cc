#include "varlo/resolver/search_upward.h"

#include "varlo/resolver/cache.h"
#include "varlo/resolver/package_json.h"

namespace varlo::resolver {

namespace {

constexpr std::string_view kPackageJson = "package.json";

bool names_nothing(const ResolverError& error) {
  const auto* io = error.get_if<ResolverError::IOError>();
  if (io == nullptr || io->error == nullptr) return false;
  return io->error->kind() == IoErrorKind::NotFound ||
         io->error->kind() == IoErrorKind::NotADirectory;
}

// Whether `file` is a file. A package.json already read successfully is one. Where a read
// answers absence as a kind question would (the operating system's file system), a package.json
// is read at once instead of asked about first: its callers read it next anyway, so a found
// one costs no question of its own, and "not found" is the same answer lstat gives. Any other
// read failure asks the kind, so an unreadable file is still found and reports its error.
bool is_file(const InternedPath& file, std::string_view file_name, Cache& cache) {
  const PackageJsonLoad* loaded = file.loaded_package_json();
  const bool reads_first = file_name == kPackageJson && cache.fs().read_answers_absence();
  if (!loaded && reads_first && !file.is_too_long()) loaded = load_package_json(file, cache);
  if (loaded) {
    if (loaded->has_value()) return true;
    if (reads_first && names_nothing(loaded->error())) return false;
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
  if (is_file(file, file_name, cache)) {
    invalidations.add_change(file);
    return file;
  }
  if (start == resolver.project_root) return std::nullopt;
  invalidations.add_create_above(file_name, start);
  for (const InternedPath* dir = start.parent(); dir; dir = dir->parent()) {
    if (dir->is_node_modules()) return std::nullopt;
    file = dir->join(cache, file_name);
    if (is_file(file, file_name, cache)) {
      invalidations.add_change(file);
      return file;
    }
    if (*dir == resolver.project_root) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace varlo::resolver
