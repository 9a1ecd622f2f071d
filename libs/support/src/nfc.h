// Unicode Normalization Form C over code points.
#ifndef VARLO_SUPPORT_SRC_NFC_H_
#define VARLO_SUPPORT_SRC_NFC_H_

#include <string>
#include <string_view>

namespace varlo::support {

std::u32string to_nfc(std::u32string_view text);

}  // namespace varlo::support

#endif  // VARLO_SUPPORT_SRC_NFC_H_
