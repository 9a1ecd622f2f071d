// A project written to a temporary directory, a file system that counts reads, and a walk
// runner whose outcome is easy to compare.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "varlo/dev_dep/dev_dep_walk.h"
#include "varlo/resolver/native_file_system.h"

namespace varlo::dev_dep::testing {

// Passes each call on to the native file system but counts `read_text` alone, by the exact path
// string. The count rises before the read, so failed reads are counted too.
class CountingFileSystem final : public resolver::FileSystem {
 public:
  Result<std::string, resolver::SharedIoError> read_text(std::string_view path) const override {
    {
      // The inner scope releases the lock before the read, so the mutex guards just the map and
      // never a disk access.
      std::lock_guard lock(mutex_);
      ++reads_[std::string(path)];
    }
    return native_.read_text(path);
  }
  resolver::EntryKind entry_kind(std::string_view path) const override {
    return native_.entry_kind(path);
  }
  Result<std::string, resolver::SharedIoError> link_target(std::string_view path) const override {
    return native_.link_target(path);
  }

  size_t total_reads() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& [path, count] : reads_) n += count;
    return n;
  }
  size_t reads_of(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = reads_.find(path);
    return it == reads_.end() ? 0 : it->second;
  }

 private:
  resolver::NativeFileSystem native_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, size_t> reads_;
};

// Filled either by `lists_of`, with `ok` true and no error, or by a failed `walk_path`, which sets
// `error` and leaves the lists empty. Sets make comparisons independent of order.
struct Outcome {
  bool ok = false;
  std::optional<WalkError> error;
  std::set<std::string> change;
  // "path:P", "name:N@DIR" or "glob:G"
  std::set<std::string> create;
  bool startup = false;
};

// The prefix keeps the kinds apart in one set of strings: file name `a.json` above `/p` gives
// `name:a.json@/p`.
inline std::string describe(const resolver::FileCreateInvalidation& c) {
  using C = resolver::FileCreateInvalidation;
  switch (c.kind()) {
    case C::Kind::Path:
      return "path:" + std::string(std::get<C::Path>(c.value).path.path());
    case C::Kind::FileName: {
      const auto& n = std::get<C::FileName>(c.value);
      return "name:" + n.file_name + "@" + std::string(n.above.path());
    }
    case C::Kind::Glob:
      return "glob:" + std::get<C::Glob>(c.value).pattern;
  }
  return {};
}

inline Outcome lists_of(const resolver::Invalidations::Lists& record) {
  Outcome out;
  out.ok = true;
  for (const auto& p : record.file_change) out.change.emplace(p.path());
  for (const auto& c : record.file_create) out.create.insert(describe(c));
  out.startup = record.startup;
  return out;
}

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/varlo-devdep-XXXXXX";
    // `mkdtemp` overwrites the X characters in place, so `tmpl` has to be a writable array.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // Resolves links in the temporary path itself; on macOS, for example, `/tmp` is a link.
    root_ = std::filesystem::canonical(tmpl).string();
    // Must come after `root_` is set, because it interns that path as the project root.
    fresh_resolver();
  }
  void TearDown() override {
    // With an error code, `remove_all` reports a failed cleanup there instead of throwing out of
    // the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A new resolver with an empty cache, as a new JavaScript Resolver would have.
  void fresh_resolver() {
    // Replacing the file system restarts the read counts at zero, and the new `DevDepCache` drops
    // stored records; files already written stay on disk.
    fs_ = std::make_shared<CountingFileSystem>();
    base_.cache = std::make_shared<resolver::Cache>(fs_);
    base_.project_root = base_.cache->intern(root_);
    dev_deps_ = std::make_unique<DevDepCache>();
  }

  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  void write(const std::string& rel, const std::string& text) {
    const std::filesystem::path p = path(rel);
    std::filesystem::create_directories(p.parent_path());
    // Replaces the contents of an existing file. Binary mode keeps line endings exactly as given.
    std::ofstream(p, std::ios::binary) << text;
  }

  Outcome walk(const std::string& rel) { return walk_path(path(rel)); }

  Outcome walk_path(const std::string& file) {
    // The walk object is new each time, but `base_` and `dev_deps_` are shared by successive walks
    // until `fresh_resolver` replaces them.
    DevDepWalk w(base_, *dev_deps_);
    auto done = walk_file(w, file);
    if (!done) {
      Outcome out;
      out.error = done.error();
      return out;
    }
    return lists_of(w.result.take());
  }

  // The record the cache holds for a file, or nullptr.
  std::shared_ptr<const resolver::Invalidations::Lists> stored(const std::string& rel) const {
    return dev_deps_->find(base_.cache->intern(path(rel)));
  }

  std::set<std::string> paths(std::initializer_list<const char*> rels) const {
    std::set<std::string> out;
    for (const char* r : rels) out.insert(path(r));
    return out;
  }

  std::string root_;
  std::shared_ptr<CountingFileSystem> fs_;
  resolver::Resolver base_;
  std::unique_ptr<DevDepCache> dev_deps_;
};

}  // namespace varlo::dev_dep::testing
