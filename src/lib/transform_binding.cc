/*
 * Runs source transforms on a worker pool and reports each through a JavaScript promise. The
 * JavaScript thread reads the arguments, creates the promise and a thread-safe function whose
 * context is the promise's deferred, and moves it all into a job. A worker runs the transform and
 * queues the boxed outcome; the settling callback then resolves or rejects back on the JavaScript
 * thread. Worker code must not touch the promise or the environment itself, so the thread-safe
 * function is its only way back.
 */
#include "lib/transform_binding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/macro_bridge.h"
#include "lib/transform_threadsafe_function.h"
#include "napi/call.h"
#include "napi/status.h"
#include "napi/throw.h"
#include "varlo/macros/transform.h"
#include "varlo/support/work_stealing_pool.h"

namespace varlo::transform_binding {

namespace {

using Outcome = Result<macros::TransformResult, macros::TransformFailure>;

// Settles the promise of one transform from whichever thread finishes it. Dropping it without
// an outcome (the job never ran) rejects the promise, so that no caller waits forever.
class Completion {
 public:
  // Takes over the thread-safe function; from here on this object is responsible for releasing it.
  explicit Completion(std::shared_ptr<GuardedThreadsafeFunction> tsfn) : tsfn_(std::move(tsfn)) {}
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  ~Completion() {
    if (tsfn_ != nullptr) {
      finish(unexpected(macros::TransformFailure{"the transform job ended without running"}));
    }
  }

  // Delivers at most one outcome: the first call clears `tsfn_`, and later calls, the destructor's
  // included, return at once.
  void finish(Outcome outcome) {
    if (tsfn_ == nullptr) return;
    auto boxed = std::make_unique<Outcome>(std::move(outcome));
    // Ownership passes to the queue only if the call succeeds. Otherwise `boxed` still owns the
    // outcome and frees it on return.
    if (tsfn_->call(boxed.get()) == napi_ok) {
      static_cast<void>(boxed.release());  // owned by the settling call now
    }
    // Releasing right after queuing does not lose the outcome, since Node delivers calls already
    // queued before it finalizes the function.
    tsfn_->release();
    tsfn_ = nullptr;
  }

 private:
  // Null once an outcome has been delivered or attempted.
  std::shared_ptr<GuardedThreadsafeFunction> tsfn_;
};

// The unit of work given to the pool. It can be moved but not copied, because it holds its
// completion by unique_ptr; a moved-from job has none left, so destroying it rejects nothing.
struct TransformJob {
  macros::TransformInput input;
  std::unique_ptr<Completion> completion;

  // Runs on a worker thread and uses up `input`, so a job can run only once.
  void operator()() {
    Outcome outcome = macros::run_transform(std::move(input));
    completion->finish(std::move(outcome));
  }

