// Test helpers for the macro pass: a scripted MacroCallback, and a run of parse, scope
// resolution, macro pass and printing over real source text.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "macro_test_support.h"
#include "varlo/js/ast_context.h"
#include "varlo/js/parser.h"
#include "varlo/js/printer.h"
#include "varlo/js/scope_resolver.h"
#include "varlo/js/source_registry.h"
#include "varlo/js/syntax_context.h"
#include "varlo/macros/macro_callback.h"
#include "varlo/macros/macro_error.h"
#include "varlo/macros/macro_pass.h"

namespace varlo::macros::testing {

struct RecordedCall {
  std::string source;
  std::string exported_name;
  std::vector<MacroValue> arguments;
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  // `source:name(arg, ...)`, arguments rendered compactly.
  std::string describe() const {
    std::string out = source + ":" + exported_name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i > 0) out += ", ";
      render(out, arguments[i]);
    }
    return out + ")";
  }
};

// Answers calls from a script of answers, in order; once the script is used up, or for calls
// the script leaves open (`nullopt`), the answer is the string "<name>(<arguments>)".
class ScriptedCallback : public MacroCallback {
 public:
  ScriptedCallback() = default;
  explicit ScriptedCallback(std::vector<MacroAnswer> script) {
    for (auto& a : script) script_.push_back(std::move(a));
  }

  MacroAnswer call(std::string_view source, std::string_view exported_name,
                   std::vector<MacroValue> arguments, std::uint32_t line,
                   std::uint32_t column) override {
    calls.push_back(RecordedCall{std::string(source), std::string(exported_name),
                                 std::move(arguments), line, column});
    const RecordedCall& c = calls.back();
    if (respond) return respond(c);
    if (!script_.empty()) {
      MacroAnswer a = std::move(script_.front());
      script_.pop_front();
      return a;
    }
    std::string text = c.describe();
    return MacroValue::string(text.substr(text.find(':') + 1));
  }

  std::vector<std::string> describe_calls() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.describe());
    return out;
  }

  std::vector<RecordedCall> calls;
  // When set, computes every answer (the script is ignored).
  std::function<MacroAnswer(const RecordedCall&)> respond;

 private:
  std::deque<MacroAnswer> script_;
};

inline MacroAnswer load_failure(std::string message) {
  return unexpected(MacroFailure{MacroFailureKind::Load, std::move(message)});
}
inline MacroAnswer execution_failure(std::string message) {
  return unexpected(MacroFailure{MacroFailureKind::Execution, std::move(message)});
}

// One source text taken through parsing, scope resolution, the macro pass and printing.
class PassRun {
 public:
  PassRun(std::string_view text, MacroCallback& callback, js::SourceType type = js::SourceType::Js)
      : text_(text), cx_(std::make_unique<js::AstContext>()) {
    auto file = registry_.add("input.js", js::SourceNameKind::RealPath, std::string(text));
    if (!file) {
      ADD_FAILURE() << "cannot register the input";
      return;
    }
    base_ = (*file)->base();
    auto program = js::parse_program(**file, *cx_, js::ParseOptions::for_type(type));
    if (!program) {
      ADD_FAILURE() << "parse error: " << program.error().message << " in: " << text;
      return;
    }
    program_ = *program;
    js::HygieneScope hygiene;
    js::ScopeOptions scopes{js::Mark::fresh(), js::Mark::fresh()};
    js::resolve_scopes(*program_, cx_->atoms, scopes);
    errors_ = run_macro_pass(*program_, registry_, *cx_, callback);
  }

  js::Program* program() { return program_; }
  const std::vector<MacroError>& errors() const { return errors_; }

  // The rewritten program, printed.
  std::string code() const {
    if (program_ == nullptr) return "<no program>";
    auto out = js::print_program(*program_, registry_, nullptr, print_options());
    if (!out) return "<print error: " + out.error().message + ">";
    return out->code;
  }

  // One line per error: its variant, message and the input text of its span with the offset,
  // e.g. `EvaluationError: u@12`, `LoadError(not found): import ...@0`.
  std::vector<std::string> describe_errors() const {
    std::vector<std::string> out;
    for (const MacroError& e : errors_) {
      std::string line;
      switch (e.index()) {
        case 0:
          line = "EvaluationError";
          break;
        case 1:
          line = "LoadError(" + std::get<LoadError>(e).message + ")";
          break;
        case 2:
          line = "ExecutionError(" + std::get<ExecutionError>(e).message + ")";
          break;
        case 3:
          line = "ParseError(" + std::get<js::ParseError>(e).message + ")";
          break;
        default:
          line = "MisusedMacro(" + std::get<MisusedMacro>(e).name + ")";
          break;
      }
      line += ": " + where(macro_error_span(e));
      out.push_back(std::move(line));
    }
    return out;
  }

  // The input text of `span` and its offset, "<none>" without a position, or the name of the
  // source outside the input.
  std::string where(js::Span span) const {
    if (!span.has_position()) return "<none>";
    const js::SourceFile* file = registry_.find(span.start);
    if (file == nullptr) return "<outside>";
    if (file->base() != base_) return "<" + file->name() + ">";
    return std::string(file->slice(span)) + "@" + std::to_string(file->offset_of(span.start));
  }

  static js::PrintOptions print_options() {
    js::PrintOptions o;
    o.record_mappings = false;
    return o;
  }

 private:
  std::string text_;
  js::SourceRegistry registry_;
  std::unique_ptr<js::AstContext> cx_;
  js::Pos base_ = 0;
  js::Program* program_ = nullptr;
  std::vector<MacroError> errors_;
};

// `text` parsed and printed without any pass: the printer's form of hand-written expected code.
inline std::string reprint(std::string_view text, js::SourceType type = js::SourceType::Js) {
  js::SourceRegistry registry;
  js::AstContext cx;
  auto file = registry.add("expected.js", js::SourceNameKind::RealPath, std::string(text));
  if (!file) return "<cannot register>";
  auto program = js::parse_program(**file, cx, js::ParseOptions::for_type(type));
  if (!program) return "<parse error: " + program.error().message + ">";
  auto out = js::print_program(**program, registry, nullptr, PassRun::print_options());
  if (!out) return "<print error: " + out.error().message + ">";
  return out->code;
}

// The offset of `needle` in `text` (the `nth` occurrence, from 0).
inline std::size_t offset_of(std::string_view text, std::string_view needle, int nth = 0) {
  std::size_t at = text.find(needle);
  while (nth-- > 0 && at != std::string_view::npos) at = text.find(needle, at + 1);
  EXPECT_NE(at, std::string_view::npos) << needle;
  return at;
}

// `needle@offset`, as PassRun::where describes a span of the input.
inline std::string at(std::string_view text, std::string_view needle, int nth = 0) {
  return std::string(needle) + "@" + std::to_string(offset_of(text, needle, nth));
}

}  // namespace varlo::macros::testing
