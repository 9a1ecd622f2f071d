// The macro callback of one transform: worker threads ask the JavaScript thread to run a macro
// through a thread-safe function and wait on their own reply channel for the answer.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/transform_threadsafe_function.h"
#include "napi/value.h"
#include "varlo/macros/macro_callback.h"

namespace varlo::macro_bridge {

class JsMacroCallback final : public macros::MacroCallback {
 public:
  // Wraps `runner` (the caller's JavaScript function); on the JavaScript thread.
  static napi::BResult<std::shared_ptr<JsMacroCallback>> create(napi_env env, napi_value runner);

  JsMacroCallback(const JsMacroCallback&) = delete;
  JsMacroCallback& operator=(const JsMacroCallback&) = delete;
  // Releases the thread-safe function; safe on any thread.
  ~JsMacroCallback() override;

  // On a worker thread only: blocks until JavaScript answers. Every way the request can fail
  // (the runner throws, returns an unconvertible value, rejects with something that is not a
  // JsMacroError, the call cannot be prepared, the environment shuts down, the promise is
  // collected without settling) still answers, as a failure.
  macros::MacroAnswer call(std::string_view source, std::string_view exported_name,
                           std::vector<macros::MacroValue> arguments, std::uint32_t line,
                           std::uint32_t column) override;

 private:
  explicit JsMacroCallback(std::shared_ptr<transform_binding::GuardedThreadsafeFunction> tsfn)
      : tsfn_(std::move(tsfn)) {}

  std::shared_ptr<transform_binding::GuardedThreadsafeFunction> tsfn_;
};

}  // namespace varlo::macro_bridge
