/*
 * Turns Node-API status numbers into the names shown to JavaScript. The size of one table decides
 * for both functions which numbers are known.
 */
#include "napi/status.h"

#include <array>

namespace varlo::napi {

namespace {

// Indexed by the number of the napi_status, so the order must follow that enumeration:
// napi_invalid_arg is 1 and finds "InvalidArg".
constexpr std::array<std::string_view, 23> kStatusNames = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};

}  // namespace

int32_t normalize_status(napi_status status) {
  const auto value = static_cast<int64_t>(status);
  if (value < 0 || value >= static_cast<int64_t>(kStatusNames.size())) return STATUS_UNKNOWN;
  return static_cast<int32_t>(value);
}

std::string_view status_name(int32_t status) {
  // STATUS_UNKNOWN (1024) lies beyond the table and ends here, as does a negative number, tested
  // before the cast to size_t.
  if (status < 0 || static_cast<size_t>(status) >= kStatusNames.size()) return "Unknown";
  return kStatusNames[static_cast<size_t>(status)];
}

}  // namespace varlo::napi
