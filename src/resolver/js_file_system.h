// A FileSystem whose three operations are synchronous calls of JavaScript functions.
#pragma once

#include <node_api.h>

#include <string>
#include <string_view>
#include <thread>

#include "resolver/js_resolver_options.h"
#include "varlo/resolver/file_system.h"

namespace varlo::resolver_binding {

// Calls "read", "kind" and "readLink" of a JsFileSystemOptions object. It can only be used on
// the JavaScript thread that created it; a call from any other thread fails like a missing
// entry instead of touching JavaScript values.
class JsBackedFileSystem final : public resolver::FileSystem {
 public:
  explicit JsBackedFileSystem(JsFileSystemOptions functions);

  Result<std::string, resolver::SharedIoError> read_text(std::string_view path) const override;
  resolver::EntryKind entry_kind(std::string_view path) const override;
  Result<std::string, resolver::SharedIoError> link_target(std::string_view path) const override;

 private:
  BResult<napi_value> call(const napi::FunctionHandle& function, std::string_view path) const;
  bool on_owner_thread() const { return std::this_thread::get_id() == owner_; }

  napi::FunctionHandle read_;
  napi::FunctionHandle kind_;
  napi::FunctionHandle read_link_;
  std::thread::id owner_;
};

}  // namespace varlo::resolver_binding
