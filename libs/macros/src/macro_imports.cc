/*
 * Finds imports marked with the attribute `type: "macro"`, records what each local name stands
 * for, and removes those declarations from the program. take_macro_imports walks the top-level
 * body, asks is_macro_import about each import declaration, and has register_bindings fill the
 * shared MacroBindings map. The macro pass later uses that map to tell macro calls from ordinary
 * ones.
 */
#include "varlo/macros/macro_imports.h"

#include <string_view>

namespace varlo::macros {

namespace {

using js::Node;
using js::NodeKind;

// The text of a module export name: an identifier or a string literal.
std::string_view export_name_text(const Node* name) {
  if (name->kind == NodeKind::StrLit) return name->as<js::StrLit>()->value;
  return name->as<js::Ident>()->name.view();
}

// Accepts a plain `type: "macro"` or `"type": "macro"` pair. Spreads, methods, shorthand and
// computed keys such as `["type"]` are turned down, and both key and value are checked for null
// before their kind is read.
bool is_macro_type_entry(const Node* entry) {
  if (entry == nullptr || entry->kind != NodeKind::Property) return false;
  const auto* prop = entry->as<js::Property>();
  if (prop->prop_kind != js::PropKind::Init || prop->computed || prop->shorthand) return false;
  if (prop->key == nullptr || prop->value == nullptr) return false;
  bool key_is_type = false;
  if (prop->key->kind == NodeKind::Ident) {
    key_is_type = prop->key->as<js::Ident>()->name.is("type");
  } else if (prop->key->kind == NodeKind::StrLit) {
    key_is_type = prop->key->as<js::StrLit>()->value == "type";
  }
  return key_is_type && prop->value->kind == NodeKind::StrLit &&
         prop->value->as<js::StrLit>()->value == "macro";
}

// Adds one map entry per specifier and raises `count` for each. For `import { a as b, c } from
// "m"` it stores b with exported name "a" and c with exported name "c", both with source "m", and
// adds 2.
void register_bindings(const js::ImportDecl& decl, MacroBindings& bindings, std::size_t& count) {
  std::string source(decl.source->as<js::StrLit>()->value);
  for (const Node* spec : decl.specifiers) {
    const js::Ident* local = nullptr;
    // Stays empty for a namespace import. macro_target relies on this to tell `ns.f()` from a
    // direct call of a named macro.
    std::optional<std::string> exported;
    switch (spec->kind) {
      case NodeKind::ImportSpecifier: {
        const auto* s = spec->as<js::ImportSpecifier>();
        local = s->local->as<js::Ident>();
        // Without a separate imported name, as in `import { a }`, the local name is also the
        // exported one.
        exported.emplace(s->imported != nullptr ? export_name_text(s->imported)
                                                : local->name.view());
        break;
      }
      case NodeKind::ImportDefaultSpecifier:
        local = spec->as<js::ImportDefaultSpecifier>()->local->as<js::Ident>();
        exported.emplace("default");
        break;
      case NodeKind::ImportNamespaceSpecifier:
        local = spec->as<js::ImportNamespaceSpecifier>()->local->as<js::Ident>();
        // `exported` is left empty on purpose here: the export is chosen at each call, by the
        // member name.
        break;
        // The remaining kinds are spelled out rather than covered by a default, and `continue`
        // skips both the registration and the count below.
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr,
            SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
            TemplateElement, TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement,
            FunctionExpr, ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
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
        continue;
    }
    // A key that is already present is overwritten, so the later import wins, while `count` still
    // goes up. The import's span is kept because load failures are reported there and not at the
    // call.
    bindings.insert_or_assign(BindingKey::of(*local),
                              MacroImport{source, std::move(exported), decl.span});
    ++count;
  }
}

}  // namespace

// An import without attributes is not a macro import. One matching entry is enough, whatever other
// attributes stand beside it.
bool is_macro_import(const js::ImportDecl& decl) {
  if (decl.attributes == nullptr || decl.attributes->kind != NodeKind::ObjectExpr) return false;
  for (const Node* entry : decl.attributes->as<js::ObjectExpr>()->properties) {
    if (is_macro_type_entry(entry)) return true;
  }
  return false;
}

// Returns the number of specifiers registered, not of declarations removed. `import "m" with {
// type: "macro" }` has no specifiers, so it is removed and adds 0, and callers that test for 0
// treat the module as having no macros.
std::size_t take_macro_imports(js::Program& program, MacroBindings& bindings) {
  std::size_t count = 0;
  bool removed = false;
  for (Node*& item : program.body) {
    if (item == nullptr || item->kind != NodeKind::ImportDecl) continue;
    const auto* decl = item->as<js::ImportDecl>();
    if (!is_macro_import(*decl)) continue;
    register_bindings(*decl, bindings, count);
    // Clearing the slot keeps the length of the body unchanged while the loop runs over it by
    // reference. The gaps are closed in one go afterwards, and just when something was removed.
    item = nullptr;
    removed = true;
  }
  if (removed) program.body.compact();
  return count;
}

}  // namespace varlo::macros
