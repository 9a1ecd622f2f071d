// Reading the fields of a JavaScript options object into a native record.
#pragma once

#include <node_api.h>

#include <optional>
#include <string_view>
#include <type_traits>

#include "napi/binding_error.h"
#include "napi/value.h"

namespace varlo::napi {

// Reads fields one by one by name. A field is absent exactly when its value is undefined
// (null is present). Every failure of a present field carries " on <Type>.<field>".
class OptionsReader {
 public:
  OptionsReader(napi_env env, napi_value object, std::string_view type_name)
      : env_(env), object_(object), type_name_(type_name) {}

  napi_env env() const { return env_; }
  std::string_view type_name() const { return type_name_; }

  // The raw value of a field, or nullopt when it is undefined.
  BResult<std::optional<napi_value>> get(const char* field) const;

  // Converts a field when present; `convert(env, value)` returns a BResult<T>.
  template <class Convert>
  auto optional(const char* field, Convert&& convert) const -> BResult<
      std::optional<typename std::invoke_result_t<Convert, napi_env, napi_value>::value_type>> {
    VARLO_NAPI_TRY(const std::optional<napi_value> raw, get(field));
    if (!raw) return std::nullopt;
    auto converted = convert(env_, *raw);
    if (!converted) return unexpected(std::move(converted).error().on_field(type_name_, field));
    return std::optional(std::move(converted).value());
  }

  // Like optional(), but an absent field fails with "Missing field `<field>`".
  template <class Convert>
  auto required(const char* field, Convert&& convert) const
      -> BResult<typename std::invoke_result_t<Convert, napi_env, napi_value>::value_type> {
    VARLO_NAPI_TRY(const std::optional<napi_value> raw, get(field));
    if (!raw) return unexpected(missing(field));
    auto converted = convert(env_, *raw);
    if (!converted) return unexpected(std::move(converted).error().on_field(type_name_, field));
    return std::move(converted).value();
  }

  static BindingError missing(std::string_view field);

 private:
  napi_env env_;
  napi_value object_;
  std::string_view type_name_;
};

}  // namespace varlo::napi
