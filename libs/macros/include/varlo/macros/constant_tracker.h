// The walk that keeps a ConstantTable up to date: it records `const` declarations after their
// initialisers have been visited and withdraws a constant's value where the walk meets code that
// could change it. The macro pass builds on it and overrides `visit_call` to rewrite macro calls.
//
// Rules, in walk order (children before the node unless stated):
// - A `const` declaration is recorded after its children were visited.
// - The callee and arguments of an ordinary call (also of `new` and of a tagged template, which
//   hand their operands to a function just the same) are visited in call-argument mode: an
//   identifier seen there that names a constant Array or Object withdraws it, at the identifier.
// - A member read seen in call-argument mode is evaluated first; when it gives a value that is
//   neither an Array nor an Object it is left alone (`f(config.name)` keeps `config`).
// - The target of an assignment (compound ones included), the operand of `++`/`--`, the
//   operand of `delete` and the target of a `for`-`in`/`of` head are visited in
//   assignment-target mode: every member expression there withdraws the constant at its
//   object's root (parentheses and TypeScript wrappers looked through), at the span of the
//   writing expression.
// - Names that are not references (non-computed property keys and member names, labels, meta
//   properties) and TypeScript types are not visited.
#pragma once

#include "varlo/js/ast.h"
#include "varlo/js/visitor.h"
#include "varlo/macros/constant_table.h"

namespace varlo::macros {

class ConstantTracker : public js::Visitor {
 public:
  explicit ConstantTracker(ConstantTable& table) : table_(table) {}

  // Visits every item of the program's body in order.
  void visit_program(js::Program& program);

  void visit(js::Node*& slot) override;

  ConstantTable& table() { return table_; }
  bool in_call_arguments() const { return in_call_arguments_; }
  bool in_assignment_target() const { return in_assignment_target_; }

 protected:
  // A call expression in `slot`. The default visits it as an ordinary call.
  virtual void visit_call(js::Node*& slot);
  // An identifier that is a reference or a binding (never a property or member name, a label,
  // or the exported name of an export specifier). The default withdraws a constant Array or
  // Object it names in call-argument mode.
  virtual void visit_ident(js::Ident& ident);

  // Sets call-argument mode, visits the callee and the arguments, restores the mode.
  void visit_ordinary_call(js::CallExpr& call);

  // Visits the arguments of a macro call, and the key of a computed `ns[key]` callee, with
  // call-argument mode cleared (passing a constant to a macro does not give it away), then
  // restores it. The macro's own name is not visited.
  void visit_macro_call_operands(js::CallExpr& call);

  ConstantTable& table_;
  bool in_call_arguments_ = false;
  bool in_assignment_target_ = false;
  js::Span assignment_span_;

 private:
  void visit_here(js::Node*& slot);
  void visit_member(js::MemberExpr& member, js::Node*& slot);
  void visit_in_target(js::Node*& slot, js::Span blame);
  void visit_with_call_arguments(js::Node*& slot);
  void visit_slot(js::Node*& slot) {
    if (slot != nullptr) visit(slot);
  }
};

}  // namespace varlo::macros
