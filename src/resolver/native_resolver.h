// The native record behind one JavaScript Resolver object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "resolver/js_resolver_options.h"
#include "varlo/resolver/resolver.h"

namespace varlo::resolver_binding {

inline constexpr uint8_t MODE_BUNDLER = 1;
inline constexpr uint8_t MODE_NODE = 2;

struct NativeResolver {
  // Owns the path cache, and through it the file system.
  resolver::Resolver core;
  // 1 or 2; module types are computed in mode 2 only.
  uint8_t mode = MODE_BUNDLER;
};

// Builds the record from converted options: the file system, the cache, the mode defaults and
// then each option given. Fails with "Invalid mode" for any mode but 1 and 2.
BResult<std::unique_ptr<NativeResolver>> build_native_resolver(std::string_view project_root,
                                                               JsResolverOptions options);

}  // namespace varlo::resolver_binding
