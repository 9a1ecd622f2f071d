/*
 * Replaces calls of imported macros with the values they return, written back as syntax. discover
 * fills bindings_ and has to run before rewrite, since macro_target looks callees up there. For a
 * macro call, the arguments are evaluated to constants, handed to the callback, and the answer is
 * converted to an expression that takes the call's slot. A failure is recorded in errors_ and
 * leaves `null` in the slot, so the walk can go on and gather further errors.
 */
#include "varlo/macros/macro_pass.h"

#include <utility>

#include "varlo/macros/evaluate.h"
#include "varlo/macros/value_to_expression.h"

namespace varlo::macros {

namespace {

using js::Node;
using js::NodeKind;

}  // namespace

// ConstantTableHolder is initialised before ConstantTracker, which is given a reference to the
// table the holder owns.
MacroRewriter::MacroRewriter(js::SourceRegistry& sources, js::AstContext& cx,
                             MacroCallback& callback)
    : ConstantTableHolder(&sources),
      ConstantTracker(ConstantTableHolder::constants),
      sources_(sources),
      cx_(cx),
      callback_(callback) {}

std::size_t MacroRewriter::discover(js::Program& program) {
  return take_macro_imports(program, bindings_);
}

// Decides whether a call is a macro call and which export it names. It knows two shapes: `f()`
// with f a named or default import, and `ns.f()` or `ns["f"]()` with ns a namespace import. Other
// calls give nullopt and are visited as ordinary ones.
std::optional<MacroRewriter::Target> MacroRewriter::macro_target(const js::CallExpr& call) const {
  if (call.optional || call.callee == nullptr || bindings_.empty()) return std::nullopt;
  const Node* callee = call.callee;
  if (callee->kind == NodeKind::Ident) {
    auto it = bindings_.find(BindingKey::of(*callee->as<js::Ident>()));
    // A namespace binding has no exported name, so calling the namespace itself, `ns()`, is not a
    // macro call.
    if (it == bindings_.end() || !it->second.exported_name) return std::nullopt;
    return Target{&it->second, *it->second.exported_name};
  }
  if (callee->kind != NodeKind::MemberExpr) return std::nullopt;
  const auto* member = callee->as<js::MemberExpr>();
  // `ns?.f()` belongs to an optional chain, whose value may be replaced only as a whole.
  if (member->optional || member->object == nullptr || member->property == nullptr ||
      member->object->kind != NodeKind::Ident) {
    return std::nullopt;
  }
  auto it = bindings_.find(BindingKey::of(*member->object->as<js::Ident>()));
  // The reverse case: a member call on a named macro, such as `f.g()`, is no macro call either.
  if (it == bindings_.end() || it->second.exported_name) return std::nullopt;
  if (!member->computed) {
    if (member->property->kind != NodeKind::Ident) return std::nullopt;  // `ns.#x`
    return Target{&it->second, std::string(member->property->as<js::Ident>()->name.view())};
  }
  // A computed member name must evaluate to a string, using the constants in table_.
  EvalResult key = evaluate(member->property, table_);
  if (!key || !key->is_string()) return std::nullopt;
  return Target{&it->second, std::move(key->as_string())};
}

void MacroRewriter::visit_call(Node*& slot) {
  auto target = macro_target(*slot->as<js::CallExpr>());
  if (!target) {
    visit_ordinary_call(*slot->as<js::CallExpr>());
    return;
  }
  rewrite_macro_call(slot, *target);
}

void MacroRewriter::rewrite_macro_call(Node*& slot, const Target& target) {
  auto* call = slot->as<js::CallExpr>();
  // Nested macro calls in the arguments run first, innermost first; passing a constant to a
  // macro does not give it away.
  visit_macro_call_operands(*call);

  const MacroImport& import = *target.import;
  // The module has already failed to load and that error is recorded, so later calls become `null`
  // without a new error or another callback. The operands were visited above, so nested macro
  // calls have still been handled.
  if (failed_loads_.contains(import.source)) {
    slot = js::make_null(cx_.arena);
    return;
  }

  std::vector<MacroValue> arguments;
  arguments.reserve(call->arguments.size());
  for (const Node* argument : call->arguments) {
    if (argument->kind == NodeKind::SpreadElement) {
      EvalResult spread = evaluate(argument->as<js::SpreadElement>()->argument, table_);
      if (!spread) return fail(slot, EvaluationError{spread.error()});
      // A spread has to yield an array. `f(1, ...[2, 3])` passes 1, 2 and 3, whereas spreading a
      // string is an evaluation error at the call.
      if (!spread->is_array()) return fail(slot, EvaluationError{call->span});
      for (MacroValue& element : spread->as_array()) arguments.push_back(std::move(element));
      continue;
    }
    EvalResult value = evaluate(argument, table_);
    if (!value) return fail(slot, EvaluationError{value.error()});
    arguments.push_back(std::move(*value));
  }

  // Both stay 0 when the registry has no location for the call.
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  if (auto location = sources_.lookup(call->span.start)) {
    line = location->line;
    column = sources_.display_column(call->span.start);
  }

  MacroAnswer answer =
      callback_.call(import.source, target.exported_name, std::move(arguments), line, column);
  if (!answer) {
    MacroFailure& failure = answer.error();
    // The macro ran and failed, so the error belongs to this call, and other calls into the same
    // module may still succeed.
    if (failure.kind == MacroFailureKind::Execution) {
      return fail(slot, ExecutionError{std::move(failure.message), call->span});
    }
    // Any kind other than a failure while running means the module is unusable: report it once,
    // at the import, and ask no more of it.
    failed_loads_.insert(import.source);
    return fail(slot, LoadError{std::move(failure.message), import.import_span});
  }
  auto expression = value_to_expression(*answer, sources_, cx_);
  if (!expression) return fail(slot, std::move(expression.error()));
  slot = *expression;
  // Keyed by the new node, so that the printed replacement can be mapped back to where the call
  // stood.
  origins_[slot] = call->span.start;
}

// The base visitor runs first so that constant tracking sees the identifier too. A macro name that
// arrives here is then recorded as misused, and the node itself is left unchanged.
void MacroRewriter::visit_ident(js::Ident& ident) {
  ConstantTracker::visit_ident(ident);
  if (bindings_.empty() || !bindings_.contains(BindingKey::of(ident))) return;
  errors_.record(MisusedMacro{std::string(ident.name.view()), ident.span});
}

void MacroRewriter::fail(Node*& slot, MacroError error) {
  errors_.record(std::move(error));
  slot = js::make_null(cx_.arena);
}

std::vector<MacroError> run_macro_pass(js::Program& program, js::SourceRegistry& sources,
                                       js::AstContext& cx, MacroCallback& callback) {
  MacroRewriter rewriter(sources, cx, callback);
  std::size_t registered = rewriter.discover(program);
  // Without macro bindings a module has nothing to rewrite; a script is still walked, as the
  // constant tracking applies to it too.
  if (program.is_module && registered == 0) return {};
  rewriter.rewrite(program);
  return rewriter.take_errors();
}

}  // namespace varlo::macros
