/*
 * Makes a uniquely named directory under the system's temporary directory and removes the tree in
 * the destructor. The helpers take paths relative to it and create missing parents first.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace varlo::resolver::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varlo-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(pattern).string();
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view relative, std::string_view content) const {
  std::filesystem::path p = *this / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}

void TempDir::mkdir(std::string_view relative) const {
  std::filesystem::create_directories(*this / relative);
}

void TempDir::symlink(std::string_view relative, std::string_view target) const {
  std::filesystem::path p = *this / relative;
  std::filesystem::create_directories(p.parent_path());
  // The target is stored as given and need not exist.
  if (::symlink(std::string(target).c_str(), p.c_str()) != 0)
    throw std::runtime_error("symlink failed");
}

}  // namespace varlo::resolver::testing
