// A fresh temporary directory, removed with everything in it at the end of a test.
#pragma once

#include <string>
#include <string_view>

namespace varlo::resolver::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's canonical path (no symbolic links in it).
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
  }

  void write(std::string_view relative, std::string_view content) const;
  void mkdir(std::string_view relative) const;
  void symlink(std::string_view relative, std::string_view target) const;

 private:
  std::string path_;
};

}  // namespace varlo::resolver::testing
