// fuzz-libs: varlo_support
// Reads arbitrary bytes as JSON three ways (tree, skip, pull with shape errors) and checks that
// they agree on acceptance and on the error reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "varlo/support/json_reader.h"
#include "varlo/support/json_value.h"

using varlo::support::JsonError;
using varlo::support::JsonReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = varlo::support::parse_json(text);

  JsonReader skipper(text);
  auto skipped = skipper.skip_value();
  varlo::Result<void, JsonError> done = skipped ? skipper.finish() : skipped;
  if (tree.has_value() != done.has_value()) std::abort();
  if (!tree && !(tree.error() == done.error())) std::abort();
  if (!tree) {
    const JsonError& e = tree.error();
    if (e.message.empty() || e.line == 0) std::abort();
    (void)e.to_string();
  }

  // A type error on the top-level value must not crash whatever the input.
  JsonReader typed(text);
  (void)typed.invalid_type("struct Fuzz");
  return 0;
}
