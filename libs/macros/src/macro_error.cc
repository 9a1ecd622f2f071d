/*
 * Turns macro errors into messages, spans and diagnostics, and collects them without duplicates.
 * MacroErrorList stores the errors in the order they were recorded, while seen_ holds indexes into
 * that vector and hashes the errors behind them. An error therefore has to be in the vector before
 * its index can be tested.
 */
#include "varlo/macros/macro_error.h"

#include <functional>
#include <string_view>
#include <utility>

namespace varlo::macros {

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::size_t mix(std::size_t h, std::size_t v) {
  return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

std::size_t span_hash(js::Span span) {
  // Start fills the upper half and end the lower, so start 1 and end 5 give 0x100000005.
  return (static_cast<std::size_t>(span.start) << 32) | span.end;
}

}  // namespace

std::string macro_error_message(const MacroError& error) {
  return std::visit(
      Overload{
          [](const EvaluationError&) {
            return std::string("Could not statically evaluate macro argument");
          },
          [](const LoadError& e) { return "Error loading macro: " + e.message; },
          [](const ExecutionError& e) { return "Error evaluating macro: " + e.message; },
          [](const js::ParseError& e) { return e.message; },
          [](const MisusedMacro& e) { return "macro `" + e.name + "` can only be called"; },
      },
      error);
}

js::Span macro_error_span(const MacroError& error) {
  return std::visit([](const auto& e) { return e.span; }, error);
}

js::Diagnostic macro_error_diagnostic(const MacroError& error) {
  return js::Diagnostic::error(macro_error_message(error), macro_error_span(error));
}

// The hash and equality objects keep the address of this list's own errors_, so they fit this
// object alone.
MacroErrorList::MacroErrorList() : seen_(0, IndexHash{&errors_}, IndexEqual{&errors_}) {}

std::size_t MacroErrorList::IndexHash::operator()(std::size_t index) const {
  const MacroError& error = (*errors)[index];
  // The variant index goes in first, so a LoadError and an ExecutionError with equal text and span
  // still start from different input.
  std::size_t h = mix(error.index(), span_hash(macro_error_span(error)));
  std::visit(Overload{
                 [](const EvaluationError&) {},
                 [&](const LoadError& e) { h = mix(h, std::hash<std::string>()(e.message)); },
                 [&](const ExecutionError& e) { h = mix(h, std::hash<std::string>()(e.message)); },
                 [&](const js::ParseError& e) { h = mix(h, std::hash<std::string>()(e.message)); },
                 [&](const MisusedMacro& e) { h = mix(h, std::hash<std::string>()(e.name)); },
             },
             error);
  return h;
}

bool MacroErrorList::record(MacroError error) {
  errors_.push_back(std::move(error));
  // On a duplicate the set keeps the earlier index and the new error is popped again, leaving both
  // containers as before.
  if (seen_.insert(errors_.size() - 1).second) return true;
  errors_.pop_back();
  return false;
}

std::vector<MacroError> MacroErrorList::take() {
  // The stored indexes mean nothing once errors_ is emptied, so both are reset together.
  seen_.clear();
  return std::exchange(errors_, {});
}

}  // namespace varlo::macros
