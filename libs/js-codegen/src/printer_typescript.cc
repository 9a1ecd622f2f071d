// TypeScript types and TypeScript declarations of the code generator.
#include <string_view>
#include <vector>

#include "printer_impl.h"
#include "varlo/js/printer.h"

namespace varlo::js::detail {

// ---------------------------------------------------------------------------------------------
// Modifiers

void Printer::modifiers(std::uint16_t mods, HeadWords& head) {
  // The bits carry no source order, so the words come out in this fixed one, which TypeScript
  // accepts: accessibility before `static`, and `static` before `readonly`. MOD_READONLY and
  // MOD_STATIC together give `static readonly`.
  if (mods & MOD_DECLARE) head_word("declare", head);
  if (mods & MOD_PUBLIC) head_word("public", head);
  if (mods & MOD_PRIVATE) head_word("private", head);
  if (mods & MOD_PROTECTED) head_word("protected", head);
  if (mods & MOD_STATIC) head_word("static", head);
  if (mods & MOD_ABSTRACT) head_word("abstract", head);
  if (mods & MOD_OVERRIDE) head_word("override", head);
  if (mods & MOD_READONLY) head_word("readonly", head);
  if (mods & MOD_ACCESSOR) head_word("accessor", head);
  // The mask repeats the nine bits tested above and has to grow with them. It adds the space
  // before what follows; a value holding other bits alone, such as MOD_CONST, writes neither word
  // nor space.
  if (mods & (MOD_DECLARE | MOD_PUBLIC | MOD_PRIVATE | MOD_PROTECTED | MOD_STATIC | MOD_ABSTRACT |
              MOD_OVERRIDE | MOD_READONLY | MOD_ACCESSOR)) {
    space();
  }
}

// ---------------------------------------------------------------------------------------------
// Types

namespace {

// Tells type_inner how tightly a type binds, for comparison with the minimum its position asks
// for. Function, constructor and conditional types rank lowest because their last part reaches as
// far right as it can: in `() => A | B` the union belongs to the return type.
TypePrec type_prec(const Node* n) {
  switch (n->kind) {
    case NodeKind::TsFunctionType:
    case NodeKind::TsConstructorType:
    case NodeKind::TsConditionalType:
      return TypePrec::Lowest;
    case NodeKind::TsUnionType:
      return TypePrec::Union;
    case NodeKind::TsIntersectionType:
      return TypePrec::Intersection;
    // A prefix operator binds more loosely than a postfix one: `keyof T[]` is keyof applied to an
    // array, so an array of `keyof T` has to be written `(keyof T)[]`.
    case NodeKind::TsTypeOperator:
    case NodeKind::TsInferType:
      return TypePrec::Operator;
    case NodeKind::TsArrayType:
    case NodeKind::TsIndexedAccessType:
      return TypePrec::Postfix;
      // What ends here either has its own delimiters, is a name or literal, or is no type at all.
      // The last group is turned away later by the switch in type_inner, not here.
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
          BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause,
          WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator,
          FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
          ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr, SuperExpr, NullLit,
          BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement,
          TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
          ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr, ConditionalExpr,
          CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr, YieldExpr, AwaitExpr,
          MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef, PropertyDef,
          StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXElement,
          JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute, JSXSpreadAttribute,
          JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild,
          TsAsExpr, TsSatisfiesExpr, TsConstAssertion, TsTypeAssertion, TsNonNullExpr,
          TsInstantiation, TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl,
          TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals, TsExternalModuleRef,
          TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef,
          TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsTupleType,
          TsNamedTupleMember, TsOptionalType, TsRestType, TsParenthesizedType, TsTypeLiteral,
          TsMappedType, TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType,
          TsTypePredicate, TsPropertySignature, TsMethodSignature, TsCallSignature,
          TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
      return TypePrec::Primary;
  }
  // Serves a kind value that matches no case label, so the function does not run off its end
  // without a result.
  return TypePrec::Primary;
}

// Gives the next tighter level, which works as long as the TypePrec values are consecutive. Passed
// as a minimum, it also puts parentheses around an operand of the same level, so a union inside a
// union prints as `A | (B | C)`.
TypePrec next(TypePrec p) {
  return static_cast<TypePrec>(static_cast<int>(p) + 1);
}

}  // namespace

void Printer::type_ann(const Node* n) {
  // A null annotation simply means there is none and prints nothing, whereas type treats null as
  // an error.
  if (n == nullptr) return;
  punct(":");
  space();
  type(n);
}

// Common way in for nested types: array elements, union members, return types and the rest come
// back through here, so with_stack_room runs again at each level. min is the loosest binding that
// may stand in the calling position without parentheses.
void Printer::type(const Node* n, TypePrec min) {
  if (n == nullptr) {
    fail("cannot print a missing type");
    return;
  }
  with_stack_room([&] { type_inner(n, min); });
}

void Printer::type_list(const NodeList& list, std::string_view sep, TypePrec min) {
  bool first = true;
  for (const Node* t : list) {
    if (!first) {
      // A comma has a space after it only, while the other separators have one on both sides: `A,
      // B` but `A | B`.
      if (sep != ",") space();
      punct(sep);
      space();
    }
    first = false;
    type(t, min);
  }
}

// Writes a declaration's `<...>` list, or nothing for null. The calls from signature and from the
// declarations below leave arrow at its default; it matters only for a list with exactly one
// parameter.
void Printer::type_params(const Node* n, bool arrow) {
  if (n == nullptr) return;
  const auto* d = n->as<TsTypeParamDecl>();
  mark(d->span.start);
  punct("<");
  bool first = true;
  for (const Node* p : d->params) {
    if (!first) {
      punct(",");
      space();
    }
    first = false;
    const auto* tp = p->as<TsTypeParam>();
    leading_comments(tp, false);
    mark(tp->span.start);
    HeadWords head = head_words(tp->span.start);
    // The order is fixed because TypeScript wants `in` before `out`. All three bits together give
    // `const in out T`.
    if (tp->modifiers & MOD_CONST) head_word("const", head);
    if (tp->modifiers & MOD_IN) head_word("in", head);
    if (tp->modifiers & MOD_OUT) head_word("out", head);
    if (tp->modifiers & (MOD_CONST | MOD_IN | MOD_OUT)) space();
    need(tp->name, "name", tp);
    if (tp->name != nullptr) expr(tp->name, Prec::Primary);
    if (tp->constraint != nullptr) {
      space();
      // The end of the name is the nearest source position before the word. If the name is
      // missing, need has already been told, and NO_POSITION is passed instead of reading through
      // null.
      keyword("extends", tp->name != nullptr ? tp->name->span.end : NO_POSITION);
      space();
      type(tp->constraint);
    }
    if (tp->default_type != nullptr) {
      space();
      punct("=");
      space();
      type(tp->default_type);
    }
  }
  // `<T,>` keeps a lone type parameter of an arrow function from reading as a JSX tag.
  if (arrow && d->params.size() == 1) punct(",");
  punct(">");
}

// Null prints nothing, so callers hand over the field without testing it first.
void Printer::type_args(const Node* n) {
  if (n == nullptr) return;
  const auto* a = n->as<TsTypeArgs>();
  mark(a->span.start);
  punct("<");
  type_list(a->params, ",", TypePrec::Lowest);
  punct(">");
}

// Shared by function and constructor types and by method, call and construct signatures.
// arrow_return selects between `(a: A) => R` and `(a: A): R`. With no return type neither the
// separator nor a type is written, as in the member `f();`.
void Printer::signature(const Node* tparams, const NodeList& list, const Node* ret,
                        bool arrow_return) {
  type_params(tparams);
  params(list, Span{});
  if (ret == nullptr) return;
  if (arrow_return) {
    space();
    punct("=>");
  } else {
    punct(":");
  }
  space();
  type(ret);
}

// Writes the braces and members of a type literal or an interface body. An empty body stays on one
// line with any comments from inside it; otherwise members start on lines of their own, and prev
// tracks how far into the source the comments have been handled.
void Printer::type_members(const NodeList& members, Span span) {
  punct("{");
  if (members.empty()) {
    if (span.has_position()) comments_in(span.start, span.end - 1, false);
    punct("}");
    return;
  }
  indent();
  Pos prev = span.start;
  for (const Node* m : members) {
    // Picks up the comments between the previous member, or the opening of the body, and this one.
    // Both ends must be real positions, so the search is skipped for a created member.
    if (prev != NO_POSITION && m->span.start != NO_POSITION) comments_in(prev, m->span.start, true);
    // The first test holds back when a comment has just left a space after it. The second then
    // breaks the line all the same, unless a newline is already pending.
    if (!line_start_ && !space_after_comment_) newline();
    if (!line_start_ && !pending_newline_) newline();
    type_member(m);
    // A member without a position leaves prev alone. If one member ends at 20, a created one
    // follows and the next starts at 30, the range searched for that last one is 20 to 30.
    if (m->span.end != NO_POSITION) prev = m->span.end;
    // This runs after type_member has written the semicolon, so in `a: string; // note` the
    // comment stays behind its member. The flag is cleared afterwards so that the line tests for
    // the next member do not act on it.
    if (comments_ != nullptr && m->span.end != NO_POSITION) {
      comments_->take_trailing(m->span.end, [&](const Comment& c) { write_comment(c, false); });
      space_after_comment_ = false;
    }
  }
  // Comments after the last member are written before dedent, which keeps them at the members'
  // indentation. The limit end - 1 is the closing brace.
  if (span.has_position() && prev != NO_POSITION) comments_in(prev, span.end - 1, true);
  dedent();
  if (!line_start_ || pending_newline_) newline();
  punct("}");
}

// Writes one member with its comments and its closing semicolon. The semicolon call after the
// switch is shared, so a case must not add its own or return early; an early return would also
// leave statement_end_ changed.
void Printer::type_member(const Node* n) {
  leading_comments(n, true);
  mark(n->span.start);
  // Members nest: in `a: { b: string }` printing b sets statement_end_ to the end of b. Restoring
  // it on the way out means the field holds the end of a again when the semicolon of a is written.
  const Pos saved_end = statement_end_;
  statement_end_ = n->span.end;
  switch (n->kind) {
    case NodeKind::TsPropertySignature: {
      const auto* p = n->as<TsPropertySignature>();
      if (p->readonly) {
        word("readonly");
        space();
      }
      object_key(p->key, p->computed);
      if (p->optional) punct("?");
      type_ann(p->type_ann);
      break;
    }
    case NodeKind::TsMethodSignature: {
      const auto* m = n->as<TsMethodSignature>();
      // Accessors differ from plain methods only by the word in front; key, parameters and return
      // type take the same path.
      if (m->method_kind == MethodKind::Get) {
        word("get");
        space();
      } else if (m->method_kind == MethodKind::Set) {
        word("set");
        space();
      }
      object_key(m->key, m->computed);
      if (m->optional) punct("?");
      signature(m->type_params, m->params, m->return_type, false);
      break;
    }
    case NodeKind::TsCallSignature: {
      const auto* m = n->as<TsCallSignature>();
      signature(m->type_params, m->params, m->return_type, false);
      break;
    }
    case NodeKind::TsConstructSignature: {
      const auto* m = n->as<TsConstructSignature>();
      word("new");
      space();
      // A construct signature has a colon before its result, `new (x: A): B`, where the
      // constructor type in type_inner has an arrow.
      signature(m->type_params, m->params, m->return_type, false);
      break;
    }
    case NodeKind::TsIndexSignature: {
      const auto* m = n->as<TsIndexSignature>();
      HeadWords head = head_words(m->span.start);
      // The mask drops the abstract, override and accessor bits, so they do not reach the output
      // even if the node carries them.
      modifiers(m->modifiers & (MOD_STATIC | MOD_READONLY | MOD_DECLARE | MOD_PUBLIC | MOD_PRIVATE |
                                MOD_PROTECTED),
                head);
      punct("[");
      bool first = true;
      for (const Node* p : m->params) {
        if (!first) {
          punct(",");
          space();
        }
        first = false;
        param(p);
      }
      punct("]");
      type_ann(m->type_ann);
      break;
    }
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
          BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause,
          WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator,
          FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
          ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr, SuperExpr, NullLit,
          BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement,
          TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
          ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr, ConditionalExpr,
          CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr, YieldExpr, AwaitExpr,
          MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef, PropertyDef,
          StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXElement,
          JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute, JSXSpreadAttribute,
          JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild,
          TsAsExpr, TsSatisfiesExpr, TsConstAssertion, TsTypeAssertion, TsNonNullExpr,
          TsInstantiation, TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl,
          TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals, TsExternalModuleRef,
          TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef,
          TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType,
          TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType, TsIntersectionType,
          TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType,
          TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType,
          TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate, TsExprWithTypeArgs,
          Invalid)
      fail("cannot print " + std::string(node_kind_name(n->kind)) + " as a type member");
  }
  semicolon();
  statement_end_ = saved_end;
}

