// An in-memory FileSystem for tests that counts its calls: files, directories and symbolic
// links, with a hook for interleaving threads.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "varlo/resolver/file_system.h"

namespace varlo::resolver::testing {

class CountingFileSystem final : public FileSystem {
 public:
  // Parents are added as directories.
  void add_file(std::string_view path, std::string_view content = "");
  void add_dir(std::string_view path);
  void add_link(std::string_view path, std::string_view target);

  Result<std::string, SharedIoError> read_text(std::string_view path) const override;
  EntryKind entry_kind(std::string_view path) const override;
  Result<std::string, SharedIoError> link_target(std::string_view path) const override;

  mutable std::atomic<int> reads{0};
  mutable std::atomic<int> kinds{0};
  mutable std::atomic<int> links{0};

  // Called (outside any lock) at the start of every link_target, for tests that need to
  // interleave threads.
  std::function<void(std::string_view path)> on_link_target;

 private:
  struct Entry {
    EntryKind kind;
    std::string data;  // file content or link target
  };
  EntryKind kind_following(std::string_view path, int depth) const;

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace varlo::resolver::testing
