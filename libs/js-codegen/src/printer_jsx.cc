// JSX of the code generator.
#include <string_view>

#include "printer_impl.h"
#include "varlo/js/printer.h"

namespace varlo::js::detail {

// Writes an element, fragment or expression container, with null reported through fail before
// anything is printed. A nested element comes back here from jsx_child, so each further level of
// tags passes through with_stack_room again before jsx_inner recurses.
void Printer::jsx(const Node* n) {
  if (n == nullptr) {
    fail("cannot print a missing JSX node");
    return;
  }
  with_stack_room([&] { jsx_inner(n); });
}

void Printer::jsx_name(const Node* n) {
  // Takes one level of a compound name apart. For `a.b.c` the outer node gives left `a.b`, right
  // `c` and separator `.`, and `a.b` can be split again; `svg:rect` gives a `:` instead. On false
  // the three outputs are left untouched, which marks the node as a leaf for the second callback.
  auto split = [](const Node* node, const Node*& left, const Node*& right, std::string_view& sep) {
    if (node->kind == NodeKind::JSXMemberExpr) {
      left = node->as<JSXMemberExpr>()->object;
      right = node->as<JSXMemberExpr>()->property;
      sep = ".";
      return true;
    }
    if (node->kind == NodeKind::JSXNamespacedName) {
      left = node->as<JSXNamespacedName>()->ns;
      right = node->as<JSXNamespacedName>()->name;
      sep = ":";
      return true;
    }
    return false;
  };
  print_name_chain(*this, n, split, [this](const Node* leaf) {
    // This test has to come before mark, which reads the leaf's span.
    if (leaf == nullptr) {
      fail("cannot print a JSX element without a name");
      return;
    }
    mark(leaf->span.start);
    switch (leaf->kind) {
      case NodeKind::Ident:
        word(leaf->as<Ident>()->name.view());
        return;
      case NodeKind::ThisExpr:
        word("this");
        return;
        // The kinds are spelled out with no default label, so a compiler that warns about
        // unhandled enumerators can point here when a NodeKind is added. The two compound name
        // kinds are in the list because split takes them apart before they count as leaves.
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
            ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
            YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef,
            PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement,
            JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute,
            JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer,
            JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr, TsConstAssertion,
            TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl, TsInterfaceBody,
            TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
            TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
            TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
            TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
            TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
            TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
            TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
            TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
            TsIndexSignature, TsExprWithTypeArgs, Invalid)
        fail("cannot print " + std::string(node_kind_name(leaf->kind)) + " as a JSX name");
    }
  });
}

// Writes one child between an opening and a closing tag. The kind is read at once, so a null child
// is not allowed here, unlike in jsx.
void Printer::jsx_child(const Node* c) {
  switch (c->kind) {
    case NodeKind::JSXText: {
      const auto* t = c->as<JSXText>();
      mark(t->span.start);
      // Raw text is copied as it was written, so an entity such as `&amp;` stays an entity. With
      // raw empty and the value `a < b`, the other branch puts a quoted string in braces. When
      // both are empty this branch runs and adds nothing to the output.
      if (!t->raw.empty() || t->value.empty()) {
        text(t->raw);
      } else {
        // Created text: write it as a string so that no character needs a JSX escape.
        punct("{");
        text(quote_js_string(t->value));
        punct("}");
      }
      return;
    }
    case NodeKind::JSXExprContainer:
      // A container skips the null test and stack check of jsx, because c is already known to be
      // there and jsx_inner hands the expression straight on to expr.
      jsx_inner(c);
      return;
    case NodeKind::JSXSpreadChild:
      mark(c->span.start);
      punct("{");
      punct("...");
      // JSX takes an assignment expression after the dots, so a bare comma sequence does not fit
      // here.
      expr(c->as<JSXSpreadChild>()->expr, Prec::Assign);
      punct("}");
      return;
    case NodeKind::JSXElement:
    case NodeKind::JSXFragment:
      jsx(c);
      return;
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
          StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXOpeningElement,
          JSXClosingElement, JSXAttribute, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName,
          JSXEmptyExpr, TsAsExpr, TsSatisfiesExpr, TsConstAssertion, TsTypeAssertion, TsNonNullExpr,
          TsInstantiation, TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl,
          TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals, TsExternalModuleRef,
          TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef,
          TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType,
          TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType, TsIntersectionType,
          TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType,
          TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType,
          TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature,
          TsMethodSignature, TsCallSignature, TsConstructSignature, TsIndexSignature,
          TsExprWithTypeArgs, Invalid)
      // An expression put among the children by a pass.
      punct("{");
      // There is no container node to bring the braces, so they are written here. Without them an
      // Ident child `name` would read as the literal text "name".
      expr(c, Prec::Assign);
      punct("}");
  }
}