// Writes any type except null, which type has already turned away. Comments in front of the type
// are written before the parenthesis that may follow, so they stay outside it.
void Printer::type_inner(const Node* n, TypePrec min) {
  leading_comments(n, false);
  // Parentheses appear only when the type binds more loosely than its place allows. Under `keyof`,
  // which asks for Operator, a union gives `keyof (A | B)`, while an array gives `keyof A[]`
  // without them. A TsParenthesizedType ranks as Primary and so does not get a second pair.
  const bool wrap = type_prec(n) < min;
  if (wrap) punct("(");
  // A union or intersection may open with a `|` or `&` that is not written back: its first
  // member maps itself.
  if (n->kind != NodeKind::TsUnionType && n->kind != NodeKind::TsIntersectionType) {
    mark(n->span.start);
  }
  switch (n->kind) {
    case NodeKind::TsKeywordType:
      word(ts_keyword_text(n->as<TsKeywordType>()->keyword));
      break;
    case NodeKind::TsThisType:
      word("this");
      break;
    case NodeKind::TsTypeRef: {
      const auto* r = n->as<TsTypeRef>();
      type_name(r->name);
      type_args(r->type_args);
      break;
    }
    case NodeKind::TsQualifiedName:
      type_name(n);
      break;
    case NodeKind::TsArrayType:
      // Postfix lets arrays of arrays print as `A[][]`, but a function type becomes `(() =>
      // void)[]`; without parentheses the brackets would belong to its return type.
      type(n->as<TsArrayType>()->elem, TypePrec::Postfix);
      punct("[");
      punct("]");
      break;
    case NodeKind::TsIndexedAccessType: {
      const auto* t = n->as<TsIndexedAccessType>();
      // The object is the operand of a postfix form and may need parentheses. The index is
      // enclosed by the brackets and needs none, as in `T["a" | "b"]`.
      type(t->object, TypePrec::Postfix);
      punct("[");
      type(t->index);
      punct("]");
      break;
    }
    case NodeKind::TsTupleType:
      punct("[");
      type_list(n->as<TsTupleType>()->elems, ",", TypePrec::Lowest);
      punct("]");
      break;
    case NodeKind::TsNamedTupleMember: {
      const auto* m = n->as<TsNamedTupleMember>();
      if (m->rest) punct("...");
      need(m->label, "label", m);
      if (m->label != nullptr) expr(m->label, Prec::Primary);
      if (m->optional) punct("?");
      punct(":");
      space();
      type(m->type);
      break;
    }
    case NodeKind::TsOptionalType:
      // Without the Postfix minimum, an optional union would print as `A | B?`, with the mark
      // attached to B alone.
      type(n->as<TsOptionalType>()->type, TypePrec::Postfix);
      punct("?");
      break;
    case NodeKind::TsRestType:
      punct("...");
      type(n->as<TsRestType>()->type, TypePrec::Postfix);
      break;
    case NodeKind::TsUnionType:
      // A minimum one step above Union also catches function types: `(() => A) | B` keeps its
      // parentheses, since without them B would join the return type.
      type_list(n->as<TsUnionType>()->types, "|", next(TypePrec::Union));
      break;
    case NodeKind::TsIntersectionType:
      type_list(n->as<TsIntersectionType>()->types, "&", next(TypePrec::Intersection));
      break;
    case NodeKind::TsConditionalType:
      conditional_type(n);
      break;
    case NodeKind::TsInferType:
      infer_type(n);
      break;
    case NodeKind::TsParenthesizedType:
      punct("(");
      type(n->as<TsParenthesizedType>()->type);
      punct(")");
      break;
    case NodeKind::TsFunctionType: {
      const auto* f = n->as<TsFunctionType>();
      signature(f->type_params, f->params, f->return_type, true);
      break;
    }
    case NodeKind::TsConstructorType: {
      const auto* f = n->as<TsConstructorType>();
      HeadWords head = head_words(f->span.start);
      // Both words share one head, so `abstract new () => T` and `new () => T` differ only by this
      // line.
      if (f->is_abstract) head_word("abstract", head);
      head_word("new", head);
      space();
      signature(f->type_params, f->params, f->return_type, true);
      break;
    }
    case NodeKind::TsTypeLiteral:
      type_members(n->as<TsTypeLiteral>()->members, n->span);
      break;
    case NodeKind::TsTypeOperator: {
      const auto* t = n->as<TsTypeOperator>();
      // Any operator other than KeyOf and Unique is written as `readonly`, so a new TsTypeOp value
      // needs its own branch here.
      word(t->op == TsTypeOp::KeyOf ? "keyof" : t->op == TsTypeOp::Unique ? "unique" : "readonly");
      space();
      // The operand may itself be a prefix operator without parentheses, because equal binding
      // does not count as looser: `keyof keyof T`.
      type(t->type, TypePrec::Operator);
      break;
    }
    case NodeKind::TsMappedType:
      mapped_type(n);
      break;
    case NodeKind::TsLiteralType:
      literal_type(n);
      break;
    case NodeKind::TsTemplateLiteralType:
      template_literal_type(n);
      break;
    case NodeKind::TsTypeQuery:
      type_query(n);
      break;
    case NodeKind::TsImportType:
      import_type(n);
      break;
    case NodeKind::TsTypePredicate:
      type_predicate(n);
      break;
    case NodeKind::TsExprWithTypeArgs: {
      const auto* e = n->as<TsExprWithTypeArgs>();
      need(e->expr, "expression", e);
      if (e->expr != nullptr) {
        // A dotted type name such as `A.B` is its own node kind and goes to type_name; other heads
        // are ordinary expressions. The type arguments follow in both cases, giving `A.B<T>`.
        if (e->expr->kind == NodeKind::TsQualifiedName) {
          type_name(e->expr);
        } else {
          expr_lhs(e->expr, Prec::Call);
        }
      }
      type_args(e->type_args);
      break;
    }
    // Literal types may also appear directly as literals.
    case NodeKind::StrLit:
    case NodeKind::NumLit:
    case NodeKind::BigIntLit:
    case NodeKind::BoolLit:
    case NodeKind::NullLit:
    case NodeKind::UnaryExpr:
    case NodeKind::Ident:
      expr(n, Prec::Lowest);
      break;
    case NodeKind::TemplateLit:
      // Passes the same flag as literal_type does, so a bare template and a wrapped one print
      // alike.
      template_lit(*n->as<TemplateLit>(), true);
      break;
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
          BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause,
          WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator,
          FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
          ExportDefaultExpr, ExportAllDecl, PrivateName, ThisExpr, SuperExpr, RegexLit,
          TemplateElement, TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement,
          FunctionExpr, ArrowFunction, ClassExpr, UpdateExpr, BinaryExpr, AssignExpr,
          ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
          YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef,
          PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement,
          JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute,
          JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer,
          JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr, TsConstAssertion,
          TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl, TsInterfaceBody,
          TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
          TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsTypeArgs, TsTypeParamDecl,
          TsTypeParam, TsPropertySignature, TsMethodSignature, TsCallSignature,
          TsConstructSignature, TsIndexSignature, Invalid)
      fail("cannot print " + std::string(node_kind_name(n->kind)) + " as a type");
  }
  // The parenthesis closes before the trailing comments, which therefore end up outside it like
  // the leading ones.
  if (wrap) punct(")");
  trailing_comments(n);
}

