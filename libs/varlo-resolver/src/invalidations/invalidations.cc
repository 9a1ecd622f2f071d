#include "varlo/resolver/invalidations.h"

#include <functional>

namespace varlo::resolver {

size_t FileCreateInvalidation::Hash::operator()(const FileCreateInvalidation& v) const {
  auto mix = [](uint64_t h, uint64_t x) {
    h ^= x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
  };
  uint64_t h = static_cast<uint64_t>(v.value.index()) * 0xFF51AFD7ED558CCDull;
  switch (v.kind()) {
    case Kind::Path:
      h = mix(h, std::get<Path>(v.value).path.hash());
      break;
    case Kind::FileName: {
      const auto& f = std::get<FileName>(v.value);
      h = mix(h, std::hash<std::string_view>{}(f.file_name));
      h = mix(h, f.above.hash());
      break;
    }
    case Kind::Glob:
      h = mix(h, std::hash<std::string_view>{}(std::get<Glob>(v.value).pattern));
      break;
  }
  return static_cast<size_t>(h);
}

void Invalidations::insert_create(FileCreateInvalidation value) {
  std::lock_guard lock(create_mutex_);
  file_create_.insert(std::move(value));
}

void Invalidations::add_create_path(const InternedPath& path) {
  insert_create({FileCreateInvalidation::Path{path}});
}

void Invalidations::add_create_above(std::string_view file_name, const InternedPath& directory) {
  insert_create({FileCreateInvalidation::FileName{std::string(file_name), directory}});
}

void Invalidations::add_create_glob(std::string_view pattern) {
  insert_create({FileCreateInvalidation::Glob{std::string(pattern)}});
}

void Invalidations::add_change(const InternedPath& path) {
  std::lock_guard lock(change_mutex_);
  file_change_.insert(path);
}

void Invalidations::set_startup() {
  startup_.store(true, std::memory_order_relaxed);
}

bool Invalidations::invalidate_on_startup() const {
  return startup_.load(std::memory_order_relaxed);
}

void Invalidations::merge(const Invalidations& other) {
  if (&other == this) return;
  // Copy out under the other record's guard, insert under ours: never both guards at once.
  std::vector<FileCreateInvalidation> creates = other.invalidate_on_file_create();
  {
    std::lock_guard lock(create_mutex_);
    for (auto& c : creates) file_create_.insert(std::move(c));
  }
  std::vector<InternedPath> changes = other.invalidate_on_file_change();
  {
    std::lock_guard lock(change_mutex_);
    for (auto& c : changes) file_change_.insert(std::move(c));
  }
  if (other.invalidate_on_startup()) set_startup();
}

std::vector<FileCreateInvalidation> Invalidations::invalidate_on_file_create() const {
  std::lock_guard lock(create_mutex_);
  return file_create_.items();
}

std::vector<InternedPath> Invalidations::invalidate_on_file_change() const {
  std::lock_guard lock(change_mutex_);
  return file_change_.items();
}

Invalidations::Lists Invalidations::take() {
  Lists lists;
  {
    std::lock_guard lock(create_mutex_);
    lists.file_create = file_create_.take();
  }
  {
    std::lock_guard lock(change_mutex_);
    lists.file_change = file_change_.take();
  }
  lists.startup = startup_.exchange(false, std::memory_order_relaxed);
  return lists;
}

void Invalidations::clear() {
  {
    std::lock_guard lock(create_mutex_);
    file_create_.clear();
  }
  {
    std::lock_guard lock(change_mutex_);
    file_change_.clear();
  }
  startup_.store(false, std::memory_order_relaxed);
}

}  // namespace varlo::resolver
