// FileSystem on the operating system's calls.
#pragma once

#include "varlo/resolver/file_system.h"

namespace varlo::resolver {

// Stateless. A path holding a NUL byte makes no system call: reads fail with an I/O error and
// entry_kind answers NONE. Only regular files are read: a directory fails as a directory, and a
// pipe, socket or device fails at once instead of blocking or reading without end.
class NativeFileSystem final : public FileSystem {
 public:
  Result<std::string, SharedIoError> read_text(std::string_view path) const override;
  EntryKind entry_kind(std::string_view path) const override;
  Result<std::string, SharedIoError> link_target(std::string_view path) const override;
  bool read_answers_absence() const override { return true; }
};

}  // namespace varlo::resolver
