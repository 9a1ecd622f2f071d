// The three questions the resolver asks a file system. Implementations must be usable from
// several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "varlo/resolver/bitmask.h"
#include "varlo/resolver/io_error.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

// What a path is. A symbolic link carries SYMLINK plus the kind of its target, if any.
enum class EntryKind : uint8_t {
  NONE = 0,
  FILE = 1,
  DIRECTORY = 2,
  SYMLINK = 4,
};

template <>
struct EnableBitmask<EntryKind> : std::true_type {};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole content of the file as UTF-8 text.
  virtual Result<std::string, SharedIoError> read_text(std::string_view path) const = 0;
  // What the path is; NONE when it cannot be examined. Never fails.
  virtual EntryKind entry_kind(std::string_view path) const = 0;
  // The target stored in the symbolic link, exactly as stored (absolute or relative).
  virtual Result<std::string, SharedIoError> link_target(std::string_view path) const = 0;

  // Whether read_text can stand in for a kind question before it: a read that succeeds means
  // entry_kind would find a file, one that fails with NotFound or NotADirectory means it would
  // find none, and reading anything but a regular file fails at once, without blocking. A file
  // system behind callbacks promises none of this (every failed read is "not found" there).
  virtual bool read_answers_absence() const { return false; }
};

}  // namespace varlo::resolver
