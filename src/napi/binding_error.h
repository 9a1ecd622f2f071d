// The failure value of every conversion and binding step.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "napi/reference.h"
#include "napi/status.h"

namespace varlo::napi {

struct BindingError {
  int32_t status = napi_generic_failure;
  std::string reason;
  // A value thrown by JavaScript code the binding called, kept to be rethrown unchanged.
  Reference captured;

  BindingError() = default;
  BindingError(napi_status s, std::string r) : status(normalize_status(s)), reason(std::move(r)) {}

  static BindingError invalid_arg(std::string r) { return {napi_invalid_arg, std::move(r)}; }
  static BindingError generic(std::string r) { return {napi_generic_failure, std::move(r)}; }

  bool is_pending_exception() const { return status == napi_pending_exception; }

  // Appends " on <Type>.<field>" to the reason: the failure belongs to that options field.
  BindingError on_field(std::string_view type_name, std::string_view field) &&;

  // "<StatusName>, <reason>", or the status name alone when the reason is empty.
  std::string text() const;
};

}  // namespace varlo::napi
