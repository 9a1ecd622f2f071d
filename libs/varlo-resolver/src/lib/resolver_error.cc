/*
 * Implements the resolver's error type: deep copies of a boxed nested error, two factories, and
 * the fixed text for each kind enum. A tsconfig error owns the error that caused it, so errors can
 * nest, and copying the outer one copies the whole chain.
 */
#include "varlo/resolver/resolver_error.h"

#include <array>

namespace varlo::resolver {

BoxedResolverError::BoxedResolverError(ResolverError error)
    : error_(std::make_unique<ResolverError>(std::move(error))) {}

BoxedResolverError::BoxedResolverError(const BoxedResolverError& other)
    : error_(std::make_unique<ResolverError>(*other.error_)) {}

BoxedResolverError& BoxedResolverError::operator=(const BoxedResolverError& other) {
  // The new error is built before the old one is released, so a copy that throws leaves this box
  // unchanged. The other box must hold an error, since its pointer is dereferenced.
  if (this != &other) error_ = std::make_unique<ResolverError>(*other.error_);
  return *this;
}

BoxedResolverError::~BoxedResolverError() = default;

ResolverError ResolverError::tsconfig_extends_not_found(std::string tsconfig, ResolverError cause) {
  return {TsConfigExtendsNotFound{std::move(tsconfig), BoxedResolverError(std::move(cause))}};
}

std::string_view resolver_error_kind_name(ResolverError::Kind kind) {
  // Indexed by the numeric value of the kind, so the order must follow the enumerators, and a new
  // kind needs its name added at the same position.
  static constexpr std::array<std::string_view, 12> NAMES = {
      "UnknownScheme",       "UnknownError",          "FileNotFound",     "ModuleNotFound",
      "ModuleEntryNotFound", "ModuleSubpathNotFound", "JsonError",        "IOError",
      "PackageJsonError",    "PackageJsonNotFound",   "InvalidSpecifier", "TsConfigExtendsNotFound",
  };
  return NAMES[static_cast<size_t>(kind)];
}

std::string_view package_json_error_kind_name(PackageJsonErrorKind kind) {
  switch (kind) {
    case PackageJsonErrorKind::InvalidPackageTarget:
      return "InvalidPackageTarget";
    case PackageJsonErrorKind::PackagePathNotExported:
      return "PackagePathNotExported";
    case PackageJsonErrorKind::InvalidSpecifier:
      return "InvalidSpecifier";
    case PackageJsonErrorKind::ImportNotDefined:
      return "ImportNotDefined";
  }
  return "InvalidPackageTarget";
}

std::string_view specifier_error_kind_name(SpecifierError::Kind kind) {
  switch (kind) {
    case SpecifierError::Kind::EmptySpecifier:
      return "EmptySpecifier";
    case SpecifierError::Kind::InvalidPackageSpecifier:
      return "InvalidPackageSpecifier";
    case SpecifierError::Kind::UrlError:
      return "UrlError";
    case SpecifierError::Kind::InvalidFileUrl:
      return "InvalidFileUrl";
  }
  return "EmptySpecifier";
}

ResolverError circular_symlink_error() {
  // Built on the first call and reused by later ones; C++ makes the initialisation of a
  // function-local static thread-safe.
  static const SharedIoError error =
      IoError::with_message(IoErrorKind::NotFound, "Circular symlink");
  return ResolverError::io(error);
}

}  // namespace varlo::resolver