  // The pool gave the job up unrun (for example every thread waits for a macro at its cap).
  void refused(std::string_view reason) {
    // The reason is copied into a new string, so the view need not outlive this call.
    completion->finish(unexpected(macros::TransformFailure{
        "The transform could not get a worker thread: " + std::string(reason)}));
  }
};

// Builds the `{ code, map }` object that the promise resolves with; both properties are strings.
napi::BResult<napi_value> result_object(napi_env env, const macros::TransformResult& result) {
  VARLO_NAPI_TRY(napi_value object, napi::make_object(env));
  VARLO_NAPI_TRY(napi_value code, napi::make_string_lossy(env, result.code));
  VARLO_NAPI_TRY(napi_value map, napi::make_string_lossy(env, result.map));
  VARLO_TRY_VOID(napi::set_property(env, object, "code", code));
  VARLO_TRY_VOID(napi::set_property(env, object, "map", map));
  return object;
}

// Rejects with the pending JavaScript exception if there is one, otherwise with an error built
// from `error`. The exception is cleared first, because creating values and settling the promise
// should not happen with one pending.
void reject(napi_env env, napi_deferred deferred, napi::BindingError&& error) {
  bool pending = false;
  napi_value exception = nullptr;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_get_and_clear_last_exception(env, &exception);
  }
  // A rejection always says what failed: never an empty message, never `undefined`.
  if (error.reason.empty()) {
    error.reason = "The transform failed (" + std::string(napi::status_name(error.status)) +
                   ") without a message";
  }
  // Both values are saved now because `error` is moved from just below, while the fallback message
  // still needs them.
  const std::int32_t status = error.status;
  const std::size_t reason_size = error.reason.size();
  napi_value value = exception != nullptr ? exception : napi::error_value(env, std::move(error));
  if (value == nullptr) {
    // Typically a message longer than a JavaScript string can be.
    value = napi::error_value(
        env,
        napi::BindingError(static_cast<napi_status>(status),
                           "The transform failed with a message of " + std::to_string(reason_size) +
                               " bytes, too long to become a JavaScript string"));
  }
  if (value == nullptr) napi_get_undefined(env, &value);
  napi_reject_deferred(env, deferred, value);
}

void settle(napi_env env, napi_value, void* context, void* data) {
  // Takes ownership before any check, so the outcome is freed even when the environment is gone
  // and the promise can no longer be settled.
  std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
  if (env == nullptr || outcome == nullptr) return;  // the environment is gone
  auto deferred = static_cast<napi_deferred>(context);
  if (!*outcome) {
    reject(env, deferred, napi::BindingError::generic(std::move(*outcome).error().message));
    return;
  }
  auto object = result_object(env, outcome->value());
  if (!object) {
    reject(env, deferred, std::move(object).error());
    return;
  }
  const napi_status status = napi_resolve_deferred(env, deferred, object.value());
  if (status != napi_ok) {
    reject(env, deferred, napi::BindingError(status, "Resolve deferred value failed"));
  }
}

// Reads the `Type` argument. A value that is not a number fails with a message naming the type it
// found.
napi::BResult<js::SourceType> read_type(napi_env env, napi_value value) {
  std::int32_t number = 0;
  const napi_status status = napi_get_value_int32(env, value, &number);
  if (status != napi_ok) {
    napi_valuetype type = napi_undefined;
    napi_typeof(env, value, &type);
    const napi::BindingError inner(status, napi::type_mismatch("Number (32-bit integer)", type));
    return unexpected(napi::BindingError(
        status, "Failed to convert napi value into enum `Type`. " + inner.text()));
  }
  // The cast below is meaningful only for 0 to 3, the numbers define_type publishes, so 4 or -1 is
  // refused here. The two places must change together.
  if (number < 0 || number > 3) {
    return unexpected(napi::BindingError::invalid_arg(
        "value `" + std::to_string(number) + "` does not match any variant of enum `Type`"));
  }
  return static_cast<js::SourceType>(number);
}

// Arguments are read before the promise exists, so a bad one is thrown synchronously by
// `transform` instead of rejecting a promise.
napi::BResult<napi_value> start_transform(napi_env env, napi_callback_info info) {
  VARLO_NAPI_TRY(auto args, napi::get_call_args<5>(env, info));
  TransformJob job;
  VARLO_NAPI_TRY(job.input.type, read_type(env, args.argv[0]));
  VARLO_NAPI_TRY(job.input.filename, napi::to_string(env, args.argv[1]));
  VARLO_NAPI_TRY(job.input.code, napi::to_string(env, args.argv[2]));
  VARLO_NAPI_TRY(auto callback, macro_bridge::JsMacroCallback::create(env, args.argv[3]));
  job.input.macros = std::move(callback);

  napi_value promise = nullptr;
  napi_deferred deferred = nullptr;
  VARLO_TRY_VOID(napi::check(napi_create_promise(env, &deferred, &promise),
                             "Failed to create the promise of `transform`"));
  GuardedThreadsafeFunction::Setup setup;
  setup.resource_name = "varlo transform completion";
  // The deferred travels as the context and reaches `settle` with the outcome. This is why the
  // promise is created before the thread-safe function.
  setup.context = deferred;
  setup.call_js = settle;
  setup.name_failure = "Failed to create the async resource name of the transform completion";
  setup.create_failure = "Failed to create the thread-safe function of the transform completion";
  VARLO_NAPI_TRY(auto tsfn, GuardedThreadsafeFunction::create(env, setup));
  job.completion = std::make_unique<Completion>(std::move(tsfn));

  // A job the pool cannot take is refused, and its completion rejects with the reason.
  static_cast<void>(support::WorkStealingPool::global().spawn(std::move(job)));
  return promise;
}

// The boundary to JavaScript: turns a failed result into a thrown exception, and the null returned
// with it is not seen by the caller.
napi_value transform(napi_env env, napi_callback_info info) {
  auto promise = start_transform(env, info);
  if (!promise) {
    napi::throw_error(env, std::move(promise).error());
    return nullptr;
  }
  return promise.value();
}

// Publishes `Type` as a plain object that maps names to numbers; there is no reverse mapping from
// number to name.
napi::BResult<void> define_type(napi_env env, napi_value exports) {
  napi_value type = nullptr;
  VARLO_TRY_VOID(napi::check(napi_create_object(env, &type), "Failed to create napi object"));
  static constexpr std::pair<const char*, std::int32_t> variants[] = {
      {"JS", 0}, {"JSX", 1}, {"TS", 2}, {"TSX", 3}};
  for (const auto& [key, number] : variants) {
    napi_value value = nullptr;
    VARLO_TRY_VOID(
        napi::check(napi_create_int32(env, number, &value), "Failed to defined enum `Type`"));
    VARLO_TRY_VOID(napi::check(napi_set_named_property(env, type, key, value),
                               "Failed to defined enum `Type`"));
  }
  VARLO_TRY_VOID(napi::check(napi_set_named_property(env, exports, "Type", type),
                             "Failed to defined enum `Type`"));
  return {};
}

}  // namespace

// Adds `transform` first and `Type` second, stopping at the first failure, so `exports` may
// already hold `transform` when an error is returned.
napi::BResult<void> register_exports(napi_env env, napi_value exports) {
  napi_value fn = nullptr;
  VARLO_TRY_VOID(
      napi::check(napi_create_function(env, "transform", NAPI_AUTO_LENGTH, transform, nullptr, &fn),
                  "Failed to register function `transform`"));
  VARLO_TRY_VOID(napi::check(napi_set_named_property(env, exports, "transform", fn),
                             "Failed to register function `transform`"));
  return define_type(env, exports);
}

}  // namespace varlo::transform_binding
