/*
 * Lets a worker thread run a JavaScript macro and wait for its value. JsMacroCallback::call packs
 * the call into a heap-allocated Request, queues it on a thread-safe function and blocks on a
 * per-thread channel. On the JavaScript thread call_js takes the Request over and deliver calls
 * the runner; a plain return value is answered at once, while a promise gets two handlers that
 * answer when it settles. All paths answer through one shared PendingAnswer, which sends a single
 * message per request, so the reused channel never holds a reply to an earlier call.
 */
#include "lib/macro_bridge.h"

#include <array>
#include <atomic>
#include <string>
#include <utility>

#include "lib/macro_value_conversion.h"
#include "napi/status.h"
#include "varlo/support/channel.h"
#include "varlo/support/work_stealing_pool.h"

namespace varlo::macro_bridge {

namespace {

using macros::MacroAnswer;
using macros::MacroFailure;
using macros::MacroFailureKind;
using macros::MacroValue;

MacroAnswer failure(MacroFailureKind kind, std::string message) {
  return unexpected(MacroFailure{kind, std::move(message)});
}

MacroAnswer execution_failure(std::string message) {
  return failure(MacroFailureKind::Execution, std::move(message));
}

// The one answer of one request. Whoever answers first wins; when every holder (the request,
// the two promise handlers) has let go without answering, the waiting worker is told so rather
// than left waiting.
class PendingAnswer {
 public:
  explicit PendingAnswer(support::Sender<MacroAnswer> sender) : sender_(std::move(sender)) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() {
    answer(execution_failure("the macro's promise was dropped without being settled"));
  }

  void answer(MacroAnswer value) {
    // exchange sets the flag and returns its earlier value in one step, so of two calls, even from
    // different threads, one sends. A second message would stay in the thread's channel and be
    // received as the answer to its next macro call.
    if (answered_.exchange(true)) return;
    // The worker keeps its receiving end while it waits, so a failed send means the worker is
    // gone (its thread ended), and nobody is left to tell.
    [[maybe_unused]] const bool sent = sender_.send(std::move(value));
  }

 private:
  support::Sender<MacroAnswer> sender_;
  std::atomic<bool> answered_{false};
};

// Filled in on the worker thread and normally destroyed on the JavaScript thread, perhaps after
// the worker has its answer, so it owns copies of its texts instead of views into the caller's
// data.
struct Request {
  std::string source;
  std::string exported_name;
  std::vector<MacroValue> arguments;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::shared_ptr<PendingAnswer> reply;
};

// The worker thread's reply channel, made on its first macro call and kept for its lifetime.
struct ReplyChannel {
  support::Channel<MacroAnswer> channel = support::make_channel<MacroAnswer>();
};

ReplyChannel& thread_reply_channel() {
  // thread_local gives each thread its own channel, so a reply cannot reach another waiting
  // worker.
  thread_local ReplyChannel reply;
  return reply;
}

// Takes a pending JavaScript exception and gives its text: the `message` of an Error, or
// `String(value)`; `fallback` when there is none.
std::string take_exception_text(napi_env env, std::string fallback) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok || !pending) return fallback;
  napi_value exception = nullptr;
  // The exception has to come off the environment before its text is read, since Node-API calls
  // that may run JavaScript refuse to work while one is pending.
  if (napi_get_and_clear_last_exception(env, &exception) != napi_ok || exception == nullptr) {
    return fallback;
  }
  // From here on `text` holds the fallback and is replaced only if String(value) can be read.
  std::string text = std::move(fallback);
  bool is_error = false;
  napi_value message = nullptr;
  napi_valuetype type = napi_undefined;
  // Only a real Error with a string `message` is read this way; `throw {message: "x"}` goes on to
  // String(value) and gives "[object Object]".
  if (napi_is_error(env, exception, &is_error) == napi_ok && is_error &&
      napi_get_named_property(env, exception, "message", &message) == napi_ok &&
      napi_typeof(env, message, &type) == napi_ok && type == napi_string) {
    auto s = napi::read_string(env, message);
    if (s) return std::move(s).value();
  }
  napi_value coerced = nullptr;
  if (napi_coerce_to_string(env, exception, &coerced) == napi_ok) {
    auto s = napi::read_string(env, coerced);
    if (s) text = std::move(s).value();
  }
  // A throwing toString leaves a new exception behind; nothing will rethrow it.
  napi_get_and_clear_last_exception(env, &exception);
  return text;
}

// The binding error's own text is the fallback: if a JavaScript exception is pending, its text is
// used instead, and the exception is cleared on the way.
std::string binding_failure_text(napi_env env, napi::BindingError&& error) {
  return take_exception_text(env, error.text());
}

