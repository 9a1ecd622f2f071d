/*
 * Builds the shared, immutable errors that file operations report, from an errno or from a kind
 * and a message. An errno is reduced to a coarse kind for callers to branch on, while its number
 * and the system's text stay in the error.
 */
#include "varlo/resolver/io_error.h"

#include <cerrno>
#include <cstring>

namespace varlo::resolver {

namespace {

// The system's description of an error number, without touching shared buffers.
std::string describe_errno(int os_errno) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not be in `buffer`.
  const char* text = strerror_r(os_errno, buffer, sizeof buffer);
  // Copied before returning, since the text may lie in the local buffer.
  return text ? std::string(text) : std::string("Unknown error");
}

}  // namespace

IoErrorKind io_error_kind_from_errno(int os_errno) {
  switch (os_errno) {
    case ENOENT:
      return IoErrorKind::NotFound;
    case EACCES:
    case EPERM:
      return IoErrorKind::PermissionDenied;
    case EEXIST:
      return IoErrorKind::AlreadyExists;
    case EINVAL:
    // An overlong path counts as bad input, not as a missing file.
    case ENAMETOOLONG:
      return IoErrorKind::InvalidInput;
    case ENOTDIR:
      return IoErrorKind::NotADirectory;
    case EISDIR:
      return IoErrorKind::IsADirectory;
    case EINTR:
      return IoErrorKind::Interrupted;
    default:
      return IoErrorKind::Other;
  }
}

// On Linux, ENOENT typically gives "No such file or directory (os error 2)".
std::shared_ptr<const IoError> IoError::from_os(int os_errno) {
  std::string message = describe_errno(os_errno);
  message += " (os error ";
  message += std::to_string(os_errno);
  message += ')';
  return std::make_shared<const IoError>(io_error_kind_from_errno(os_errno), os_errno,
                                         std::move(message));
}

std::shared_ptr<const IoError> IoError::with_message(IoErrorKind kind, std::string message) {
  return std::make_shared<const IoError>(kind, 0, std::move(message));
}

}  // namespace varlo::resolver
