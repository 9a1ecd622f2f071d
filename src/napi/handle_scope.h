// Scoped lifetime for the JavaScript handles created by a stretch of native code.
#pragma once

#include <node_api.h>

namespace varlo::napi {

// Opens a handle scope; handles created inside die when it closes. Used around callbacks
// that the resolver core makes many times within one JavaScript call.
class HandleScope {
 public:
  explicit HandleScope(napi_env env) : env_(env) {
    if (napi_open_handle_scope(env, &scope_) != napi_ok) scope_ = nullptr;
  }
  HandleScope(const HandleScope&) = delete;
  HandleScope& operator=(const HandleScope&) = delete;
  ~HandleScope() {
    if (scope_ != nullptr) napi_close_handle_scope(env_, scope_);
  }

 private:
  napi_env env_;
  napi_handle_scope scope_ = nullptr;
};

}  // namespace varlo::napi
