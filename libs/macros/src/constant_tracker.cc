/*
 * Walks a program's syntax tree in source order and keeps a table of constants truthful: const
 * declarations are recorded, and entries whose objects may have been changed are invalidated. Two
 * mode flags steer the walk. One marks a write target, the other marks the operands of calls,
 * constructors and tagged templates, where foreign code can reach an object. Visits set a flag,
 * descend and put the old value back, so identifiers and member reads deeper down know their
 * context.
 */
#include "varlo/macros/constant_tracker.h"

#include "varlo/js/stack_guard.h"
#include "varlo/macros/evaluate.h"

namespace varlo::macros {

namespace {

using js::Node;
using js::NodeKind;

// The first test relies on the enum order: each kind from TsKeywordType to TsExprWithTypeArgs
// counts as a type. Interfaces and type aliases lie outside that range and are named one by one.
bool is_type_node(NodeKind k) {
  if (k >= NodeKind::TsKeywordType && k <= NodeKind::TsExprWithTypeArgs) return true;
  return k == NodeKind::TsInterfaceDecl || k == NodeKind::TsInterfaceBody ||
         k == NodeKind::TsTypeAliasDecl;
}

// Restores a flag (and the assignment span) when a visit of a subtree ends.
class ModeScope {
 public:
  // Saves the old value instead of assuming false, so scopes nest: in `f(g(a), b)` the end of g's
  // scope puts back true, and b is still treated as an argument of f.
  ModeScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~ModeScope() { flag_ = saved_; }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace

void ConstantTracker::visit_program(js::Program& program) {
  for (std::uint32_t i = 0; i < program.body.size(); ++i) {
    if (program.body[i] != nullptr) visit(program.body[i]);
  }
  // Compacting waits until the loop is over, so indexes hold still while statements are visited.
  program.body.compact();
}

void ConstantTracker::visit(Node*& slot) {
  // The recursion is as deep as the source is nested, so each step goes through the stack check.
  js::with_stack_room([&] { visit_here(slot); });
}

void ConstantTracker::visit_here(Node*& slot) {
  Node* n = slot;
  // The slot must hold a node, as its kind is read at once. Names inside types are not run-time
  // reads, so the subtree is skipped.
  if (is_type_node(n->kind)) return;
  switch (n->kind) {
    case NodeKind::VarDecl:
      js::walk_children(n, *this);
      // Recorded after the initialisers are walked, so what they invalidate is already marked when
      // the declaration enters the table.
      table_.record_const_declaration(*n->as<js::VarDecl>());
      return;
    case NodeKind::Ident:
      visit_ident(*n->as<js::Ident>());
      return;
    case NodeKind::ExportNamedDecl: {
      // The names of `export { x } from "m"` belong to the other module.
      auto* e = n->as<js::ExportNamedDecl>();
      if (e->source == nullptr) js::walk_children(n, *this);
      return;
    }
    case NodeKind::ExportSpecifier:
      // Only the local name refers to a binding here; the exported name is a label.
      visit_slot(n->as<js::ExportSpecifier>()->local);
      return;
    case NodeKind::CallExpr:
      visit_call(slot);
      return;
    case NodeKind::NewExpr: {
      auto* e = n->as<js::NewExpr>();
      // A constructor can change the objects it receives, just as a called function can.
      ModeScope mode(in_call_arguments_, true);
      visit_slot(e->callee);
      visit_list(e->arguments, false);
      return;
    }
    case NodeKind::TaggedTemplate: {
      auto* e = n->as<js::TaggedTemplate>();
      // A tag is a function that receives the template's expressions, so both parts count as
      // operands.
      ModeScope mode(in_call_arguments_, true);
      visit_slot(e->tag);
      visit_slot(e->quasi);
      return;
    }
    case NodeKind::AssignExpr: {
      auto* e = n->as<js::AssignExpr>();
      visit_in_target(e->left, e->span);
      // The right side is visited once target mode has been put back: in `o.a = p.b` only o is
      // written.
      visit_slot(e->right);
      return;
    }
    case NodeKind::ForInStmt:
    case NodeKind::ForOfStmt: {
      // `for (o.a of xs)` assigns to its target on every iteration.
      Node** left;
      Node** right;
      Node** body;
      if (n->kind == NodeKind::ForInStmt) {
        auto* f = n->as<js::ForInStmt>();
        left = &f->left, right = &f->right, body = &f->body;
      } else {
        auto* f = n->as<js::ForOfStmt>();
        left = &f->left, right = &f->right, body = &f->body;
      }
      // A declaration on the left makes new bindings and is walked normally; anything else is
      // written to, with the target itself as the blamed span.
      if (*left != nullptr && (*left)->kind != NodeKind::VarDecl) {
        visit_in_target(*left, (*left)->span);
      } else {
        visit_slot(*left);
      }
      visit_slot(*right);
      visit_slot(*body);
      return;
    }
    case NodeKind::UpdateExpr: {
      auto* e = n->as<js::UpdateExpr>();
      visit_in_target(e->argument, e->span);
      return;
    }
    case NodeKind::UnaryExpr: {
      auto* e = n->as<js::UnaryExpr>();
      // `delete o.a` changes o just as an assignment does; the other unary operators only read.
      if (e->op == js::UnaryOp::Delete) {
        visit_in_target(e->argument, e->span);
      } else {
        visit_slot(e->argument);
      }
      return;
    }
    case NodeKind::MemberExpr:
      visit_member(*n->as<js::MemberExpr>(), slot);
      return;
    case NodeKind::Property: {
      auto* p = n->as<js::Property>();
      // A plain key is a name, not a variable read, so only a computed key is visited.
      if (p->computed) visit_slot(p->key);
      visit_slot(p->value);
      return;
    }
    case NodeKind::MethodDef: {
      auto* p = n->as<js::MethodDef>();
      visit_list(p->decorators, false);
      if (p->computed) visit_slot(p->key);
      visit_slot(p->value);
      return;
    }
    case NodeKind::PropertyDef: {
      auto* p = n->as<js::PropertyDef>();
      visit_list(p->decorators, false);
      if (p->computed) visit_slot(p->key);
      visit_slot(p->value);
      return;
    }
    case NodeKind::LabeledStmt:
      visit_slot(n->as<js::LabeledStmt>()->body);
      return;
    case NodeKind::BreakStmt:
    case NodeKind::ContinueStmt:
    case NodeKind::MetaProperty:
    case NodeKind::PrivateName:
      return;
    case NodeKind::JSXAttribute:
      visit_slot(n->as<js::JSXAttribute>()->value);
      return;
      // The remaining kinds are listed by name in place of a default, which lets a compiler's
      // missing-case warning point here when a kind is added.
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, IfStmt,
          SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt,
          VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
          ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportDefaultDecl, ExportDefaultExpr,
          ExportAllDecl, ThisExpr, SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit,
          TemplateLit, TemplateElement, ArrayExpr, ObjectExpr, SpreadElement, FunctionExpr,
          ArrowFunction, ClassExpr, BinaryExpr, ConditionalExpr, ChainExpr, SequenceExpr, ParenExpr,
          YieldExpr, AwaitExpr, ImportExpr, Param, ClassBody, Decorator, StaticBlock, ArrayPattern,
          ObjectPattern, AssignPattern, RestElement, JSXElement, JSXOpeningElement,
          JSXClosingElement, JSXFragment, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName,
          JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr,
          TsConstAssertion, TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl,
          TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock,
          TsImportEquals, TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType,
          TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam,
          TsArrayType, TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
          TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
          TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
          TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
          TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
          TsIndexSignature, TsExprWithTypeArgs, Invalid)
      js::walk_children(n, *this);
      return;
  }
}

// Saves and restores both the flag and the span by hand, so a target nested in another one gets
// its own blame and the outer blame returns afterwards.
void ConstantTracker::visit_in_target(Node*& slot, js::Span blame) {
  if (slot == nullptr) return;
  bool saved_flag = in_assignment_target_;
  js::Span saved_span = assignment_span_;
  in_assignment_target_ = true;
  assignment_span_ = blame;
  visit(slot);
  in_assignment_target_ = saved_flag;
  assignment_span_ = saved_span;
}

void ConstantTracker::visit_member(js::MemberExpr& member, Node*& slot) {
  auto children = [&] {
    visit_slot(member.object);
    if (member.computed) visit_slot(member.property);
  };
  if (in_assignment_target_) {
    // The flag is still set during this descent, so for `a.b.c = 1` the inner member `a.b` is
    // reported before the whole one.
    children();
    table_.invalidate_member_object(member, assignment_span_);
    return;
  }
  // A read that yields a plain value, such as a number, gives the callee nothing to change, so the
  // object stays usable. An array, an object or a failed read goes on to the children, where the
  // identifier is invalidated.
  if (in_call_arguments_) {
    auto read = evaluate_kind(slot, table_);
    if (read && *read != MacroValueKind::Array && *read != MacroValueKind::Object) return;
  }
  children();
}

void ConstantTracker::visit_ident(js::Ident& ident) {
  // Outside call operands, reading a name cannot change what it refers to.
  if (in_call_arguments_) table_.invalidate_identifier(ident);
}

void ConstantTracker::visit_call(Node*& slot) {
  visit_ordinary_call(*slot->as<js::CallExpr>());
}

void ConstantTracker::visit_ordinary_call(js::CallExpr& call) {
  // The callee is visited in this mode too, because a method can change its own receiver, as in
  // `list.push(1)`.
  ModeScope mode(in_call_arguments_, true);
  visit_slot(call.callee);
  visit_list(call.arguments, false);
}

void ConstantTracker::visit_macro_call_operands(js::CallExpr& call) {
  // Switches operand mode off, even inside an outer call, so names handed over here keep their
  // entries. The callee's object is not visited; only a computed property name is.
  ModeScope mode(in_call_arguments_, false);
  if (call.callee->kind == NodeKind::MemberExpr) {
    auto* member = call.callee->as<js::MemberExpr>();
    if (member->computed) visit_slot(member->property);
  }
  visit_list(call.arguments, false);
}

}  // namespace varlo::macros
