/*
 * Collects what can make a resolution result stale: files whose creation or change matters, and a
 * startup flag. The add methods feed two sets that keep equal entries once, and merge folds in
 * another collection. Results leave as copies or through take, which also resets the flag.
 */
#include "varlo/resolver/invalidations.h"

#include <functional>

namespace varlo::resolver {

namespace {

// The shifts make the order of calls count, and the constant keeps zeros from vanishing: mix(0, 0)
// gives 0x9E3779B97F4A7C15.
uint64_t mix(uint64_t h, uint64_t x) {
  h ^= x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

uint64_t kind_seed(FileCreateInvalidation::Kind kind) {
  return static_cast<uint64_t>(kind) * 0xFF51AFD7ED558CCDull;
}

}  // namespace

// Hashes the two fields without needing a FileCreateInvalidation to hold them. It has to give the
// same number as Hash does for a stored FileName entry, or add_create_above would miss entries
// already recorded; Hash therefore calls it too.
size_t FileCreateInvalidation::file_name_hash(std::string_view file_name,
                                              const InternedPath& above) {
  uint64_t h = kind_seed(Kind::FileName);
  h = mix(h, std::hash<std::string_view>{}(file_name));
  h = mix(h, above.hash());
  return static_cast<size_t>(h);
}

size_t FileCreateInvalidation::Hash::operator()(const FileCreateInvalidation& v) const {
  uint64_t h = kind_seed(v.kind());
  switch (v.kind()) {
    case Kind::Path:
      h = mix(h, std::get<Path>(v.value).path.hash());
      break;
    case Kind::FileName: {
      const auto& f = std::get<FileName>(v.value);
      return file_name_hash(f.file_name, f.above);
    }
    case Kind::Glob:
      h = mix(h, std::hash<std::string_view>{}(std::get<Glob>(v.value).pattern));
      break;
  }
  return static_cast<size_t>(h);
}

void Invalidations::add_create_path(const InternedPath& path) {
  file_create_.insert(FileCreateInvalidation{FileCreateInvalidation::Path{path}});
}

void Invalidations::add_create_above(std::string_view file_name, const InternedPath& directory) {
  // The same condition is recorded again and again (every lookup of a package from one
  // directory): look it up by its fields before copying the name.
  file_create_.insert_new(
      FileCreateInvalidation::file_name_hash(file_name, directory),
      [&](const FileCreateInvalidation& v) {
        // An entry of another kind can share the hash; get_if then gives null and the entry counts
        // as different, where std::get would throw.
        const auto* f = std::get_if<FileCreateInvalidation::FileName>(&v.value);
        return f != nullptr && f->above == directory && f->file_name == file_name;
      },
      [&] {
        return FileCreateInvalidation{
            FileCreateInvalidation::FileName{std::string(file_name), directory}};
      });
}

void Invalidations::add_create_glob(std::string_view pattern) {
  file_create_.insert(FileCreateInvalidation{FileCreateInvalidation::Glob{std::string(pattern)}});
}

void Invalidations::add_change(const InternedPath& path) {
  file_change_.insert(path);
}

void Invalidations::set_startup() {
  startup_ = true;
}

bool Invalidations::invalidate_on_startup() const {
  return startup_;
}

void Invalidations::merge(const Invalidations& other) {
  // Merging with itself adds nothing, and the loops below would insert into the very sets they
  // iterate over.
  if (&other == this) return;
  for (const auto& c : other.file_create_.items()) file_create_.insert(c);
  for (const auto& c : other.file_change_.items()) file_change_.insert(c);
  if (other.startup_) startup_ = true;
}

std::vector<FileCreateInvalidation> Invalidations::invalidate_on_file_create() const {
  const auto items = file_create_.items();
  return {items.begin(), items.end()};
}

std::vector<InternedPath> Invalidations::invalidate_on_file_change() const {
  const auto items = file_change_.items();
  return {items.begin(), items.end()};
}

Invalidations::Lists Invalidations::take() {
  Lists lists;
  lists.file_create = file_create_.take();
  lists.file_change = file_change_.take();
  lists.startup = startup_;
  // Without this, a second take would report startup again although nothing had set it since.
  startup_ = false;
  return lists;
}

void Invalidations::clear() {
  file_create_.clear();
  file_change_.clear();
  startup_ = false;
}

}  // namespace varlo::resolver