// Reads `kind` and `message` of a rejection reason (a JsMacroError).
Result<MacroFailure, std::string> read_js_macro_error(napi_env env, napi_value reason) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, reason, &type) != napi_ok) {
    return unexpected(take_exception_text(env, "Failed to read the macro's rejection reason"));
  }
  // Node-API reports functions and objects as different types, but both can carry the two fields.
  // null has a type of its own and is turned away here.
  if (type != napi_object && type != napi_function) {
    return unexpected("the macro's promise was rejected with a value that is not a JsMacroError: " +
                      napi::type_mismatch("Object", type));
  }
  // Reads one property and checks its type. A getter that throws yields the thrown text, an
  // undefined value counts as missing, and another wrong type, such as kind: "1", yields a
  // mismatch message ending in "on JsMacroError.kind".
  auto field = [&](const char* name, napi_valuetype expected,
                   std::string_view expected_name) -> Result<napi_value, std::string> {
    napi_value value = nullptr;
    if (napi_get_named_property(env, reason, name, &value) != napi_ok) {
      return unexpected(take_exception_text(
          env, std::string("Failed to get property with field `") + name + "`"));
    }
    napi_valuetype got = napi_undefined;
    if (napi_typeof(env, value, &got) != napi_ok) {
      return unexpected(take_exception_text(env, "Failed to read JsMacroError"));
    }
    if (got == napi_undefined) return unexpected(std::string("Missing field `") + name + "`");
    if (got != expected) {
      return unexpected(napi::type_mismatch(expected_name, got) + " on JsMacroError." + name);
    }
    return value;
  };
  auto kind_value = field("kind", napi_number, "Number");
  if (!kind_value) return unexpected(std::move(kind_value).error());
  std::uint32_t kind = 0;
  if (napi_get_value_uint32(env, kind_value.value(), &kind) != napi_ok) {
    return unexpected(take_exception_text(env, "expect Number on JsMacroError.kind"));
  }
  auto message_value = field("message", napi_string, "String");
  if (!message_value) return unexpected(std::move(message_value).error());
  auto message = napi::read_string(env, message_value.value());
  if (!message) return unexpected(binding_failure_text(env, std::move(message).error()));
  // The message is read before the kind is judged, so a reason without a message is reported as
  // such even when its kind is bad. With kind 3 the message is dropped for the fixed text. The
  // cast below relies on MacroFailureKind using the numbers 1 and 2.
  if (kind != 1 && kind != 2) return MacroFailure{MacroFailureKind::Load, "Invalid error kind"};
  return MacroFailure{static_cast<MacroFailureKind>(kind), std::move(message).value()};
}

// A value that cannot be converted counts as an execution failure of the macro and carries the
// converter's text.
MacroAnswer convert_returned(napi_env env, napi_value value) {
  auto converted = from_js(env, value);
  if (!converted) return execution_failure(std::move(converted).error());
  return std::move(converted).value();
}

using ReplyHolder = std::shared_ptr<PendingAnswer>;

// Fetches the share of the pending answer that make_handler stored as the function's data,
// together with the settled value. The pointer is borrowed: the function's finalizer frees it.
// Returns null, leaving first_arg untouched, if the call info cannot be read.
ReplyHolder* holder_of(napi_env env, napi_callback_info info, napi_value* first_arg) {
  size_t argc = 1;
  napi_value argv[1] = {nullptr};
  void* data = nullptr;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, &data) != napi_ok) return nullptr;
  // A handler called without an argument is treated as if it were given undefined.
  if (argc < 1 || argv[0] == nullptr) napi_get_undefined(env, &argv[0]);
  *first_arg = argv[0];
  return static_cast<ReplyHolder*>(data);
}

napi_value on_fulfilled(napi_env env, napi_callback_info info) {
  napi_value value = nullptr;
  ReplyHolder* holder = holder_of(env, info, &value);
  if (holder != nullptr && *holder) (*holder)->answer(convert_returned(env, value));
  return nullptr;
}

// The reason is expected to be a JsMacroError; if it cannot be read as one, the text saying why
// becomes an execution failure, so the worker gets an answer in both cases.
napi_value on_rejected(napi_env env, napi_callback_info info) {
  napi_value reason = nullptr;
  ReplyHolder* holder = holder_of(env, info, &reason);
  if (holder == nullptr || !*holder) return nullptr;
  auto error = read_js_macro_error(env, reason);
  if (error) {
    (*holder)->answer(unexpected(std::move(error).value()));
  } else {
    (*holder)->answer(execution_failure(std::move(error).error()));
  }
  return nullptr;
}

