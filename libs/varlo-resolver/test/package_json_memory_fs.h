// An in-memory file system for the package.json tests: files, symbolic links, and the
// directories implied by their paths.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "varlo/resolver/file_system.h"

namespace varlo::resolver::testing {

// Nothing here is locked, so entries must be added before threads start reading. The const lookups
// do not change the maps.
class MemoryFileSystem final : public FileSystem {
 public:
  void add_file(std::string path, std::string content) {
    files_[std::move(path)] = std::move(content);
  }
  void add_link(std::string path, std::string target) {
    links_[std::move(path)] = std::move(target);
  }

  Result<std::string, SharedIoError> read_text(std::string_view path) const override {
    auto it = files_.find(std::string(path));
    // 2 is ENOENT. The path must equal a stored key, since links are not followed here.
    if (it == files_.end()) return unexpected(IoError::from_os(2));
    return it->second;
  }

  EntryKind entry_kind(std::string_view path) const override {
    std::string p(path);
    if (auto it = links_.find(p); it != links_.end()) {
      // Only one step is followed, and the target is looked up as written, so links should hold
      // absolute targets.
      EntryKind target = plain_kind(it->second);
      return EntryKind::SYMLINK | target;
    }
    return plain_kind(p);
  }

  Result<std::string, SharedIoError> link_target(std::string_view path) const override {
    auto it = links_.find(std::string(path));
    if (it == links_.end()) return unexpected(IoError::from_os(22));
    return it->second;
  }

 private:
  EntryKind plain_kind(const std::string& p) const {
    if (files_.count(p)) return EntryKind::FILE;
    std::string dir = p.empty() || p.back() == '/' ? p : p + "/";
    // The first key not below `/p/pkg/` starts with it if the directory holds a file. The added
    // slash keeps `/p/pkg2/x` from making `/p/pkg` a directory.
    auto it = files_.lower_bound(dir);
    if (it != files_.end() && it->first.compare(0, dir.size(), dir) == 0) {
      return EntryKind::DIRECTORY;
    }
    return EntryKind::NONE;
  }

  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> links_;
};

}  // namespace varlo::resolver::testing
