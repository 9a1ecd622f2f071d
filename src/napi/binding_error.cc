/*
 * Extends a failure's reason with the options field it belongs to and renders a failure as text.
 */
#include "napi/binding_error.h"

namespace varlo::napi {

BindingError BindingError::on_field(std::string_view type_name, std::string_view field) && {
  // Counts the four bytes of " on " and the dot, so the appends need no further growth.
  reason.reserve(reason.size() + 4 + type_name.size() + 1 + field.size());
  reason.append(" on ");
  reason.append(type_name);
  reason.push_back('.');
  reason.append(field);
  return std::move(*this);
}

std::string BindingError::text() const {
  std::string out(status_name(status));
  if (!reason.empty()) {
    out.append(", ");
    out.append(reason);
  }
  return out;
}

}  // namespace varlo::napi
