// fuzz-libs: varlo_dev_dep_resolver varlo_resolver varlo_esm_lexer varlo_support
// The createRequire binding finder on arbitrary bytes, and the import lexer with the names it
// found: no crash, no read outside the input, names and records inside the source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "varlo/dev_dep/require_bindings.h"
#include "varlo/esm_lexer/lex_imports.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varlo;
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> names = dev_dep::require_bindings(source);
  for (const std::string_view name : names) {
    check(!name.empty() && name.data() >= source.data() &&
          name.data() + name.size() <= source.data() + size);
  }
  static esm_lexer::ImportArena arena;
  arena.reset();
  auto result = esm_lexer::lex_imports(source, arena, names);
  if (!result) {
    check(result.error().offset <= size);
  } else {
    for (const esm_lexer::LexedImport& r : *result) {
      check(r.start <= r.end && r.end <= size);
      check(r.statement_end != esm_lexer::kNoPosition && r.statement_end <= size);
    }
  }
  return 0;
}
