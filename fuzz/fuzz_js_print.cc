// fuzz-libs: varlo_js_codegen varlo_js_syntax varlo_support
// Whatever parses must print to text that parses again and reprints to itself; the source map
// of any output must be buildable. The first byte picks the kind of input (JS, JSX, TS, TSX).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "varlo/js/parser.h"
#include "varlo/js/printer.h"
#include "varlo/js/source_map.h"

using namespace varlo::js;

namespace {

struct Printed {
  bool parsed = false;
  bool is_module = false;
  std::string code;
};

Printed parse_and_print(const std::string& text, SourceType type, ParseGoal goal) {
  Printed out;
  SourceRegistry reg;
  auto file = reg.add("fuzz.js", SourceNameKind::RealPath, text);
  if (!file) return out;
  AstContext cx;
  CommentStore comments;
  ParseOptions options = ParseOptions::for_type(type);
  options.goal = goal;
  auto program = parse_program(**file, cx, options, &comments);
  if (!program) return out;
  out.parsed = true;
  out.is_module = (*program)->is_module;
  auto printed = print_program(**program, reg, &comments);
  if (!printed) abort();  // a parsed tree always prints
  SourceMapBuilder builder(reg);
  builder.add_all(printed->mappings);
  (void)builder.to_json();
  out.code = std::move(printed->code);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  const auto type = static_cast<SourceType>(data[0] & 3);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Printed first = parse_and_print(text, type, ParseGoal::Auto);
  if (!first.parsed) return 0;
  const Printed second =
      parse_and_print(first.code, type, first.is_module ? ParseGoal::Module : ParseGoal::Script);
  if (!second.parsed) abort();             // printed code must parse again
  if (second.code != first.code) abort();  // and print to the same text
  return 0;
}
