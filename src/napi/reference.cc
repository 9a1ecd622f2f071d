/*
 * Manages the single persistent reference that a Reference object may own. A null ref_ marks the
 * empty state, and both reset() and take() return to it, so a later destructor run releases
 * nothing twice.
 */
#include "napi/reference.h"

namespace varlo::napi {

Reference& Reference::operator=(Reference&& other) noexcept {
  if (this != &other) {
    // Releases the reference held until now, which the assignments below would otherwise leak.
    reset();
    env_ = other.env_;
    ref_ = other.ref_;
    other.env_ = nullptr;
    other.ref_ = nullptr;
  }
  return *this;
}

napi_status Reference::create(napi_env env, napi_value value, Reference* out) {
  napi_ref ref = nullptr;
  const napi_status status = napi_create_reference(env, value, 1, &ref);
  if (status != napi_ok) return status;
  *out = Reference(env, ref);
  return napi_ok;
}

napi_status Reference::value(napi_value* out) const {
  *out = nullptr;
  if (ref_ == nullptr) return napi_invalid_arg;
  return napi_get_reference_value(env_, ref_, out);
}

napi_status Reference::take(napi_value* out) {
  // Must come before the deletion, after which the value cannot be reached through ref_.
  const napi_status status = value(out);
  if (ref_ != nullptr) {
    napi_delete_reference(env_, ref_);
    ref_ = nullptr;
    env_ = nullptr;
  }
  return status;
}

void Reference::reset() {
  if (ref_ == nullptr) return;
  uint32_t count = 0;
  if (napi_reference_unref(env_, ref_, &count) != napi_ok || count == 0) {
    napi_delete_reference(env_, ref_);
  }
  ref_ = nullptr;
  env_ = nullptr;
}

}  // namespace varlo::napi
