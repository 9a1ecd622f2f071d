// fuzz-libs: varlo_support
// Parses arbitrary text after "file:" and checks that a parsed URL serialises to a text that
// parses back to the same URL, and that its local path is absolute.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "varlo/support/file_url.h"

using namespace varlo::support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto url = parse_file_url(input);
  if (!url) {
    if (url_error_text(url.error()).empty()) abort();
    return 0;
  }
  std::string href = url->href();
  if (href.compare(0, 5, "file:") != 0) abort();
  auto again = parse_file_url(std::string_view(href).substr(5));
  if (!again || again->href() != href) abort();
  if (url->path.empty() || url->path.front() != '/') abort();
  auto path = file_url_to_path(*url);
  if (path && (path->empty() || path->front() != '/')) abort();
  if (!path && path.error() == FilePathError::NonLocalHost && url->host.empty()) abort();
  return 0;
}