void finalize_holder(napi_env, void* data, void*) {
  // The handler function was collected: its share of the pending answer goes with it.
  std::unique_ptr<ReplyHolder> holder(static_cast<ReplyHolder*>(data));
}

// A JavaScript function holding its own share of the pending answer, released when the
// function is garbage-collected.
napi::BResult<napi_value> make_handler(napi_env env, const char* name, napi_callback callback,
                                       const ReplyHolder& reply) {
  // The share lives on the heap because the function may be called long after this returns. The
  // unique_ptr keeps it until the finalizer is attached, so an early return on error frees it;
  // without the release at the end it would be freed twice.
  auto holder = std::make_unique<ReplyHolder>(reply);
  napi_value fn = nullptr;
  VARLO_TRY_VOID(
      napi::check(napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, holder.get(), &fn),
                  std::string("Failed to create the promise handler `") + name + "`"));
  VARLO_TRY_VOID(
      napi::check(napi_add_finalizer(env, fn, holder.get(), finalize_holder, nullptr, nullptr),
                  std::string("Failed to attach the promise handler `") + name + "`"));
  static_cast<void>(holder.release());  // owned by the finalizer now
  return fn;
}

// Builds the object `{line, col}`; note that the second key is shorter than the C++ name.
napi::BResult<napi_value> make_location(napi_env env, std::uint32_t line, std::uint32_t column) {
  VARLO_NAPI_TRY(napi_value location, napi::make_object(env));
  VARLO_NAPI_TRY(napi_value line_value, napi::make_u32(env, line));
  VARLO_NAPI_TRY(napi_value col_value, napi::make_u32(env, column));
  VARLO_TRY_VOID(napi::set_property(env, location, "line", line_value));
  VARLO_TRY_VOID(napi::set_property(env, location, "col", col_value));
  return location;
}

// Calls the runner for one request; answers at once unless it returned a promise, whose
// handlers answer later.
void deliver(napi_env env, napi_value runner, Request& request) {
  const ReplyHolder& reply = request.reply;
  // Builds the runner's five arguments in order: null, source, exported name, the macro's
  // arguments as an array, and the location. Being a lambda, it can return early on the first
  // failure, which deliver then turns into one answer.
  auto prepare = [&]() -> napi::BResult<std::array<napi_value, 5>> {
    std::array<napi_value, 5> argv{};
    VARLO_TRY_VOID(napi::check(napi_get_null(env, &argv[0])));
    VARLO_NAPI_TRY(argv[1], napi::make_string_lossy(env, request.source));
    VARLO_NAPI_TRY(argv[2], napi::make_string_lossy(env, request.exported_name));
    VARLO_NAPI_TRY(argv[3], napi::make_array(env, request.arguments.size()));
    for (std::size_t i = 0; i < request.arguments.size(); ++i) {
      VARLO_NAPI_TRY(napi_value element, to_js(env, request.arguments[i]));
      VARLO_TRY_VOID(napi::set_element(env, argv[3], static_cast<std::uint32_t>(i), element));
    }
    VARLO_NAPI_TRY(argv[4], make_location(env, request.line, request.column));
    return argv;
  };
  auto argv = prepare();
  if (!argv) {
    reply->answer(execution_failure("Failed to prepare the macro call: " +
                                    binding_failure_text(env, std::move(argv).error())));
    return;
  }
  napi_value undefined = nullptr;
  napi_value returned = nullptr;
  napi_get_undefined(env, &undefined);
  // A runner that throws synchronously makes this call fail, and the thrown text becomes the
  // answer.
  if (napi_call_function(env, undefined, runner, 5, argv.value().data(), &returned) != napi_ok) {
    reply->answer(
        execution_failure(take_exception_text(env, "the macro runner could not be called")));
    return;
  }
  bool is_promise = false;
  // Only a native promise is awaited; an object that merely has a `then` method is converted like
  // other values.
  if (napi_is_promise(env, returned, &is_promise) != napi_ok || !is_promise) {
    reply->answer(convert_returned(env, returned));
    return;
  }
  // Each handler gets its own share of the answer, so request.reply may go away when call_js ends.
  // If both functions are collected without running, the last share is dropped and PendingAnswer's
  // destructor releases the worker.
  auto subscribe = [&]() -> napi::BResult<void> {
    napi_value then = nullptr;
    VARLO_TRY_VOID(napi::check(napi_get_named_property(env, returned, "then", &then),
                               "Failed to get property with field `then`"));
    VARLO_NAPI_TRY(napi_value fulfilled, make_handler(env, "callback", on_fulfilled, reply));
    VARLO_NAPI_TRY(napi_value rejected, make_handler(env, "error_callback", on_rejected, reply));
    napi_value handlers[2] = {fulfilled, rejected};
    napi_value ignored = nullptr;
    VARLO_TRY_VOID(napi::check(napi_call_function(env, returned, then, 2, handlers, &ignored),
                               "Failed to call `then` on the macro's promise"));
    return {};
  };
  auto subscribed = subscribe();
  // If `then` fails after a handler was registered, that handler may still run later; its answer
  // is then ignored, as this one came first.
  if (!subscribed) {
    reply->answer(execution_failure(binding_failure_text(env, std::move(subscribed).error())));
  }
}

