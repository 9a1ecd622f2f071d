// Why a specifier text could not be parsed.
#pragma once

#include <cstdint>
#include <string_view>

#include "varlo/support/file_url.h"

namespace varlo::resolver {

struct SpecifierError {
  enum class Kind : uint8_t {
    EmptySpecifier,           // the empty text
    InvalidPackageSpecifier,  // "@scope" without the part after the scope
    UrlError,                 // a file: URL the URL parser rejected (see url_error)
    InvalidFileUrl,           // a file: URL that names no local path
  };

  Kind kind = Kind::EmptySpecifier;
  support::UrlError url_error = support::UrlError::EmptyHost;  // meaningful for UrlError only

  static SpecifierError empty_specifier() { return {Kind::EmptySpecifier}; }
  static SpecifierError invalid_package_specifier() { return {Kind::InvalidPackageSpecifier}; }
  static SpecifierError url(support::UrlError e) { return {Kind::UrlError, e}; }
  static SpecifierError invalid_file_url() { return {Kind::InvalidFileUrl}; }

  friend bool operator==(const SpecifierError& a, const SpecifierError& b) {
    return a.kind == b.kind && (a.kind != Kind::UrlError || a.url_error == b.url_error);
  }
};

// "EmptySpecifier", "InvalidPackageSpecifier", "UrlError" or "InvalidFileUrl".
std::string_view specifier_error_kind_name(SpecifierError::Kind kind);

}  // namespace varlo::resolver
