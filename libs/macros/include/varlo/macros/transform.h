// The transform of one source file: parse, resolve scopes, expand build-time macros, then print
// the program with a source map, or render every diagnostic as text.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "varlo/js/parser.h"
#include "varlo/js/report_renderer.h"
#include "varlo/macros/macro_callback.h"
#include "varlo/support/result.h"

namespace varlo::macros {

struct TransformInput {
  js::SourceType type = js::SourceType::Js;
  // Registered as a real file path exactly as given; shown in diagnostics and in the map.
  std::string filename;
  std::string code;
  // Asked for the value of every macro call; may be null when the caller has no macros (a macro
  // call then fails with an execution error).
  std::shared_ptr<MacroCallback> macros;
};

struct TransformSettings {
  // The report theme; unset means the default for the current process (terminal and NO_COLOR).
  std::optional<js::ReportTheme> theme;
};

struct TransformResult {
  std::string code;
  // Version 3 source map as JSON text.
  std::string map;
};

// Why a transform produced no code: every diagnostic rendered, one report after the other, or
// the code generator's own failure text.
struct TransformFailure {
  std::string message;
};

// Runs on the calling thread; blocks inside the macro pass while the callback answers. The
// callback is dropped when the transform returns.
Result<TransformResult, TransformFailure> run_transform(TransformInput input,
                                                        const TransformSettings& settings = {});

}  // namespace varlo::macros
