// The channel through which the macro pass asks the embedding (JavaScript) to load and run a
// macro. The pass never runs macro code itself; it blocks on `call` until the answer arrives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/macros/macro_value.h"
#include "varlo/support/result.h"

namespace varlo::macros {

// Why JavaScript could not give a value for one macro call.
enum class MacroFailureKind : std::uint32_t {
  // The macro's module could not be loaded (reported at the import; the module is not asked
  // again).
  Load = 1,
  // The macro was loaded but failed while running (reported at the call).
  Execution = 2,
};

struct MacroFailure {
  MacroFailureKind kind = MacroFailureKind::Execution;
  std::string message;
  friend bool operator==(const MacroFailure&, const MacroFailure&) = default;
};

// Either the value the macro returned or why it gave none.
using MacroAnswer = Result<MacroValue, MacroFailure>;

// Runs one macro call elsewhere and waits for its answer. Implementations are shared by the
// transform's job and called from one worker thread at a time per transform; `call` must always
// return (it never leaves the caller waiting forever on a failure of its own).
class MacroCallback {
 public:
  virtual ~MacroCallback() = default;

  // `source` is the import's module specifier, `exported_name` the imported name ("default" for a
  // default import), `line` is 1-based and `column` 0-based, both of the call in the input.
  virtual MacroAnswer call(std::string_view source, std::string_view exported_name,
                           std::vector<MacroValue> arguments, std::uint32_t line,
                           std::uint32_t column) = 0;
};

}  // namespace varlo::macros
