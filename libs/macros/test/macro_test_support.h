// Test helpers: parse a program, run the constant tracking walk with calls of `m` standing for
// macro calls, and render values compactly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/js/ast_context.h"
#include "varlo/js/parser.h"
#include "varlo/js/source_registry.h"
#include "varlo/macros/constant_tracker.h"
#include "varlo/macros/evaluate.h"
#include "varlo/macros/macro_value.h"
#include "varlo/macros/text_form.h"

namespace varlo::macros::testing {

// `{a: 1, "b-c": "x"}`, `[1, undefined]`, `/a+/g`, `"text"`, `fn(() => 1)`.
inline void render(std::string& out, const MacroValue& v) {
  switch (v.kind()) {
    case MacroValueKind::Undefined:
      out += "undefined";
      break;
    case MacroValueKind::Null:
      out += "null";
      break;
    case MacroValueKind::Bool:
    case MacroValueKind::Number:
      append_text_form(out, v);
      break;
    case MacroValueKind::String:
      out += '"';
      out += v.as_string();
      out += '"';
      break;
    case MacroValueKind::Regex:
      out += "/" + v.as_regex().source + "/" + v.as_regex().flags;
      break;
    case MacroValueKind::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out += ", ";
        first = false;
        render(out, e);
      }
      out += ']';
      break;
    }
    case MacroValueKind::Object: {
      out += '{';
      bool first = true;
      for (const auto& e : v.as_object()) {
        if (!first) out += ", ";
        first = false;
        out += e.key + ": ";
        render(out, e.value);
      }
      out += '}';
      break;
    }
    case MacroValueKind::Function:
      out += "fn(" + v.as_function().source_text + ")";
      break;
  }
}

inline std::string render(const MacroValue& v) {
  std::string out;
  render(out, v);
  return out;
}

// A program parsed from text, with a tracker in which every call of an identifier named `m` is
// treated like a macro call: its arguments are visited without withdrawing constants and then
// evaluated in order; anything else is an ordinary call.
class Fixture {
 public:
  explicit Fixture(std::string_view text, js::SourceType type = js::SourceType::Ts)
      : cx_(std::make_unique<js::AstContext>()), table_(&registry_) {
    auto file = registry_.add("input.ts", js::SourceNameKind::RealPath, std::string(text));
    EXPECT_TRUE(file);
    auto program = js::parse_program(**file, *cx_, js::ParseOptions::for_type(type));
    if (!program) {
      ADD_FAILURE() << "parse error: " << program.error().message << " in: " << text;
      return;
    }
    program_ = *program;
  }

  // Runs the walk; each entry of the result is one `m(...)` call's evaluated arguments.
  const std::vector<std::vector<EvalResult>>& run() {
    if (program_ != nullptr) {
      Tracker tracker(table_, calls_);
      tracker.visit_program(*program_);
    }
    return calls_;
  }

  // The rendered value, or "error: ", the text of the blamed span, "@" and its offset in the
  // input ("error: <none>" without a position).
  std::string describe(const EvalResult& r) const {
    if (r) return render(r.value());
    if (!r.error().has_position()) return "error: <none>";
    const js::SourceFile* file = registry_.find(r.error().start);
    if (file == nullptr) return "error: <outside>";
    return "error: " + std::string(file->slice(r.error())) + "@" +
           std::to_string(file->offset_of(r.error().start));
  }

  // Describes argument `arg` of call number `call` (negative: counted from the end).
  std::string arg(int call, std::size_t arg = 0) {
    const auto& calls = calls_.empty() ? run() : calls_;
    if (call < 0) call += static_cast<int>(calls.size());
    if (call < 0 || static_cast<std::size_t>(call) >= calls.size()) return "<no such call>";
    if (arg >= calls[call].size()) return "<no such argument>";
    return describe(calls[call][arg]);
  }

  js::SourceRegistry& registry() { return registry_; }
  js::AstContext& cx() { return *cx_; }
  js::Program* program() { return program_; }
  ConstantTable& table() { return table_; }

 private:
  class Tracker : public ConstantTracker {
   public:
    Tracker(ConstantTable& table, std::vector<std::vector<EvalResult>>& calls)
        : ConstantTracker(table), calls_(calls) {}

   protected:
    void visit_call(js::Node*& slot) override {
      auto* call = slot->as<js::CallExpr>();
      if (call->callee->kind != js::NodeKind::Ident ||
          !call->callee->as<js::Ident>()->name.is("m")) {
        visit_ordinary_call(*call);
        return;
      }
      visit_macro_call_operands(*call);
      std::vector<EvalResult> args;
      for (const js::Node* a : call->arguments) args.push_back(evaluate(a, table_));
      calls_.push_back(std::move(args));
    }

   private:
    std::vector<std::vector<EvalResult>>& calls_;
  };

  js::SourceRegistry registry_;
  std::unique_ptr<js::AstContext> cx_;
  ConstantTable table_;
  js::Program* program_ = nullptr;
  std::vector<std::vector<EvalResult>> calls_;
};

// The description of an error blamed on `length` bytes (all of `needle` when 0) at `delta`
// bytes into the first occurrence of `needle` in `text` (the last one when `last`).
inline std::string error_at(std::string_view text, std::string_view needle, std::size_t delta = 0,
                            std::size_t length = 0, bool last = false) {
  std::size_t at = last ? text.rfind(needle) : text.find(needle);
  EXPECT_NE(at, std::string_view::npos) << needle;
  if (length == 0) length = needle.size() - delta;
  return "error: " + std::string(text.substr(at + delta, length)) + "@" +
         std::to_string(at + delta);
}

// Evaluates the argument of the last `m(...)` call in `program`.
inline std::string eval_in(std::string_view program) {
  Fixture f(program);
  return f.arg(-1);
}

}  // namespace varlo::macros::testing
