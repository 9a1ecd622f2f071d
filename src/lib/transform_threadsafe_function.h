// A Node-API thread-safe function that worker threads may keep using after its environment is
// torn down: once Node has finalized it, calls fail with napi_closing instead of touching freed
// memory, and releasing it does nothing.
#pragma once

#include <node_api.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "napi/value.h"

namespace varlo::transform_binding {

class GuardedThreadsafeFunction {
 public:
  struct Setup {
    // The JavaScript function to call, or nullptr when `call_js` does all the work.
    napi_value function = nullptr;
    std::string_view resource_name;
    void* context = nullptr;
    napi_threadsafe_function_call_js call_js = nullptr;
    // Reasons for a failed creation of the resource name and of the function.
    std::string_view name_failure;
    std::string_view create_failure;
  };

  // Unbounded queue, one thread using it (the one that will release it).
  static napi::BResult<std::shared_ptr<GuardedThreadsafeFunction>> create(napi_env env,
                                                                          const Setup& setup);

  GuardedThreadsafeFunction(const GuardedThreadsafeFunction&) = delete;
  GuardedThreadsafeFunction& operator=(const GuardedThreadsafeFunction&) = delete;
  ~GuardedThreadsafeFunction() { release(); }

  // Queues `data` for the JavaScript thread (never waits: the queue is unbounded). Returns
  // napi_closing when the function has been released or finalized; `data` then stays the
  // caller's.
  napi_status call(void* data);

  // Gives up this thread's use; later calls fail. Safe on any thread, more than once.
  void release();

 private:
  GuardedThreadsafeFunction() = default;
  static void finalize(napi_env env, void* data, void* hint);

  std::mutex mutex_;
  napi_threadsafe_function tsfn_ = nullptr;
  bool usable_ = false;
};

}  // namespace varlo::transform_binding