// Does the printing for jsx, and directly for containers among children. n must not be null, since
// its kind is read at once.
void Printer::jsx_inner(const Node* n) {
  switch (n->kind) {
    case NodeKind::JSXElement: {
      const auto* e = n->as<JSXElement>();
      need(e->opening, "opening tag", e);
      // need may come back after a missing tag, so the method has to stop here before the cast
      // below reads through the pointer.
      if (e->opening == nullptr) return;
      const auto* o = e->opening->as<JSXOpeningElement>();
      mark(o->span.start);
      punct("<");
      jsx_name(o->name);
      type_args(o->type_args);
      for (const Node* a : o->attributes) {
        space();
        leading_comments(a, false);
        mark(a->span.start);
        // A spread has neither name nor value and is finished in this branch. Whatever passes it
        // is cast to JSXAttribute, so a further attribute kind would need its own branch above
        // that cast.
        if (a->kind == NodeKind::JSXSpreadAttribute) {
          punct("{");
          punct("...");
          expr(a->as<JSXSpreadAttribute>()->argument, Prec::Assign);
          punct("}");
          continue;
        }
        const auto* attr = a->as<JSXAttribute>();
        jsx_name(attr->name);
        // A name without a value stands alone, as in `<input disabled>`, which JSX reads as true.
        if (attr->value == nullptr) continue;
        punct("=");
        const Node* v = attr->value;
        if (v->kind == NodeKind::StrLit) {
          const auto* s = v->as<StrLit>();
          mark(s->span.start);
          // JSX attribute strings know entities but no backslash escapes, so a created value such
          // as `a"b` cannot simply be put between double quotes and becomes a JS string in braces.
          // Unlike child text, a string with raw and value both empty still takes the braces,
          // since the `=` is already out and needs something after it.
          if (!s->raw.empty()) {
            text(s->raw);
          } else {
            punct("{");
            text(quote_js_string(s->value));
            punct("}");
          }
        } else if (v->kind == NodeKind::JSXExprContainer || v->kind == NodeKind::JSXElement ||
                   v->kind == NodeKind::JSXFragment) {
          // These kinds bring their own delimiters: a container writes its braces in jsx_inner,
          // and JSX accepts a tag directly after the `=`.
          jsx(v);
        } else {
          // Other expressions need braces to be valid values: a number 5 becomes `{5}`.
          punct("{");
          expr(v, Prec::Assign);
          punct("}");
        }
      }
      // The flag decides alone. Children and the closing tag are reached only when it is false, so
      // a pass that gives such an element children must clear it too.
      if (o->self_closing) {
        space();
        punct("/>");
        return;
      }
      punct(">");
      // Children follow one another with no space or newline added, because whitespace between
      // tags can count as text in JSX.
      for (const Node* c : e->children) jsx_child(c);
      // A closing tag from the tree prints its own name node, so renaming an element means
      // changing both names. Without one, the opening name is printed a second time, which keeps
      // the pair matched for created elements.
      if (e->closing != nullptr) {
        mark(e->closing->span.start);
        punct("</");
        jsx_name(e->closing->as<JSXClosingElement>()->name);
        punct(">");
      } else {
        punct("</");
        jsx_name(o->name);
        punct(">");
      }
      return;
    }
    case NodeKind::JSXFragment: {
      const auto* f = n->as<JSXFragment>();
      mark(f->span.start);
      punct("<>");
      for (const Node* c : f->children) jsx_child(c);
      mark(f->closing.start);
      punct("</>");
      return;
    }
    case NodeKind::JSXExprContainer: {
      const auto* c = n->as<JSXExprContainer>();
      mark(c->span.start);
      punct("{");
      if (c->expr != nullptr && c->expr->kind != NodeKind::JSXEmptyExpr) {
        expr(c->expr, Prec::Assign);
      }
      // The end of the span lies just past the `}`, so end - 1 is the brace itself: for a
      // container from 10 to 24 the range searched is 10 to 23. Nodes without a position have no
      // such range and are skipped.
      if (c->span.has_position()) comments_in(c->span.start, c->span.end - 1, false);
      // After a `//` comment a `}` on the same line would become part of the comment, so a pending
      // newline is written first.
      if (pending_newline_) newline();
      punct("}");
      return;
    }
      // Text and spread children are in this list because jsx_child prints them itself and does
      // not send them here.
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
          StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXOpeningElement,
          JSXClosingElement, JSXAttribute, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName,
          JSXText, JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr, TsConstAssertion,
          TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl, TsInterfaceBody,
          TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
          TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
          TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
          TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
          TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
          TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
          TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
          TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
          TsIndexSignature, TsExprWithTypeArgs, Invalid)
      fail("cannot print " + std::string(node_kind_name(n->kind)) + " as JSX");
  }
}

}  // namespace varlo::js::detail
