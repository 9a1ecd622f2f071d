// The failures of the macro pass, collected as data and reported together when the pass ends.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "varlo/js/diagnostics.h"
#include "varlo/js/parser.h"
#include "varlo/js/source_registry.h"

namespace varlo::macros {

// A macro argument that could not be evaluated at build time; `span` is the expression to blame.
struct EvaluationError {
  js::Span span;
  friend bool operator==(const EvaluationError&, const EvaluationError&) = default;
};

// The macro's module could not be loaded (kind 1); `span` is the macro's import declaration.
struct LoadError {
  std::string message;
  js::Span span;
  friend bool operator==(const LoadError&, const LoadError&) = default;
};

// The macro failed while running (kind 2); `span` is the macro call.
struct ExecutionError {
  std::string message;
  js::Span span;
  friend bool operator==(const ExecutionError&, const ExecutionError&) = default;
};

// A macro binding used other than as a macro call (`export { m }`, `const f = m`, `m.x`): its
// import is removed, so the output would refer to nothing. `span` is the identifier.
struct MisusedMacro {
  std::string name;
  js::Span span;
  friend bool operator==(const MisusedMacro&, const MisusedMacro&) = default;
};

// Equality: same variant with equal fields (spans for evaluation errors; message and span for
// load and execution errors; the parser errors, for the text of a returned function that did not
// parse; name and span for misused macros).
using MacroError =
    std::variant<EvaluationError, LoadError, ExecutionError, js::ParseError, MisusedMacro>;

// The text a diagnostic gives for the error: "Could not statically evaluate macro argument",
// "Error loading macro: <message>", "Error evaluating macro: <message>", the parser's own
// message, or "macro `<name>` can only be called".
std::string macro_error_message(const MacroError& error);

// Where the error is reported.
js::Span macro_error_span(const MacroError& error);

// The error diagnostic for `error`.
js::Diagnostic macro_error_diagnostic(const MacroError& error);

// The errors of one pass in order of recording, each at most once.
class MacroErrorList {
 public:
  MacroErrorList();
  MacroErrorList(const MacroErrorList&) = delete;
  MacroErrorList& operator=(const MacroErrorList&) = delete;

  // Appends `error` unless an equal one is already in the list; returns whether it was added.
  bool record(MacroError error);

  const std::vector<MacroError>& errors() const { return errors_; }
  bool empty() const { return errors_.empty(); }
  std::size_t size() const { return errors_.size(); }
  // Takes the errors out, leaving the list empty.
  std::vector<MacroError> take();

 private:
  struct IndexHash {
    const std::vector<MacroError>* errors;
    std::size_t operator()(std::size_t index) const;
  };
  struct IndexEqual {
    const std::vector<MacroError>* errors;
    bool operator()(std::size_t a, std::size_t b) const { return (*errors)[a] == (*errors)[b]; }
  };

  std::vector<MacroError> errors_;
  // Indexes into `errors_`, hashed and compared by the error they name, so that recording stays
  // constant time however many calls fail.
  std::unordered_set<std::size_t, IndexHash, IndexEqual> seen_;
};

}  // namespace varlo::macros
