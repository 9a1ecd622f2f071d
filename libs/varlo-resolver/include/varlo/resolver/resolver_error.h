// The failure of a resolution. Errors are values: copying one copies everything except the
// shared I/O error inside IOError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "varlo/resolver/io_error.h"
#include "varlo/resolver/specifier_error.h"

namespace varlo::resolver {

// Failures found in a package.json exports or imports map.
enum class PackageJsonErrorKind : uint8_t {
  InvalidPackageTarget,
  PackagePathNotExported,
  InvalidSpecifier,
  ImportNotDefined,
};

// "InvalidPackageTarget", "PackagePathNotExported", "InvalidSpecifier" or "ImportNotDefined".
std::string_view package_json_error_kind_name(PackageJsonErrorKind kind);

struct ResolverError;

// Owns a nested ResolverError and copies it deeply, so that errors stay plain values.
class BoxedResolverError {
 public:
  explicit BoxedResolverError(ResolverError error);
  BoxedResolverError(const BoxedResolverError& other);
  BoxedResolverError(BoxedResolverError&&) noexcept = default;
  BoxedResolverError& operator=(const BoxedResolverError& other);
  BoxedResolverError& operator=(BoxedResolverError&&) noexcept = default;
  ~BoxedResolverError();

  const ResolverError& operator*() const { return *error_; }
  const ResolverError* operator->() const { return error_.get(); }

 private:
  std::unique_ptr<ResolverError> error_;
};

// Paths inside errors are owned byte strings (not necessarily UTF-8).
struct ResolverError {
  struct UnknownScheme {
    std::string scheme;
  };
  struct UnknownError {};
  struct FileNotFound {
    std::string relative;  // the specifier's path as parsed
    std::string from;      // what it was resolved against
  };
  struct ModuleNotFound {
    std::string module;
  };
  struct ModuleEntryNotFound {
    std::string module;
    std::string entry_path;
    std::string package_path;
    std::string field;
  };
  struct ModuleSubpathNotFound {
    std::string module;
    std::string path;
    std::string package_path;
  };
  struct JsonError {
    std::string path;
    uint64_t line = 0;    // 1-based
    uint64_t column = 0;  // 1-based byte position within the line
    std::string message;
  };
  struct IOError {
    SharedIoError error;
  };
  struct PackageJsonError {
    std::string module;
    std::string path;
    PackageJsonErrorKind error;
  };
  struct PackageJsonNotFound {
    std::string from;
  };
  struct InvalidSpecifier {
    SpecifierError error;
  };
  struct TsConfigExtendsNotFound {
    std::string tsconfig;
    BoxedResolverError error;
  };

  // Tag values 0 to 11, in this order.
  enum class Kind : uint8_t {
    UnknownScheme,
    UnknownError,
    FileNotFound,
    ModuleNotFound,
    ModuleEntryNotFound,
    ModuleSubpathNotFound,
    JsonError,
    IOError,
    PackageJsonError,
    PackageJsonNotFound,
    InvalidSpecifier,
    TsConfigExtendsNotFound,
  };

  std::variant<UnknownScheme, UnknownError, FileNotFound, ModuleNotFound, ModuleEntryNotFound,
               ModuleSubpathNotFound, JsonError, IOError, PackageJsonError, PackageJsonNotFound,
               InvalidSpecifier, TsConfigExtendsNotFound>
      value;

  Kind kind() const { return static_cast<Kind>(value.index()); }

  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&value);
  }

  static ResolverError unknown_scheme(std::string scheme) {
    return {UnknownScheme{std::move(scheme)}};
  }
  static ResolverError unknown() { return {UnknownError{}}; }
  static ResolverError file_not_found(std::string relative, std::string from) {
    return {FileNotFound{std::move(relative), std::move(from)}};
  }
  static ResolverError module_not_found(std::string module) {
    return {ModuleNotFound{std::move(module)}};
  }
  static ResolverError module_entry_not_found(std::string module, std::string entry_path,
                                              std::string package_path, std::string field) {
    return {ModuleEntryNotFound{std::move(module), std::move(entry_path), std::move(package_path),
                                std::move(field)}};
  }
  static ResolverError module_subpath_not_found(std::string module, std::string path,
                                                std::string package_path) {
    return {ModuleSubpathNotFound{std::move(module), std::move(path), std::move(package_path)}};
  }
  static ResolverError json(std::string path, uint64_t line, uint64_t column, std::string message) {
    return {JsonError{std::move(path), line, column, std::move(message)}};
  }
  static ResolverError io(SharedIoError error) { return {IOError{std::move(error)}}; }
  static ResolverError package_json(std::string module, std::string path,
                                    PackageJsonErrorKind kind) {
    return {PackageJsonError{std::move(module), std::move(path), kind}};
  }
  static ResolverError package_json_not_found(std::string from) {
    return {PackageJsonNotFound{std::move(from)}};
  }
  static ResolverError invalid_specifier(SpecifierError error) { return {InvalidSpecifier{error}}; }
  static ResolverError tsconfig_extends_not_found(std::string tsconfig, ResolverError cause);
};

// "UnknownScheme", "UnknownError", "FileNotFound", ... "TsConfigExtendsNotFound".
std::string_view resolver_error_kind_name(ResolverError::Kind kind);

// The "Circular symlink" I/O error reported when canonicalisation meets a cycle of links.
ResolverError circular_symlink_error();

}  // namespace varlo::resolver
