// The options object of the Resolver constructor, converted field by field.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "napi/function_handle.h"
#include "napi/value.h"

namespace varlo::resolver_binding {

using napi::BResult;

// The three JavaScript functions behind a caller-supplied file system.
struct JsFileSystemOptions {
  napi::FunctionHandle read;
  napi::FunctionHandle read_link;
  napi::FunctionHandle kind;
};

// includeNodeModules as given: a boolean, a list of package names, or name -> boolean.
using IncludeNodeModulesOption =
    std::variant<bool, std::vector<std::string>, std::vector<std::pair<std::string, bool>>>;

struct JsResolverOptions {
  std::optional<JsFileSystemOptions> fs;
  std::optional<IncludeNodeModulesOption> include_node_modules;
  std::optional<uint32_t> conditions;
  std::optional<napi::FunctionHandle> module_dir_resolver;
  uint8_t mode = 0;
  std::optional<uint8_t> entries;
  std::optional<std::vector<std::string>> extensions;
  bool package_exports = false;
  std::optional<bool> typescript;
};

BResult<IncludeNodeModulesOption> to_include_node_modules(napi_env env, napi_value value);
BResult<JsFileSystemOptions> to_js_file_system_options(napi_env env, napi_value value);
BResult<JsResolverOptions> to_js_resolver_options(napi_env env, napi_value value);

}  // namespace varlo::resolver_binding
