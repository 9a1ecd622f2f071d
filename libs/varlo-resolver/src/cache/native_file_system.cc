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

}  // namespace

Result<std::string, SharedIoError> NativeFileSystem::read_text(std::string_view path) const {
  CPath p(path);
  if (!p.ok()) return unexpected(nul_byte_error());
  int fd;
  do {
    fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return unexpected(IoError::from_os(errno));

  std::string out;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  size_t used = 0;
  for (;;) {
    if (out.size() - used < 4096) out.resize(std::max<size_t>(out.capacity(), used + 8192));
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return unexpected(IoError::from_os(err));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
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
