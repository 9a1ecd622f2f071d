#include "varlo/resolver/native_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "varlo/support/utf8.h"

namespace varlo::resolver {

namespace {

// A NUL-terminated copy of a path; small paths stay on the stack.
class CPath {
 public:
  explicit CPath(std::string_view path) {
    ok_ = path.find('\0') == std::string_view::npos;
    if (!ok_) return;
    if (path.size() < sizeof small_) {
      std::memcpy(small_, path.data(), path.size());
      small_[path.size()] = '\0';
      ptr_ = small_;
    } else {
      big_.assign(path.begin(), path.end());
      big_.push_back('\0');
      ptr_ = big_.data();
    }
  }
  bool ok() const { return ok_; }
  const char* c_str() const { return ptr_; }

 private:
  bool ok_ = false;
  const char* ptr_ = nullptr;
  char small_[512];
  std::vector<char> big_;
};

SharedIoError nul_byte_error() {
  static const SharedIoError error = IoError::with_message(
      IoErrorKind::InvalidInput, "file name contained an unexpected NUL byte");
  return error;
}

// The error of a failed open. The usual ones are shared: a missing package.json is read for
// every directory a search passes, and each result is kept for the life of the cache.
SharedIoError open_error(int os_errno) {
  static const SharedIoError not_found = IoError::from_os(ENOENT);
  static const SharedIoError not_a_directory = IoError::from_os(ENOTDIR);
  if (os_errno == ENOENT) return not_found;
  if (os_errno == ENOTDIR) return not_a_directory;
  return IoError::from_os(os_errno);
}

SharedIoError not_regular_error() {
  static const SharedIoError error =
      IoError::with_message(IoErrorKind::InvalidInput, "not a regular file");
  return error;
}

}  // namespace

Result<std::string, SharedIoError> NativeFileSystem::read_text(std::string_view path) const {
  CPath p(path);
  if (!p.ok()) return unexpected(nul_byte_error());
  int fd;
  do {
    // Non-blocking, so that opening a named pipe returns at once; a regular file reads alike.
    fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return unexpected(open_error(errno));

  std::string out;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return unexpected(IoError::from_os(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return unexpected(S_ISDIR(st.st_mode) ? IoError::from_os(EISDIR) : not_regular_error());
  }
  // Sized to the file, one byte more: a read that comes short of the room it was given has
  // reached the end, so the usual small file costs one read and no growth. A file that grows
  // while it is read doubles the room.
  const size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  out.resize(size == 0 ? 4096 : size + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    const size_t room = out.size() - used;
    ssize_t n = ::read(fd, out.data() + used, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return unexpected(IoError::from_os(err));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    // The whole of what the size said, and less than asked for: the end of the file.
    if (size > 0 && used >= size && static_cast<size_t>(n) < room) break;
  }
  ::close(fd);
  out.resize(used);
  if (!support::is_valid_utf8(out)) {
    return unexpected(
        IoError::with_message(IoErrorKind::InvalidData, "stream did not contain valid UTF-8"));
  }
  return out;
}

EntryKind NativeFileSystem::entry_kind(std::string_view path) const {
  CPath p(path);
  if (!p.ok()) return EntryKind::NONE;
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return EntryKind::NONE;
  if (S_ISREG(st.st_mode)) return EntryKind::FILE;
  if (S_ISDIR(st.st_mode)) return EntryKind::DIRECTORY;
  if (!S_ISLNK(st.st_mode)) return EntryKind::NONE;
  if (::stat(p.c_str(), &st) != 0) return EntryKind::SYMLINK;
  if (S_ISREG(st.st_mode)) return EntryKind::SYMLINK | EntryKind::FILE;
  if (S_ISDIR(st.st_mode)) return EntryKind::SYMLINK | EntryKind::DIRECTORY;
  return EntryKind::SYMLINK;
}

Result<std::string, SharedIoError> NativeFileSystem::link_target(std::string_view path) const {
  CPath p(path);
  if (!p.ok()) return unexpected(nul_byte_error());
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(p.c_str(), buffer.data(), buffer.size());
    if (n < 0) return unexpected(IoError::from_os(errno));
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // the target may have been cut: grow and ask again
  }
}

}  // namespace varlo::resolver
