#include "napi/options_reader.h"

#include <string>

namespace varlo::napi {

BindingError OptionsReader::missing(std::string_view field) {
  std::string reason("Missing field `");
  reason.append(field);
  reason.push_back('`');
  return BindingError::invalid_arg(std::move(reason));
}

BResult<std::optional<napi_value>> OptionsReader::get(const char* field) const {
  napi_value value = nullptr;
  const napi_status status = napi_get_named_property(env_, object_, field, &value);
  if (status != napi_ok) {
    // Reading a property of undefined or null fails in the object conversion, which leaves
    // the engine's own TypeError pending. That exception is ours, not user code's: drop it so
    // that the precise reason below reaches the caller. An exception thrown by a getter is
    // kept and propagates unchanged.
    if (status == napi_object_expected) {
      bool pending = false;
      if (napi_is_exception_pending(env_, &pending) == napi_ok && pending) {
        napi_value ignored = nullptr;
        napi_get_and_clear_last_exception(env_, &ignored);
      }
    }
    std::string reason("Failed to get property with field `");
    reason.append(field);
    reason.push_back('`');
    return unexpected(BindingError(status, std::move(reason)).on_field(type_name_, field));
  }
  napi_valuetype type = napi_undefined;
  VARLO_TRY_VOID(check(napi_typeof(env_, value, &type)));
  if (type == napi_undefined) return std::optional<napi_value>{};
  return std::optional<napi_value>(value);
}

}  // namespace varlo::napi
