// Punycode (RFC 3492), the encoding of international labels in host names.
#ifndef VARLO_SUPPORT_SRC_PUNYCODE_H_
#define VARLO_SUPPORT_SRC_PUNYCODE_H_

#include <optional>
#include <string>
#include <string_view>

namespace varlo::support {

// The ASCII form of `label` (without the "xn--" prefix); nullopt on overflow.
std::optional<std::string> punycode_encode(std::u32string_view label);

// The code points `ascii` (without the "xn--" prefix) encodes; nullopt when it is malformed.
std::optional<std::u32string> punycode_decode(std::string_view ascii);

}  // namespace varlo::support

#endif  // VARLO_SUPPORT_SRC_PUNYCODE_H_