// `check extends test ? a : b`.
void Printer::conditional_type(const Node* n) {
  const auto* c = n->as<TsConditionalType>();
  // The check type and the extends type must bind tighter than Lowest, so a conditional or
  // function type there gets parentheses: `(A extends B ? C : D) extends E ? F : G`. The branches
  // do not ask for this, so a chain in the false branch runs on as `A extends B ? C : D extends E
  // ? F : G`.
  type(c->check, next(TypePrec::Lowest));
  space();
  keyword("extends", c->check->span.end, ")");
  space();
  type(c->extends, next(TypePrec::Lowest));
  space();
  punct("?");
  space();
  type(c->true_type);
  space();
  punct(":");
  space();
  type(c->false_type);
}

// `infer T` and `infer T extends U`.
void Printer::infer_type(const Node* n) {
  const auto* t = n->as<TsInferType>();
  word("infer");
  space();
  need(t->type_param, "type parameter", t);
  if (t->type_param == nullptr) return;
  const auto* tp = t->type_param->as<TsTypeParam>();
  expr(tp->name, Prec::Primary);
  if (tp->constraint != nullptr) {
    space();
    keyword("extends", tp->name->span.end);
    space();
    // A conditional type as the constraint is put in parentheses. Bare, its `extends` and `?`
    // could be taken for parts of the conditional type that surrounds the infer.
    type(tp->constraint, next(TypePrec::Lowest));
  }
}

