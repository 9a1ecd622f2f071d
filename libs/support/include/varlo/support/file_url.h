// A parser for file: URLs following the WHATWG URL Standard, and their conversion to local
// POSIX paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "varlo/support/result.h"

namespace varlo::support {

// Why a URL did not parse.
enum class UrlError : uint8_t {
  EmptyHost,
  IdnaError,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  RelativeUrlWithoutBase,
  RelativeUrlWithCannotBeABaseBase,
  SetHostOnCannotBeABaseUrl,
  Overflow,
};

// The description of an error ("empty host", "invalid IPv4 address", ...).
std::string_view url_error_text(UrlError error);

// A parsed file: URL. `host` is serialised (a domain, "[v6]" or dotted IPv4) and empty for a
// local file (an omitted host or "localhost"); `path` is the serialised, percent-encoded
// path, always starting with "/".
struct FileUrl {
  std::string host;
  std::string path;
  std::optional<std::string> query;     // without its "?"
  std::optional<std::string> fragment;  // without its "#"

  // The serialised URL, as the WHATWG href getter gives it.
  std::string href() const;
};

// Parses the text that follows the scheme "file:" of a URL (so for "file:///a" the input is
// "///a"). The caller has recognised the scheme; no base URL is involved.
Result<FileUrl, UrlError> parse_file_url(std::string_view after_scheme);

// Why a parsed file: URL names no local path.
enum class FilePathError : uint8_t {
  NonLocalHost,  // a host other than the empty one (localhost is already empty)
  EncodedSlash,  // a path segment holds %2F, which would change the path's structure
};

// The local path of a file: URL: the percent-decoded path, byte for byte.
Result<std::string, FilePathError> file_url_to_path(const FileUrl& url);

}  // namespace varlo::support
