// Node-API status numbers as the binding reports them to JavaScript.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string_view>

namespace varlo::napi {

// Any status outside the enumeration Node-API defines today is kept as this value.
inline constexpr int32_t STATUS_UNKNOWN = 1024;

// Maps a status returned by Node-API into the range 0..22, or STATUS_UNKNOWN.
int32_t normalize_status(napi_status status);

// The name under which a status is shown to JavaScript ("InvalidArg", "GenericFailure", ...).
std::string_view status_name(int32_t status);

}  // namespace varlo::napi
