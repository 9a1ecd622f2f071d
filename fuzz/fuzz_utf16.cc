// fuzz-libs: varlo_support
// The binding's conversions between JavaScript's UTF-16 texts and UTF-8: arbitrary units (any
// string a caller passes, unpaired surrogates included) must become valid UTF-8 that converts
// back to the same units with each unpaired surrogate replaced by U+FFFD.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "napi/utf16.h"
#include "varlo/support/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  // What the units should read as: each unpaired surrogate replaced.
  std::u16string expected;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      expected.push_back(u);
      expected.push_back(units[++i]);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      expected.push_back(u'\uFFFD');
    } else {
      expected.push_back(u);
    }
  }
  // Into a reused string holding something else first.
  std::string bytes(size > 0 ? data[0] % 64 : 0, 'x');
  varlo::napi::assign_utf8(bytes, units);
  if (!varlo::support::is_valid_utf8(bytes)) abort();
  std::u16string back;
  if (!varlo::napi::append_utf16(back, bytes)) abort();
  if (back != expected) abort();
  return 0;
}
