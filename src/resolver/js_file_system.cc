/*
 * Serves the resolver's file-system queries by calling JavaScript functions synchronously. Each
 * operation first checks that it runs on the thread that created the object, then opens a handle
 * scope, passes the path as a string and copies the answer into C++ values before the scope
 * closes. Reads and link lookups report failures as I/O errors, while the kind query has no error
 * channel and answers NONE.
 */
#include "resolver/js_file_system.h"

#include <array>
#include <cstring>

#include "napi/handle_scope.h"

namespace varlo::resolver_binding {

namespace {

// Folds a Node-API or JavaScript failure into NotFound, so the resolver sees an absent entry, and
// keeps the error's text as the message.
resolver::SharedIoError not_found(const napi::BindingError& error) {
  return resolver::IoError::with_message(resolver::IoErrorKind::NotFound, error.text());
}

resolver::SharedIoError wrong_thread() {
  return resolver::IoError::with_message(
      resolver::IoErrorKind::Other,
      "JavaScript file system used outside the JavaScript thread that created it");
}

}  // namespace

// The constructing thread becomes the owner, so the object must be built on the JavaScript thread
// that the functions belong to.
JsBackedFileSystem::JsBackedFileSystem(JsFileSystemOptions functions)
    : read_(std::move(functions.read)),
      kind_(std::move(functions.kind)),
      read_link_(std::move(functions.read_link)),
      owner_(std::this_thread::get_id()) {}

BResult<napi_value> JsBackedFileSystem::call(const napi::FunctionHandle& function,
                                             std::string_view path) const {
  // Ill-formed UTF-8 in the path is replaced with U+FFFD, so the function may receive a name that
  // differs from the bytes asked for.
  VARLO_NAPI_TRY(napi_value arg, napi::make_string_lossy(function.env(), path));
  const std::array<napi_value, 1> args{arg};
  return function.call(args);
}

Result<std::string, resolver::SharedIoError> JsBackedFileSystem::read_text(
    std::string_view path) const {
  // This test must come before any use of the environment, which belongs to the owner thread; the
  // error kind is Other, not NotFound.
  if (!on_owner_thread()) return unexpected(wrong_thread());
  const napi_env env = read_.env();
  napi::HandleScope scope(env);
  auto result = call(read_, path);
  if (!result) return unexpected(not_found(result.error()));
  if (auto typed = napi::expect_type(env, result.value(), napi_object); !typed) {
    return unexpected(not_found(typed.error()));
  }
  void* data = nullptr;
  size_t length = 0;
  const napi_status status = napi_get_buffer_info(env, result.value(), &data, &length);
  if (status != napi_ok) return unexpected(not_found(napi::BindingError(status, std::string())));
  // The bytes belong to the JavaScript buffer, so they are copied out by length, which also keeps
  // embedded NUL bytes.
  return std::string(static_cast<const char*>(data), length);
}

resolver::EntryKind JsBackedFileSystem::entry_kind(std::string_view path) const {
  if (!on_owner_thread()) return resolver::EntryKind::NONE;
  const napi_env env = kind_.env();
  napi::HandleScope scope(env);
  auto result = call(kind_, path);
  if (!result) return resolver::EntryKind::NONE;
  auto bits = napi::to_u32(env, result.value());
  if (!bits) return resolver::EntryKind::NONE;
  // Keeps the three lowest bits and ignores the rest: 9 becomes 1, and 8 becomes 0.
  return static_cast<resolver::EntryKind>(bits.value() & 0x7);
}

Result<std::string, resolver::SharedIoError> JsBackedFileSystem::link_target(
    std::string_view path) const {
  if (!on_owner_thread()) return unexpected(wrong_thread());
  const napi_env env = read_link_.env();
  napi::HandleScope scope(env);
  auto result = call(read_link_, path);
  if (!result) return unexpected(not_found(result.error()));
  // The text is converted into a std::string while the scope still holds the result's handle.
  auto target = napi::to_string(env, result.value());
  if (!target) return unexpected(not_found(target.error()));
  return std::move(target).value();
}

}  // namespace varlo::resolver_binding