// `{ readonly [K in T as N]?: V }` with its `+`/`-` modifiers.
void Printer::mapped_type(const Node* n) {
  const auto* m = n->as<TsMappedType>();
  punct("{");
  space();
  // Writes just the sign; the caller adds the word or the question mark. Minus leads to
  // `-readonly` and `-?`, Plus to `+readonly` and `+?`. A plain modifier gets no sign, and None is
  // tested before the call.
  auto sign = [&](TsMappedModifier mod) {
    if (mod == TsMappedModifier::Plus) punct("+");
    if (mod == TsMappedModifier::Minus) punct("-");
  };
  if (m->readonly != TsMappedModifier::None) {
    sign(m->readonly);
    keyword("readonly", m->span.start, "{+-");
    space();
  }
  punct("[");
  need(m->type_param, "type parameter", m);
  Pos after_constraint = NO_POSITION;
  if (m->type_param != nullptr) {
    // The key is stored as a type parameter whose constraint is the type after `in`. It is
    // therefore taken apart here and not sent to type_params, which would write `extends` between
    // the two.
    const auto* tp = m->type_param->as<TsTypeParam>();
    expr(tp->name, Prec::Primary);
    space();
    keyword("in", tp->name->span.end);
    space();
    type(tp->constraint);
    // Remembers where the constraint ends for the `as` below. It stays NO_POSITION when there is
    // no parameter or no constraint to measure from.
    if (tp->constraint != nullptr) after_constraint = tp->constraint->span.end;
  }
  if (m->name_type != nullptr) {
    space();
    keyword("as", after_constraint);
    space();
    type(m->name_type);
  }
  punct("]");
  if (m->optional != TsMappedModifier::None) {
    sign(m->optional);
    punct("?");
  }
  // The value type may be left out, and then the colon goes too: `{ [K in T]; }`.
  if (m->type != nullptr) {
    punct(":");
    space();
    type(m->type);
  }
  punct(";");
  space();
  punct("}");
}

