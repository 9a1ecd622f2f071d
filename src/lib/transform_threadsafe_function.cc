#include "lib/transform_threadsafe_function.h"

#include <string>

namespace varlo::transform_binding {

napi::BResult<std::shared_ptr<GuardedThreadsafeFunction>> GuardedThreadsafeFunction::create(
    napi_env env, const Setup& setup) {
  napi_value name = nullptr;
  VARLO_TRY_VOID(napi::check(
      napi_create_string_utf8(env, setup.resource_name.data(), setup.resource_name.size(), &name),
      setup.name_failure));
  std::shared_ptr<GuardedThreadsafeFunction> self(new GuardedThreadsafeFunction());
  // Node owns this share until it finalizes the function (after the last release, or when the
  // environment is torn down), which is when workers must stop using it.
  auto finalize_share = std::make_unique<std::shared_ptr<GuardedThreadsafeFunction>>(self);
  napi_threadsafe_function tsfn = nullptr;
  VARLO_TRY_VOID(napi::check(napi_create_threadsafe_function(env, setup.function, nullptr, name, 0,
                                                             1, finalize_share.get(), finalize,
                                                             setup.context, setup.call_js, &tsfn),
                             setup.create_failure));
  static_cast<void>(finalize_share.release());
  self->tsfn_ = tsfn;
  self->usable_ = true;
  return self;
}

void GuardedThreadsafeFunction::finalize(napi_env, void* data, void*) {
  std::unique_ptr<std::shared_ptr<GuardedThreadsafeFunction>> share(
      static_cast<std::shared_ptr<GuardedThreadsafeFunction>*>(data));
  std::lock_guard<std::mutex> lock((*share)->mutex_);
  (*share)->usable_ = false;
  (*share)->tsfn_ = nullptr;
}

napi_status GuardedThreadsafeFunction::call(void* data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!usable_) return napi_closing;
  const napi_status status = napi_call_threadsafe_function(tsfn_, data, napi_tsfn_blocking);
  // After napi_closing Node has already given up this thread's use.
  if (status == napi_closing) usable_ = false;
  return status;
}

void GuardedThreadsafeFunction::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!usable_) return;
  usable_ = false;
  napi_release_threadsafe_function(tsfn_, napi_tsfn_release);
}

}  // namespace varlo::transform_binding
