// fuzz-libs: varlo_dev_dep_resolver varlo_resolver varlo_esm_lexer varlo_support
// Turns arbitrary computed import arguments into glob patterns (no pattern is ever empty) and
// escapes arbitrary literal text (no metacharacter may stay bare, no escape may dangle).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "varlo/dev_dep/glob_from_expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view expression(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> pattern = varlo::dev_dep::glob_from_expression(expression);
  if (pattern && pattern->empty()) std::abort();

  // Escaping must leave no metacharacter unescaped.
  std::string escaped;
  varlo::dev_dep::escape_glob_literal(expression, escaped);
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\') {
      if (i + 1 == escaped.size()) std::abort();
      ++i;
      continue;
    }
    if (std::string_view("!()*?[]{}").find(escaped[i]) != std::string_view::npos) std::abort();
  }
  return 0;
}