// A literal as a type.
void Printer::literal_type(const Node* n) {
  const Node* lit = n->as<TsLiteralType>()->literal;
  need(lit, "literal", n);
  if (lit == nullptr) return;
  // Templates go to template_lit with the flag set for type position. Other literals print as
  // expressions at the lowest precedence, so a signed number such as `-1` needs no parentheses.
  if (lit->kind == NodeKind::TemplateLit) {
    template_lit(*lit->as<TemplateLit>(), true);
  } else {
    expr(lit, Prec::Lowest);
  }
}

// A template literal type.
void Printer::template_literal_type(const Node* n) {
  const auto* t = n->as<TsTemplateLiteralType>();
  punct("`");
  // Text pieces and types alternate, beginning and ending with text, so there is one more piece
  // than there are types. With pieces `a` and `b` and one type T, the first pass writes `a${T}`,
  // and the second writes `b` and finds no type left. The raw text is used, which keeps escapes as
  // they were written.
  for (std::uint32_t i = 0; i < t->quasis.size(); ++i) {
    text(t->quasis[i]->as<TemplateElement>()->raw);
    if (i < t->types.size()) {
      text("${");
      type(t->types[i]);
      text("}");
    }
  }
  text("`");
}

// `typeof x` and `typeof x<T>`.
void Printer::type_query(const Node* n) {
  const auto* q = n->as<TsTypeQuery>();
  word("typeof");
  space();
  need(q->expr_name, "name", q);
  if (q->expr_name != nullptr) {
    // An import type is not a dotted name, so `typeof import("m").A` has to go through type;
    // type_name has no case for that kind.
    if (q->expr_name->kind == NodeKind::TsImportType) {
      type(q->expr_name);
    } else {
      type_name(q->expr_name);
    }
  }
  type_args(q->type_args);
}

