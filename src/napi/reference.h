// A persistent Node-API reference owned by one C++ object.
#pragma once

#include <node_api.h>

namespace varlo::napi {

// Keeps a JavaScript value alive between calls. Moving transfers ownership; destruction
// lowers the count and deletes the reference once it reaches zero. Must be created and
// destroyed on the JavaScript thread of its environment.
class Reference {
 public:
  Reference() = default;
  Reference(napi_env env, napi_ref ref) : env_(env), ref_(ref) {}
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  Reference(Reference&& other) noexcept : env_(other.env_), ref_(other.ref_) {
    other.env_ = nullptr;
    other.ref_ = nullptr;
  }
  Reference& operator=(Reference&& other) noexcept;
  ~Reference() { reset(); }

  // Creates a reference of count 1 to `value`; any value kind is accepted.
  static napi_status create(napi_env env, napi_value value, Reference* out);

  explicit operator bool() const { return ref_ != nullptr; }
  napi_env env() const { return env_; }

  // Reads the referenced value (nullptr on failure, with the status returned).
  napi_status value(napi_value* out) const;

  // Reads the value, then releases the reference at once (the value stays valid in the
  // current handle scope).
  napi_status take(napi_value* out);

  // Lowers the count and deletes the reference when it reaches zero; errors are ignored.
  void reset();

 private:
  napi_env env_ = nullptr;
  napi_ref ref_ = nullptr;
};

}  // namespace varlo::napi
