// fuzz-libs: varlo_js_syntax
// Parses arbitrary bytes as each of the four source kinds, as script, module and expression.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "varlo/js/comments.h"
#include "varlo/js/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace varlo::js;
  // The first byte picks the source type and the goal; the rest is the source text.
  std::uint8_t mode = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  ParseOptions options = ParseOptions::for_type(static_cast<SourceType>(mode & 3));
  options.goal = static_cast<ParseGoal>((mode >> 2) % 3);
  options.declaration_file = options.typescript && (mode & 0x20);
  AstContext cx;
  CommentStore comments;
  auto program = parse_program(text, 1, cx, options, &comments);
  if (program) {
    // A successful parse covers the whole text.
    if (program.value()->span.end != 1 + text.size()) __builtin_trap();
  } else if (program.error().span.end < program.error().span.start ||
             program.error().span.end > 1 + text.size()) {
    __builtin_trap();
  }
  if (mode & 0x40) {
    auto expr = parse_expression(text, 1, cx, options);
    (void)expr;
  }
  return 0;
}