// `import("m").A<T>`.
void Printer::import_type(const Node* n) {
  const auto* i = n->as<TsImportType>();
  word("import");
  punct("(");
  // The module specifier is stored as a type and printed as one, while the options are an ordinary
  // expression. Prec::Assign fits them as a call argument, where a bare comma would start another
  // argument.
  type(i->argument);
  if (i->options != nullptr) {
    punct(",");
    space();
    expr(i->options, Prec::Assign);
  }
  punct(")");
  if (i->qualifier != nullptr) {
    punct(".");
    type_name(i->qualifier);
  }
  type_args(i->type_args);
}

// `x is T`, `asserts x` and `asserts x is T`.
void Printer::type_predicate(const Node* n) {
  const auto* p = n->as<TsTypePredicate>();
  // The `asserts` word and the `is T` part are independent, which yields the three forms above. A
  // predicate with neither would print just the parameter name.
  if (p->asserts) {
    word("asserts");
    space();
  }
  need(p->param_name, "parameter", p);
  if (p->param_name != nullptr) {
    // `this` arrives here as a type node and not as an expression, so it is written directly and
    // does not go through expr.
    if (p->param_name->kind == NodeKind::TsThisType) {
      word("this");
    } else {
      expr(p->param_name, Prec::Primary);
    }
  }
  if (p->type != nullptr) {
    space();
    keyword("is", p->param_name != nullptr ? p->param_name->span.end : NO_POSITION);
    space();
    type(p->type);
  }
}

void Printer::type_name(const Node* n) {
  // Splits a qualified name one level at a time: `A.B.C` gives left `A.B` and right `C`, and the
  // left part can be split again. Other kinds are leaves and go to the second callback.
  auto split = [](const Node* node, const Node*& left, const Node*& right, std::string_view& sep) {
    if (node->kind != NodeKind::TsQualifiedName) return false;
    left = node->as<TsQualifiedName>()->left;
    right = node->as<TsQualifiedName>()->right;
    sep = ".";
    return true;
  };
  print_name_chain(*this, n, split, [this](const Node* leaf) {
    if (leaf == nullptr) {
      fail("cannot print a missing type name");
      return;
    }
    mark(leaf->span.start);
    switch (leaf->kind) {
      case NodeKind::Ident:
        word(leaf->as<Ident>()->name.view());
        return;
      case NodeKind::ThisExpr:
      case NodeKind::TsThisType:
        word("this");
        return;
      // split does not open a member expression, so one used as a name is printed whole by expr,
      // as a single leaf.
      case NodeKind::MemberExpr:
        expr(leaf, Prec::Call);
        return;
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, PrivateName, SuperExpr, NullLit,
            BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement,
            TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
            ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
            ConditionalExpr, CallExpr, NewExpr, ChainExpr, SequenceExpr, ParenExpr, YieldExpr,
            AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef,
            PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement,
            JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute,
            JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer,
            JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr, TsConstAssertion,
            TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl, TsInterfaceBody,
            TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
            TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsTypeRef,
            TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType,
            TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType, TsIntersectionType,
            TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType,
            TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType,
            TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature,
            TsMethodSignature, TsCallSignature, TsConstructSignature, TsIndexSignature,
            TsExprWithTypeArgs, Invalid)
        fail("cannot print " + std::string(node_kind_name(leaf->kind)) + " as a type name");
    }
  });
}