// Runs on the JavaScript thread for one queued Request and takes ownership of it first, so each
// return below frees it.
void call_js(napi_env env, napi_value runner, void*, void* data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  if (request == nullptr) return;
  // Node-API passes null here for calls still queued when the thread-safe function is torn down.
  // Answering explicitly gives the worker the real reason instead of the destructor's text about a
  // dropped promise.
  if (env == nullptr || runner == nullptr) {
    request->reply->answer(
        execution_failure("the JavaScript environment shut down before the macro could run"));
    return;
  }
  deliver(env, runner, *request);
}

}  // namespace

// Wraps the runner in a thread-safe function so that worker threads can reach it. It uses the
// napi_env directly, so it must run on that environment's own thread.
napi::BResult<std::shared_ptr<JsMacroCallback>> JsMacroCallback::create(napi_env env,
                                                                        napi_value runner) {
  transform_binding::GuardedThreadsafeFunction::Setup setup;
  setup.function = runner;
  setup.resource_name = "varlo macro runner";
  setup.call_js = call_js;
  setup.name_failure = "Failed to create the async resource name of `macroRunner`";
  setup.create_failure = "Failed to create a thread-safe function for `macroRunner`";
  auto tsfn = transform_binding::GuardedThreadsafeFunction::create(env, setup);
  if (!tsfn) {
    napi::BindingError error = std::move(tsfn).error();
    napi_valuetype type = napi_undefined;
    // When the runner turns out not to be a function, its actual type is added to the reason for
    // the failure.
    if (napi_typeof(env, runner, &type) == napi_ok && type != napi_function) {
      error.reason += " (" + napi::type_mismatch("Function", type) + ")";
    }
    return unexpected(std::move(error));
  }
  return std::shared_ptr<JsMacroCallback>(new JsMacroCallback(std::move(tsfn).value()));
}

JsMacroCallback::~JsMacroCallback() {
  tsfn_->release();
}

// Blocks the calling thread until the macro's answer arrives. It must not be called on the
// JavaScript thread: the runner runs there, so the wait would never end.
MacroAnswer JsMacroCallback::call(std::string_view source, std::string_view exported_name,
                                  std::vector<MacroValue> arguments, std::uint32_t line,
                                  std::uint32_t column) {
  ReplyChannel& reply = thread_reply_channel();
  auto request = std::make_unique<Request>();
  request->source = std::string(source);
  request->exported_name = std::string(exported_name);
  request->arguments = std::move(arguments);
  request->line = line;
  request->column = column;
  // The thread's channel keeps its own sender, so dropping this copy does not close it; a request
  // that goes away unanswered is noticed through PendingAnswer's destructor.
  request->reply = std::make_shared<PendingAnswer>(reply.channel.sender);
  // On success the JavaScript thread may have freed the request before this returns, so that
  // branch only gives up the pointer and does not read through it.
  const napi_status status = tsfn_->call(request.get());
  if (status == napi_ok) {
    static_cast<void>(request.release());  // owned by the delivery on the JavaScript thread
  } else {
    // The failure goes through the thread's own channel, so the receive below picks it up like a
    // normal reply. The answer that the destructor tries to give on reset is then ignored.
    request->reply->answer(
        execution_failure("the macro could not be handed to the JavaScript thread (" +
                          std::string(napi::status_name(napi::normalize_status(status))) + ")"));
    request.reset();
  }
  // The answer may need this very pool (a runner that transforms another file): waiting must
  // not take the pool's capacity away.
  support::WorkStealingPool::BlockingRegion waiting;
  auto answer = reply.channel.receiver.receive();
  if (!answer) return execution_failure("the macro's answer channel was closed");
  return std::move(answer).value();
}

}  // namespace varlo::macro_bridge
