// UTS #46 ToASCII for the hosts of URLs: nontransitional, CheckBidi and CheckJoiners on,
// CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off (the WHATWG URL settings).
#ifndef VARLO_SUPPORT_UTS46_H_
#define VARLO_SUPPORT_UTS46_H_

#include <optional>
#include <string>
#include <string_view>

namespace varlo::support {

// The ASCII form of the UTF-8 domain `domain`, or nullopt when UTS #46 reports an error.
// A label that needs Punycode and is longer than UTS46_MAX_LABEL code points is an error, which
// keeps the (quadratic) Punycode steps short; DNS labels have at most 63 bytes.
inline constexpr std::size_t UTS46_MAX_LABEL = 1024;
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace varlo::support

#endif  // VARLO_SUPPORT_UTS46_H_