// ---------------------------------------------------------------------------------------------
// TypeScript declarations

bool Printer::ts_declaration(const Node* n) {
  // Prints n if it is a TypeScript declaration and returns true. False means that nothing was
  // written, so the caller can still print the node another way. Parts such as TsInterfaceBody and
  // TsEnumMember also give false, because the methods for their declarations print them.
  switch (n->kind) {
    case NodeKind::TsInterfaceDecl:
      interface_declaration(n);
      return true;
    case NodeKind::TsTypeAliasDecl: {
      const auto* d = n->as<TsTypeAliasDecl>();
      HeadWords head = head_words(d->span.start);
      // While ambient_ is set, the keyword is left out even though the node carries the flag. The
      // interface, enum and module declarations below follow the same rule, and module_declaration
      // is where ambient_ gets set.
      if (d->declare && !ambient_) head_word("declare", head);
      head_word("type", head);
      space();
      need(d->id, "name", d);
      if (d->id != nullptr) expr(d->id, Prec::Primary);
      type_params(d->type_params);
      space();
      punct("=");
      space();
      type(d->type);
      semicolon();
      return true;
    }
    case NodeKind::TsEnumDecl:
      enum_declaration(n);
      return true;
    case NodeKind::TsModuleDecl:
      module_declaration(n);
      return true;
    case NodeKind::TsImportEquals:
      import_equals(n);
      return true;
    case NodeKind::TsExportAssignment:
      word("export");
      space();
      punct("=");
      space();
      expr(n->as<TsExportAssignment>()->expr, Prec::Assign);
      semicolon();
      return true;
    case NodeKind::TsNamespaceExport: {
      HeadWords head = head_words(n->span.start);
      head_word("export", head);
      space();
      head_word("as", head);
      space();
      head_word("namespace", head);
      space();
      expr(n->as<TsNamespaceExport>()->id, Prec::Primary);
      semicolon();
      return true;
    }
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
          BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause,
          WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator,
          FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
          ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr, SuperExpr, NullLit,
          BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement,
          TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
          ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr, ConditionalExpr,
          CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr, YieldExpr, AwaitExpr,
          MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef, PropertyDef,
          StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXElement,
          JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute, JSXSpreadAttribute,
          JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild,
          TsAsExpr, TsSatisfiesExpr, TsConstAssertion, TsTypeAssertion, TsNonNullExpr,
          TsInstantiation, TsInterfaceBody, TsEnumMember, TsModuleBlock, TsExternalModuleRef,
          TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl,
          TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType,
          TsUnionType, TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType,
          TsFunctionType, TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType,
          TsMappedType, TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType,
          TsTypePredicate, TsPropertySignature, TsMethodSignature, TsCallSignature,
          TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
      return false;
  }
  return false;
}

// `interface`.
void Printer::interface_declaration(const Node* n) {
  const auto* d = n->as<TsInterfaceDecl>();
  HeadWords head = head_words(d->span.start);
  if (d->declare && !ambient_) head_word("declare", head);
  head_word("interface", head);
  // A missing name is passed over without a call to need, unlike in the alias, enum and import
  // declarations.
  if (d->id != nullptr) {
    space();
    expr(d->id, Prec::Primary);
  }
  type_params(d->type_params);
  if (!d->extends.empty()) {
    space();
    // Picks the end of whatever stands directly before the word: for `interface A<T> extends B`
    // the end of `<T>`, for `interface A extends B` the end of `A`, and NO_POSITION if neither
    // exists.
    keyword("extends", d->type_params != nullptr ? d->type_params->span.end
                       : d->id != nullptr        ? d->id->span.end
                                                 : NO_POSITION);
    space();
    type_list(d->extends, ",", TypePrec::Lowest);
  }
  space();
  need(d->body, "body", d);
  if (d->body != nullptr) {
    mark(d->body->span.start);
    type_members(d->body->as<TsInterfaceBody>()->members, d->body->span);
  }
}

