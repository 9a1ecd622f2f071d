// Inspection, conversion and creation of JavaScript values, with the conversion layer's
// own wrong-type reasons. Every failure keeps the Node-API status of the failed call.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "napi/binding_error.h"
#include "varlo/support/result.h"

namespace varlo::napi {

template <class T>
using BResult = Result<T, BindingError>;

// "Undefined", "Null", "Boolean", "Number", "String", "Symbol", "Object", "Function",
// "External", or "Unknown" for any other kind (BigInt).
std::string_view type_name(napi_valuetype type);

// "expect <Expected>, got: <Actual>"
std::string type_mismatch(std::string_view expected, napi_valuetype actual);

BResult<napi_valuetype> type_of(napi_env env, napi_value value);

// Fails with InvalidArg and a type-mismatch reason unless `value` has type `expected`.
BResult<void> expect_type(napi_env env, napi_value value, napi_valuetype expected);

BResult<std::string> to_string(napi_env env, napi_value value);
// The text of a value already known to be a string.
BResult<std::string> read_string(napi_env env, napi_value value);
// read_string into `out`, reusing its storage.
BResult<void> read_string_into(napi_env env, napi_value value, std::string& out);
BResult<bool> to_bool(napi_env env, napi_value value);
BResult<uint32_t> to_u32(napi_env env, napi_value value);
// An unsigned 32-bit number that must also fit in 8 bits.
BResult<uint8_t> to_u8(napi_env env, napi_value value);
BResult<bool> is_array(napi_env env, napi_value value);
// An array whose elements are all strings.
BResult<std::vector<std::string>> to_string_array(napi_env env, napi_value value);
// The same, or nothing for undefined.
BResult<std::optional<std::vector<std::string>>> to_optional_string_array(napi_env env,
                                                                          napi_value value);

// Creates a string from UTF-8 text of known length (embedded NUL characters are kept).
BResult<napi_value> make_string(napi_env env, std::string_view text);
// Creates a string from bytes, replacing ill-formed UTF-8 with U+FFFD.
BResult<napi_value> make_string_lossy(napi_env env, std::string_view bytes);
// Creates a string from a path; fails with "path contains invalid UTF-8 characters".
BResult<napi_value> make_path_string(napi_env env, std::string_view bytes);
BResult<napi_value> make_bool(napi_env env, bool value);
BResult<napi_value> make_u32(napi_env env, uint32_t value);
BResult<napi_value> make_i32(napi_env env, int32_t value);
BResult<napi_value> make_undefined(napi_env env);
BResult<napi_value> make_object(napi_env env);
BResult<napi_value> make_array(napi_env env, size_t length);

BResult<void> set_property(napi_env env, napi_value object, const char* name, napi_value value);
// Fails with "Failed to set element with index `{}`".
BResult<void> set_element(napi_env env, napi_value array, uint32_t index, napi_value value);

// Turns a failing status into a BindingError with the given reason.
inline BResult<void> check(napi_status status, std::string_view reason = {}) {
  if (status == napi_ok) return {};
  return unexpected(BindingError(status, std::string(reason)));
}

}  // namespace varlo::napi

// Evaluates a BResult expression; on failure returns its error from the enclosing function,
// otherwise binds the value to `var`.
#define VARLO_NAPI_CONCAT_INNER(a, b) a##b
#define VARLO_NAPI_CONCAT(a, b) VARLO_NAPI_CONCAT_INNER(a, b)
#define VARLO_NAPI_TRY_ASSIGN_IMPL(tmp, var, expr)              \
  auto tmp = (expr);                                            \
  if (!tmp) return ::varlo::unexpected(std::move(tmp).error()); \
  var = std::move(tmp).value()
#define VARLO_NAPI_TRY(var, expr) \
  VARLO_NAPI_TRY_ASSIGN_IMPL(VARLO_NAPI_CONCAT(varlo_napi_try_, __LINE__), var, expr)
