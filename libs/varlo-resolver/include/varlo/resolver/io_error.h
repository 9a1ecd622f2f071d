// The I/O error carried by ResolverError::IOError: shared between every copy of the error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace varlo::resolver {

enum class IoErrorKind : uint8_t {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  NotADirectory,
  IsADirectory,
  Interrupted,
  Other,
};

class IoError {
 public:
  // An error reported by the operating system with error number `os_errno`.
  static std::shared_ptr<const IoError> from_os(int os_errno);
  // An error made with its own message (for example "Circular symlink").
  static std::shared_ptr<const IoError> with_message(IoErrorKind kind, std::string message);

  IoErrorKind kind() const { return kind_; }
  // The operating-system error number, or 0 for an error made with a message.
  int os_errno() const { return os_errno_; }
  // The display text: for an operating-system error its description followed by
  // " (os error N)"; otherwise the message it was made with.
  const std::string& message() const { return message_; }

  IoError(IoErrorKind kind, int os_errno, std::string message)
      : kind_(kind), os_errno_(os_errno), message_(std::move(message)) {}

 private:
  IoErrorKind kind_;
  int os_errno_;
  std::string message_;
};

using SharedIoError = std::shared_ptr<const IoError>;

// The kind an operating-system error number maps to.
IoErrorKind io_error_kind_from_errno(int os_errno);

}  // namespace varlo::resolver