// `enum` and `const enum`.
void Printer::enum_declaration(const Node* n) {
  const auto* d = n->as<TsEnumDecl>();
  HeadWords head = head_words(d->span.start);
  if (d->declare && !ambient_) head_word("declare", head);
  if (d->is_const) head_word("const", head);
  head_word("enum", head);
  space();
  need(d->id, "name", d);
  if (d->id != nullptr) expr(d->id, Prec::Primary);
  space();
  punct("{");
  if (d->members.empty()) {
    if (d->span.has_position()) comments_in(d->span.start, d->span.end - 1, false);
    punct("}");
    return;
  }
  indent();
  // The search for comments starts at the declaration itself, because the node is not asked for
  // the position of its brace. A comment in front of the first member is therefore found from
  // there.
  Pos prev = d->span.start;
  for (std::uint32_t i = 0; i < d->members.size(); ++i) {
    const auto* m = d->members[i]->as<TsEnumMember>();
    if (prev != NO_POSITION && m->span.start != NO_POSITION) comments_in(prev, m->span.start, true);
    // Same pair of line tests as in type_members: the second breaks the line where a space after a
    // comment made the first hold back.
    if (!line_start_ && !space_after_comment_) newline();
    if (!line_start_ && !pending_newline_) newline();
    leading_comments(m, true);
    mark(m->span.start);
    need(m->id, "name", m);
    if (m->id != nullptr) expr(m->id, Prec::Primary);
    if (m->init != nullptr) {
      space();
      punct("=");
      space();
      expr(m->init, Prec::Assign);
    }
    // The comma goes between members, so the last one has none. Comments on the same line are
    // written after the comma and must lie before the next member, which keeps the note in `A, //
    // note` next to A.
    if (i + 1 < d->members.size()) {
      punct(",");
      same_line_comments(m->span.end, d->members[i + 1]->span.start);
    }
    if (m->span.end != NO_POSITION) prev = m->span.end;
  }
  // Comments behind the last member are caught here, before dedent, so that they line up with the
  // members.
  if (d->span.has_position()) comments_in(prev, d->span.end - 1, true);
  dedent();
  newline();
  punct("}");
}

// `namespace`, `module "m"` and `declare global`, dotted names nested.
void Printer::module_declaration(const Node* n) {
  const auto* d = n->as<TsModuleDecl>();
  HeadWords head = head_words(d->span.start);
  if (d->declare && !ambient_) head_word("declare", head);
  // `global` is the whole head of such a block, so no name is asked for or printed. The other two
  // kinds must have one.
  if (d->module_kind == TsModuleKind::Global) {
    head_word("global", head);
  } else {
    head_word(d->module_kind == TsModuleKind::Module ? "module" : "namespace", head);
    space();
    need(d->id, "name", d);
    if (d->id != nullptr) expr(d->id, Prec::Primary);
  }
  const Node* body = d->body;
  // `namespace A.B {}` nests B in A.
  while (body != nullptr && body->kind == NodeKind::TsModuleDecl) {
    // `namespace A.B.C {}` arrives as three nested declarations; this loop adds `.B` and `.C` and
    // stops at the block that belongs to C. Of the inner nodes just the name and body are used, so
    // their own declare flags have no effect.
    const auto* inner = body->as<TsModuleDecl>();
    punct(".");
    expr(inner->id, Prec::Primary);
    body = inner->body;
  }
  // A module without a block ends in a semicolon, as in `declare module "m";`.
  if (body == nullptr) {
    semicolon();
    return;
  }
  space();
  const auto* b = body->as<TsModuleBlock>();
  // Inside an ambient module every declaration is ambient without the keyword (which is
  // not allowed there).
  const bool saved = ambient_;
  // The flag is raised here but not lowered, so a namespace without its own `declare` stays
  // ambient inside an ambient one. Restoring the saved value after the body lets later
  // declarations outside the block write the keyword again.
  if (d->declare) ambient_ = true;
  block_body(b->body, b->span, false);
  ambient_ = saved;
}

// `import x = require("m")` and `import x = A.B`, exported or not.
void Printer::import_equals(const Node* n) {
  const auto* d = n->as<TsImportEquals>();
  HeadWords head = head_words(d->span.start);
  if (d->is_export) head_word("export", head);
  head_word("import", head);
  space();
  // The `type` word comes after `import` and before the name, giving `import type x =
  // require("m")`.
  if (d->type_only) {
    head_word("type", head);
    space();
  }
  need(d->id, "name", d);
  if (d->id != nullptr) expr(d->id, Prec::Primary);
  space();
  punct("=");
  space();
  need(d->module_ref, "module reference", d);
  if (d->module_ref != nullptr) {
    // An external reference is written as a `require` call around its expression. Any other
    // reference is treated as a dotted name such as `A.B`, and type_name reports kinds that it
    // cannot print.
    if (d->module_ref->kind == NodeKind::TsExternalModuleRef) {
      mark(d->module_ref->span.start);
      word("require");
      punct("(");
      expr(d->module_ref->as<TsExternalModuleRef>()->expr, Prec::Assign);
      punct(")");
    } else {
      type_name(d->module_ref);
    }
  }
  semicolon();
}

}  // namespace varlo::js::detail
