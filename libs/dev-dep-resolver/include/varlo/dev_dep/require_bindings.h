// The names a source binds to functions made by createRequire.
#pragma once

#include <string_view>
#include <vector>

namespace varlo::dev_dep {

// Every name bound by an assignment of a createRequire(...) call, as in
// `const __require = createRequire(import.meta.url)`, `var r = /* @__PURE__ */
// module.createRequire(url)` or `r = (0, m.createRequire)(url)`. `require` itself is left out
// (the import lexer knows it). Views into `source`, first binding first, each name once. A
// look-alike inside a string or comment only adds a name whose calls are then resolved too.
std::vector<std::string_view> require_bindings(std::string_view source);

}  // namespace varlo::dev_dep
