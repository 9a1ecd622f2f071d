/*
 * Moves values between JavaScript and C++, handing each failure back as a BindingError inside the
 * result. On the way in, the scalar conversions test the type before reading, so nothing is
 * coerced and a mismatch names both types. Strings arrive as UTF-16 and are encoded to UTF-8 here.
 * On the way out, make_string() passes its bytes on unchecked, so text that may be malformed
 * belongs in make_string_lossy(), which repairs it, or make_path_string(), which refuses it.
 */
#include "napi/value.h"

#include <cstdio>
#include <string>

#include "napi/utf16.h"
#include "varlo/support/utf8.h"

namespace varlo::napi {

std::string_view type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined:
      return "Undefined";
    case napi_null:
      return "Null";
    case napi_boolean:
      return "Boolean";
    case napi_number:
      return "Number";
    case napi_string:
      return "String";
    case napi_symbol:
      return "Symbol";
    case napi_object:
      return "Object";
    case napi_function:
      return "Function";
    case napi_external:
      return "External";
    // A BigInt has no case above and is therefore reported as "Unknown".
    default:
      return "Unknown";
  }
}

// Builds texts such as "expect String, got: Number". The expected side is free text because
// "Array" is not a napi_valuetype.
std::string type_mismatch(std::string_view expected, napi_valuetype actual) {
  std::string out("expect ");
  out.append(expected);
  out.append(", got: ");
  out.append(type_name(actual));
  return out;
}

BResult<napi_valuetype> type_of(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  VARLO_TRY_VOID(check(napi_typeof(env, value, &type)));
  return type;
}

BResult<void> expect_type(napi_env env, napi_value value, napi_valuetype expected) {
  VARLO_NAPI_TRY(const napi_valuetype type, type_of(env, value));
  if (type != expected) {
    return unexpected(BindingError::invalid_arg(type_mismatch(type_name(expected), type)));
  }
  return {};
}

BResult<std::string> to_string(napi_env env, napi_value value) {
  VARLO_TRY_VOID(expect_type(env, value, napi_string));
  return read_string(env, value);
}

// Makes no type test of its own; to_string() puts one in front so that a mismatch names both
// types.
BResult<std::string> read_string(napi_env env, napi_value value) {
  std::string out;
  VARLO_TRY_VOID(read_string_into(env, value, out));
  return out;
}

BResult<void> read_string_into(napi_env env, napi_value value, std::string& out) {
  // The engine copies a string's units out as they are stored, several times faster than it
  // writes UTF-8; the encoding is done here. Most strings (specifiers, paths) fit a small
  // buffer: one engine call instead of two. A full buffer may have cut the text short.
  constexpr size_t kStackUnits = 512;
  char16_t stack[kStackUnits];
  size_t copied = 0;
  VARLO_TRY_VOID(check(napi_get_value_string_utf16(env, value, stack, kStackUnits, &copied)));
  // At most 511 units plus the NUL fit. A count of 510 or less proves that the text ended by
  // itself, while 511 may be an exact fit or a cut, so the text is then read again in full.
  if (copied + 1 < kStackUnits) {
    assign_utf8(out, std::u16string_view(stack, copied));
    return {};
  }
  size_t length = 0;
  // With a null buffer Node-API copies nothing and reports the full length in UTF-16 units,
  // without the NUL.
  VARLO_TRY_VOID(check(napi_get_value_string_utf16(env, value, nullptr, 0, &length)));
  std::u16string units(length, u'\0');
  // Node-API writes a terminating NUL; std::u16string always has room for one past size().
  VARLO_TRY_VOID(check(napi_get_value_string_utf16(env, value, units.data(), length + 1, &copied)));
  assign_utf8(out, std::u16string_view(units.data(), copied));
  return {};
}

BResult<bool> to_bool(napi_env env, napi_value value) {
  // Truthiness does not count: 0 or an empty string fails here instead of reading as false.
  VARLO_TRY_VOID(expect_type(env, value, napi_boolean));
  bool out = false;
  VARLO_TRY_VOID(check(napi_get_value_bool(env, value, &out)));
  return out;
}

BResult<uint32_t> to_u32(napi_env env, napi_value value) {
  VARLO_TRY_VOID(expect_type(env, value, napi_number));
  uint32_t out = 0;
  // This conversion drops fractions, so 3.9 reads as 3, and it wraps numbers beyond 32 bits
  // instead of failing.
  VARLO_TRY_VOID(check(napi_get_value_uint32(env, value, &out)));
  return out;
}

BResult<uint8_t> to_u8(napi_env env, napi_value value) {
  VARLO_TRY_VOID(expect_type(env, value, napi_number));
  // The engine's 32-bit conversion wraps (2**32 + 1 would read as 1): look at the number first.
  double number = 0;
  VARLO_TRY_VOID(check(napi_get_value_double(env, value, &number)));
  if (number >= 4294967296.0) {
    char text[32];
    // snprintf keeps at most 31 characters, so a number such as 1e40 shows just its leading digits
    // in the message.
    std::snprintf(text, sizeof text, "%.0f", number);
    return unexpected(BindingError::invalid_arg(std::string("value ") + text +
                                                " is too large for an unsigned 8-bit integer"));
  }
  VARLO_NAPI_TRY(const uint32_t wide, to_u32(env, value));
  // 255 is the largest value accepted. A -1 also stops here, since the 32-bit conversion has
  // turned it into 4294967295.
  if (wide > 0xFF) {
    return unexpected(BindingError::invalid_arg("value " + std::to_string(wide) +
                                                " is too large for an unsigned 8-bit integer"));
  }
  return static_cast<uint8_t>(wide);
}

BResult<bool> is_array(napi_env env, napi_value value) {
  bool out = false;
  VARLO_TRY_VOID(check(napi_is_array(env, value, &out)));
  return out;
}

namespace {

// The elements of an array of `length` elements, each a string.
BResult<std::vector<std::string>> read_string_elements(napi_env env, napi_value value,
                                                       uint32_t length) {
  std::vector<std::string> out;
  out.reserve(length);
  for (uint32_t i = 0; i < length; ++i) {
    napi_value element = nullptr;
    VARLO_TRY_VOID(check(napi_get_element(env, value, i, &element)));
    // A hole in a sparse array normally reads as undefined and so fails like any other element
    // that is not a string.
    auto text = to_string(env, element);
    if (!text) {
      BindingError error = std::move(text).error();
      // Gives, for example, "expect String, got: Number at index 2". The first bad element ends
      // the reading, and the strings gathered so far are dropped.
      error.reason += " at index " + std::to_string(i);
      return unexpected(std::move(error));
    }
    out.push_back(std::move(text).value());
  }
  return out;
}

}  // namespace

BResult<std::vector<std::string>> to_string_array(napi_env env, napi_value value) {
  // Shares the optional reader, which reports undefined as an empty optional; here that becomes
  // the same mismatch error another wrong type would get.
  VARLO_NAPI_TRY(auto read, to_optional_string_array(env, value));
  if (!read) return unexpected(BindingError::invalid_arg(type_mismatch("Array", napi_undefined)));
  return std::move(*read);
}

BResult<std::optional<std::vector<std::string>>> to_optional_string_array(napi_env env,
                                                                          napi_value value) {
  // Asking for the length is the array test too (it refuses what napi_is_array refuses,
  // proxies included), so an empty array costs one call.
  uint32_t length = 0;
  const napi_status status = napi_get_array_length(env, value, &length);
  // The type is looked up only after the refusal, to tell an absent value from a wrong one. Only
  // undefined counts as absent; null fails with "expect Array, got: Null".
  if (status == napi_array_expected) {
    VARLO_NAPI_TRY(const napi_valuetype type, type_of(env, value));
    if (type == napi_undefined) return std::optional<std::vector<std::string>>();
    return unexpected(BindingError::invalid_arg(type_mismatch("Array", type)));
  }
  VARLO_TRY_VOID(check(status));
  // An empty array yields an optional that holds an empty vector, which callers can tell from the
  // empty optional returned for undefined.
  if (length == 0) return std::optional<std::vector<std::string>>(std::in_place);
  VARLO_NAPI_TRY(auto elements, read_string_elements(env, value, length));
  return std::optional<std::vector<std::string>>(std::move(elements));
}

// The explicit length keeps NUL characters inside the text and lets `text` come without a
// terminator.
BResult<napi_value> make_string(napi_env env, std::string_view text) {
  napi_value out = nullptr;
  const napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &out);
  if (status != napi_ok) {
    // Mostly a text longer than a JavaScript string can be.
    return unexpected(BindingError(status, "Failed to create a JavaScript string of " +
                                               std::to_string(text.size()) + " bytes"));
  }
  return out;
}

BResult<napi_value> make_string_lossy(napi_env env, std::string_view bytes) {
  // Valid text goes straight to the engine; only malformed bytes cost a repaired copy.
  if (support::is_valid_utf8(bytes)) return make_string(env, bytes);
  return make_string(env, support::utf8_lossy(bytes));
}

BResult<napi_value> make_path_string(napi_env env, std::string_view bytes) {
  // Refused rather than repaired, because a path with U+FFFD put in would no longer name the same
  // file.
  if (!support::is_valid_utf8(bytes)) {
    return unexpected(BindingError::invalid_arg("path contains invalid UTF-8 characters"));
  }
  return make_string(env, bytes);
}

BResult<napi_value> make_bool(napi_env env, bool value) {
  napi_value out = nullptr;
  VARLO_TRY_VOID(check(napi_get_boolean(env, value, &out)));
  return out;
}

BResult<napi_value> make_u32(napi_env env, uint32_t value) {
  napi_value out = nullptr;
  VARLO_TRY_VOID(check(napi_create_uint32(env, value, &out)));
  return out;
}

BResult<napi_value> make_i32(napi_env env, int32_t value) {
  napi_value out = nullptr;
  VARLO_TRY_VOID(check(napi_create_int32(env, value, &out)));
  return out;
}

BResult<napi_value> make_undefined(napi_env env) {
  napi_value out = nullptr;
  VARLO_TRY_VOID(check(napi_get_undefined(env, &out)));
  return out;
}

BResult<napi_value> make_object(napi_env env) {
  napi_value out = nullptr;
  VARLO_TRY_VOID(check(napi_create_object(env, &out)));
  return out;
}

// Sets only the length; the slots are holes until set_element() fills them.
BResult<napi_value> make_array(napi_env env, size_t length) {
  napi_value out = nullptr;
  VARLO_TRY_VOID(check(napi_create_array_with_length(env, length, &out)));
  return out;
}

// `name` must end in NUL, since Node-API takes no length for it.
BResult<void> set_property(napi_env env, napi_value object, const char* name, napi_value value) {
  return check(napi_set_named_property(env, object, name, value));
}

BResult<void> set_element(napi_env env, napi_value array, uint32_t index, napi_value value) {
  const napi_status status = napi_set_element(env, array, index, value);
  if (status == napi_ok) return {};
  // The original status is kept next to the index, so throw_error() can still recognize a pending
  // exception.
  return unexpected(
      BindingError(status, "Failed to set element with index `" + std::to_string(index) + "`"));
}

}  // namespace varlo::napi
