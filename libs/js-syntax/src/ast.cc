#include "varlo/js/ast.h"

#include "varlo/js/visitor.h"

namespace varlo::js {

std::string_view node_kind_name(NodeKind kind) {
  static constexpr std::string_view NAMES[] = {
      "Program",
      "ExprStmt",
      "BlockStmt",
      "EmptyStmt",
      "DebuggerStmt",
      "WithStmt",
      "ReturnStmt",
      "LabeledStmt",
      "BreakStmt",
      "ContinueStmt",
      "IfStmt",
      "SwitchStmt",
      "SwitchCase",
      "ThrowStmt",
      "TryStmt",
      "CatchClause",
      "WhileStmt",
      "DoWhileStmt",
      "ForStmt",
      "ForInStmt",
      "ForOfStmt",
      "VarDecl",
      "VarDeclarator",
      "FunctionDecl",
      "ClassDecl",
      "ImportDecl",
      "ImportSpecifier",
      "ImportDefaultSpecifier",
      "ImportNamespaceSpecifier",
      "ExportNamedDecl",
      "ExportSpecifier",
      "ExportDefaultDecl",
      "ExportDefaultExpr",
      "ExportAllDecl",
      "Ident",
      "PrivateName",
      "ThisExpr",
      "SuperExpr",
      "NullLit",
      "BoolLit",
      "NumLit",
      "BigIntLit",
      "StrLit",
      "RegexLit",
      "TemplateLit",
      "TemplateElement",
      "TaggedTemplate",
      "ArrayExpr",
      "ObjectExpr",
      "Property",
      "SpreadElement",
      "FunctionExpr",
      "ArrowFunction",
      "ClassExpr",
      "UnaryExpr",
      "UpdateExpr",
      "BinaryExpr",
      "AssignExpr",
      "ConditionalExpr",
      "CallExpr",
      "NewExpr",
      "MemberExpr",
      "ChainExpr",
      "SequenceExpr",
      "ParenExpr",
      "YieldExpr",
      "AwaitExpr",
      "MetaProperty",
      "ImportExpr",
      "Param",
      "ClassBody",
      "MethodDef",
      "PropertyDef",
      "StaticBlock",
      "ArrayPattern",
      "ObjectPattern",
      "AssignPattern",
      "RestElement",
      "JSXElement",
      "JSXOpeningElement",
      "JSXClosingElement",
      "JSXFragment",
      "JSXAttribute",
      "JSXSpreadAttribute",
      "JSXMemberExpr",
      "JSXNamespacedName",
      "JSXText",
      "JSXExprContainer",
      "JSXEmptyExpr",
      "JSXSpreadChild",
      "TsAsExpr",
      "TsSatisfiesExpr",
      "TsConstAssertion",
      "TsTypeAssertion",
      "TsNonNullExpr",
      "TsInstantiation",
      "TsInterfaceDecl",
      "TsInterfaceBody",
      "TsTypeAliasDecl",
      "TsEnumDecl",
      "TsEnumMember",
      "TsModuleDecl",
      "TsModuleBlock",
      "TsImportEquals",
      "TsExternalModuleRef",
      "TsExportAssignment",
      "TsNamespaceExport",
      "TsKeywordType",
      "TsThisType",
      "TsTypeRef",
      "TsQualifiedName",
      "TsTypeArgs",
      "TsTypeParamDecl",
      "TsTypeParam",
      "TsArrayType",
      "TsTupleType",
      "TsNamedTupleMember",
      "TsOptionalType",
      "TsRestType",
      "TsUnionType",
      "TsIntersectionType",
      "TsConditionalType",
      "TsInferType",
      "TsParenthesizedType",
      "TsFunctionType",
      "TsConstructorType",
      "TsTypeLiteral",
      "TsTypeOperator",
      "TsIndexedAccessType",
      "TsMappedType",
      "TsLiteralType",
      "TsTemplateLiteralType",
      "TsTypeQuery",
      "TsImportType",
      "TsTypePredicate",
      "TsPropertySignature",
      "TsMethodSignature",
      "TsCallSignature",
      "TsConstructSignature",
      "TsIndexSignature",
      "TsExprWithTypeArgs",
      "Invalid",
  };
  return NAMES[static_cast<int>(kind)];
}

std::string_view unary_op_text(UnaryOp op) {
  static constexpr std::string_view T[] = {"-", "+", "!", "~", "typeof", "void", "delete"};
  return T[static_cast<int>(op)];
}

std::string_view binary_op_text(BinaryOp op) {
  static constexpr std::string_view T[] = {
      "==", "!=", "===", "!==", "<", "<=", ">", ">=", "<<",         ">>", ">>>", "+",  "-",
      "*",  "/",  "%",   "**",  "|", "^",  "&", "in", "instanceof", "||", "&&",  "?\?"};
  return T[static_cast<int>(op)];
}

std::string_view assign_op_text(AssignOp op) {
  static constexpr std::string_view T[] = {"=",   "+=",   "-=", "*=", "/=", "%=",  "**=", "<<=",
                                           ">>=", ">>>=", "|=", "^=", "&=", "||=", "&&=", "?\?="};
  return T[static_cast<int>(op)];
}

int binary_op_precedence(BinaryOp op) {
  switch (op) {
    case BinaryOp::Nullish:
      return 1;
    case BinaryOp::LogicalOr:
      return 2;
    case BinaryOp::LogicalAnd:
      return 3;
    case BinaryOp::BitOr:
      return 4;
    case BinaryOp::BitXor:
      return 5;
    case BinaryOp::BitAnd:
      return 6;
    case BinaryOp::Eq:
    case BinaryOp::NotEq:
    case BinaryOp::StrictEq:
    case BinaryOp::StrictNotEq:
      return 7;
    case BinaryOp::Lt:
    case BinaryOp::LtEq:
    case BinaryOp::Gt:
    case BinaryOp::GtEq:
    case BinaryOp::In:
    case BinaryOp::InstanceOf:
      return 8;
    case BinaryOp::Shl:
    case BinaryOp::Shr:
    case BinaryOp::UShr:
      return 9;
    case BinaryOp::Add:
    case BinaryOp::Sub:
      return 10;
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod:
      return 11;
    case BinaryOp::Exp:
      return 12;
  }
  return 0;
}

std::string_view ts_keyword_text(TsKeyword k) {
  static constexpr std::string_view T[] = {"any",    "unknown", "number",   "bigint",    "boolean",
                                           "string", "symbol",  "void",     "undefined", "null",
                                           "never",  "object",  "intrinsic"};
  return T[static_cast<int>(k)];
}

void walk_list(NodeList& list, bool may_have_holes, Visitor& v) {
  bool removed = false;
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    if (list[i] == nullptr) continue;
    v.visit(list[i]);
    if (list[i] == nullptr) removed = true;
  }
  if (removed && !may_have_holes) list.compact();
}

void walk_children(Node* node, Visitor& v) {
  switch (node->kind) {
    case NodeKind::Program: {
      auto* n = static_cast<Program*>(node);
      v.visit_list(n->body, false);
      break;
    }
    case NodeKind::ExprStmt: {
      auto* n = static_cast<ExprStmt*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::BlockStmt: {
      auto* n = static_cast<BlockStmt*>(node);
      v.visit_list(n->body, false);
      break;
    }
    case NodeKind::EmptyStmt: {
      break;
    }
    case NodeKind::DebuggerStmt: {
      break;
    }
    case NodeKind::WithStmt: {
      auto* n = static_cast<WithStmt*>(node);
      if (n->object) v.visit(n->object);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::ReturnStmt: {
      auto* n = static_cast<ReturnStmt*>(node);
      if (n->argument) v.visit(n->argument);
      break;
    }
    case NodeKind::LabeledStmt: {
      auto* n = static_cast<LabeledStmt*>(node);
      if (n->label) v.visit(n->label);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::BreakStmt: {
      auto* n = static_cast<BreakStmt*>(node);
      if (n->label) v.visit(n->label);
      break;
    }
    case NodeKind::ContinueStmt: {
      auto* n = static_cast<ContinueStmt*>(node);
      if (n->label) v.visit(n->label);
      break;
    }
    case NodeKind::IfStmt: {
      auto* n = static_cast<IfStmt*>(node);
      if (n->test) v.visit(n->test);
      if (n->consequent) v.visit(n->consequent);
      if (n->alternate) v.visit(n->alternate);
      break;
    }
    case NodeKind::SwitchStmt: {
      auto* n = static_cast<SwitchStmt*>(node);
      if (n->discriminant) v.visit(n->discriminant);
      v.visit_list(n->cases, false);
      break;
    }
    case NodeKind::SwitchCase: {
      auto* n = static_cast<SwitchCase*>(node);
      if (n->test) v.visit(n->test);
      v.visit_list(n->body, false);
      break;
    }
    case NodeKind::ThrowStmt: {
      auto* n = static_cast<ThrowStmt*>(node);
      if (n->argument) v.visit(n->argument);
      break;
    }
    case NodeKind::TryStmt: {
      auto* n = static_cast<TryStmt*>(node);
      if (n->block) v.visit(n->block);
      if (n->handler) v.visit(n->handler);
      if (n->finalizer) v.visit(n->finalizer);
      break;
    }
    case NodeKind::CatchClause: {
      auto* n = static_cast<CatchClause*>(node);
      if (n->param) v.visit(n->param);
      if (n->type_ann) v.visit(n->type_ann);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::WhileStmt: {
      auto* n = static_cast<WhileStmt*>(node);
      if (n->test) v.visit(n->test);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::DoWhileStmt: {
      auto* n = static_cast<DoWhileStmt*>(node);
      if (n->body) v.visit(n->body);
      if (n->test) v.visit(n->test);
      break;
    }
    case NodeKind::ForStmt: {
      auto* n = static_cast<ForStmt*>(node);
      if (n->init) v.visit(n->init);
      if (n->test) v.visit(n->test);
      if (n->update) v.visit(n->update);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::ForInStmt: {
      auto* n = static_cast<ForInStmt*>(node);
      if (n->left) v.visit(n->left);
      if (n->right) v.visit(n->right);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::ForOfStmt: {
      auto* n = static_cast<ForOfStmt*>(node);
      if (n->left) v.visit(n->left);
      if (n->right) v.visit(n->right);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::VarDecl: {
      auto* n = static_cast<VarDecl*>(node);
      v.visit_list(n->declarations, false);
      break;
    }
    case NodeKind::VarDeclarator: {
      auto* n = static_cast<VarDeclarator*>(node);
      if (n->id) v.visit(n->id);
      if (n->type_ann) v.visit(n->type_ann);
      if (n->init) v.visit(n->init);
      break;
    }
    case NodeKind::FunctionDecl: {
      auto* n = static_cast<FunctionDecl*>(node);
      if (n->id) v.visit(n->id);
      if (n->type_params) v.visit(n->type_params);
      v.visit_list(n->params, false);
      if (n->return_type) v.visit(n->return_type);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::ClassDecl: {
      auto* n = static_cast<ClassDecl*>(node);
      if (n->id) v.visit(n->id);
      if (n->type_params) v.visit(n->type_params);
      if (n->super_class) v.visit(n->super_class);
      if (n->super_type_args) v.visit(n->super_type_args);
      v.visit_list(n->implements, false);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::ImportDecl: {
      auto* n = static_cast<ImportDecl*>(node);
      v.visit_list(n->specifiers, false);
      if (n->source) v.visit(n->source);
      if (n->attributes) v.visit(n->attributes);
      break;
    }
    case NodeKind::ImportSpecifier: {
      auto* n = static_cast<ImportSpecifier*>(node);
      if (n->imported) v.visit(n->imported);
      if (n->local) v.visit(n->local);
      break;
    }
    case NodeKind::ImportDefaultSpecifier: {
      auto* n = static_cast<ImportDefaultSpecifier*>(node);
      if (n->local) v.visit(n->local);
      break;
    }
    case NodeKind::ImportNamespaceSpecifier: {
      auto* n = static_cast<ImportNamespaceSpecifier*>(node);
      if (n->local) v.visit(n->local);
      break;
    }
    case NodeKind::ExportNamedDecl: {
      auto* n = static_cast<ExportNamedDecl*>(node);
      if (n->declaration) v.visit(n->declaration);
      v.visit_list(n->specifiers, false);
      if (n->source) v.visit(n->source);
      if (n->attributes) v.visit(n->attributes);
      break;
    }
    case NodeKind::ExportSpecifier: {
      auto* n = static_cast<ExportSpecifier*>(node);
      if (n->local) v.visit(n->local);
      if (n->exported) v.visit(n->exported);
      break;
    }
    case NodeKind::ExportDefaultDecl: {
      auto* n = static_cast<ExportDefaultDecl*>(node);
      if (n->declaration) v.visit(n->declaration);
      break;
    }
    case NodeKind::ExportDefaultExpr: {
      auto* n = static_cast<ExportDefaultExpr*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::ExportAllDecl: {
      auto* n = static_cast<ExportAllDecl*>(node);
      if (n->exported) v.visit(n->exported);
      if (n->source) v.visit(n->source);
      if (n->attributes) v.visit(n->attributes);
      break;
    }
    case NodeKind::Ident: {
      break;
    }
    case NodeKind::PrivateName: {
      break;
    }
    case NodeKind::ThisExpr: {
      break;
    }
    case NodeKind::SuperExpr: {
      break;
    }
    case NodeKind::NullLit: {
      break;
    }
    case NodeKind::BoolLit: {
      break;
    }
    case NodeKind::NumLit: {
      break;
    }
    case NodeKind::BigIntLit: {
      break;
    }
    case NodeKind::StrLit: {
      break;
    }
    case NodeKind::RegexLit: {
      break;
    }
    case NodeKind::TemplateLit: {
      auto* n = static_cast<TemplateLit*>(node);
      v.visit_list(n->quasis, false);
      v.visit_list(n->exprs, false);
      break;
    }
    case NodeKind::TemplateElement: {
      break;
    }
    case NodeKind::TaggedTemplate: {
      auto* n = static_cast<TaggedTemplate*>(node);
      if (n->tag) v.visit(n->tag);
      if (n->type_args) v.visit(n->type_args);
      if (n->quasi) v.visit(n->quasi);
      break;
    }
    case NodeKind::ArrayExpr: {
      auto* n = static_cast<ArrayExpr*>(node);
      v.visit_list(n->elements, true);
      break;
    }
    case NodeKind::ObjectExpr: {
      auto* n = static_cast<ObjectExpr*>(node);
      v.visit_list(n->properties, false);
      break;
    }
    case NodeKind::Property: {
      auto* n = static_cast<Property*>(node);
      if (n->key) v.visit(n->key);
      if (n->value) v.visit(n->value);
      break;
    }
    case NodeKind::SpreadElement: {
      auto* n = static_cast<SpreadElement*>(node);
      if (n->argument) v.visit(n->argument);
      break;
    }
    case NodeKind::FunctionExpr: {
      auto* n = static_cast<FunctionExpr*>(node);
      if (n->id) v.visit(n->id);
      if (n->type_params) v.visit(n->type_params);
      v.visit_list(n->params, false);
      if (n->return_type) v.visit(n->return_type);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::ArrowFunction: {
      auto* n = static_cast<ArrowFunction*>(node);
      if (n->type_params) v.visit(n->type_params);
      v.visit_list(n->params, false);
      if (n->return_type) v.visit(n->return_type);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::ClassExpr: {
      auto* n = static_cast<ClassExpr*>(node);
      if (n->id) v.visit(n->id);
      if (n->type_params) v.visit(n->type_params);
      if (n->super_class) v.visit(n->super_class);
      if (n->super_type_args) v.visit(n->super_type_args);
      v.visit_list(n->implements, false);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::UnaryExpr: {
      auto* n = static_cast<UnaryExpr*>(node);
      if (n->argument) v.visit(n->argument);
      break;
    }
    case NodeKind::UpdateExpr: {
      auto* n = static_cast<UpdateExpr*>(node);
      if (n->argument) v.visit(n->argument);
      break;
    }
    case NodeKind::BinaryExpr: {
      auto* n = static_cast<BinaryExpr*>(node);
      if (n->left) v.visit(n->left);
      if (n->right) v.visit(n->right);
      break;
    }
    case NodeKind::AssignExpr: {
      auto* n = static_cast<AssignExpr*>(node);
      if (n->left) v.visit(n->left);
      if (n->right) v.visit(n->right);
      break;
    }
    case NodeKind::ConditionalExpr: {
      auto* n = static_cast<ConditionalExpr*>(node);
      if (n->test) v.visit(n->test);
      if (n->consequent) v.visit(n->consequent);
      if (n->alternate) v.visit(n->alternate);
      break;
    }
    case NodeKind::CallExpr: {
      auto* n = static_cast<CallExpr*>(node);
      if (n->callee) v.visit(n->callee);
      if (n->type_args) v.visit(n->type_args);
      v.visit_list(n->arguments, false);
      break;
    }
    case NodeKind::NewExpr: {
      auto* n = static_cast<NewExpr*>(node);
      if (n->callee) v.visit(n->callee);
      if (n->type_args) v.visit(n->type_args);
      v.visit_list(n->arguments, false);
      break;
    }
    case NodeKind::MemberExpr: {
      auto* n = static_cast<MemberExpr*>(node);
      if (n->object) v.visit(n->object);
      if (n->property) v.visit(n->property);
      break;
    }
    case NodeKind::ChainExpr: {
      auto* n = static_cast<ChainExpr*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::SequenceExpr: {
      auto* n = static_cast<SequenceExpr*>(node);
      v.visit_list(n->exprs, false);
      break;
    }
    case NodeKind::ParenExpr: {
      auto* n = static_cast<ParenExpr*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::YieldExpr: {
      auto* n = static_cast<YieldExpr*>(node);
      if (n->argument) v.visit(n->argument);
      break;
    }
    case NodeKind::AwaitExpr: {
      auto* n = static_cast<AwaitExpr*>(node);
      if (n->argument) v.visit(n->argument);
      break;
    }
    case NodeKind::MetaProperty: {
      auto* n = static_cast<MetaProperty*>(node);
      if (n->meta) v.visit(n->meta);
      if (n->property) v.visit(n->property);
      break;
    }
    case NodeKind::ImportExpr: {
      auto* n = static_cast<ImportExpr*>(node);
      if (n->source) v.visit(n->source);
      if (n->options) v.visit(n->options);
      break;
    }
    case NodeKind::Param: {
      auto* n = static_cast<Param*>(node);
      if (n->pattern) v.visit(n->pattern);
      if (n->type_ann) v.visit(n->type_ann);
      break;
    }
    case NodeKind::ClassBody: {
      auto* n = static_cast<ClassBody*>(node);
      v.visit_list(n->members, false);
      break;
    }
    case NodeKind::MethodDef: {
      auto* n = static_cast<MethodDef*>(node);
      if (n->key) v.visit(n->key);
      if (n->value) v.visit(n->value);
      break;
    }
    case NodeKind::PropertyDef: {
      auto* n = static_cast<PropertyDef*>(node);
      if (n->key) v.visit(n->key);
      if (n->type_ann) v.visit(n->type_ann);
      if (n->value) v.visit(n->value);
      break;
    }
    case NodeKind::StaticBlock: {
      auto* n = static_cast<StaticBlock*>(node);
      v.visit_list(n->body, false);
      break;
    }
    case NodeKind::ArrayPattern: {
      auto* n = static_cast<ArrayPattern*>(node);
      v.visit_list(n->elements, true);
      break;
    }
    case NodeKind::ObjectPattern: {
      auto* n = static_cast<ObjectPattern*>(node);
      v.visit_list(n->properties, false);
      break;
    }
    case NodeKind::AssignPattern: {
      auto* n = static_cast<AssignPattern*>(node);
      if (n->left) v.visit(n->left);
      if (n->right) v.visit(n->right);
      break;
    }
    case NodeKind::RestElement: {
      auto* n = static_cast<RestElement*>(node);
      if (n->argument) v.visit(n->argument);
      break;
    }
    case NodeKind::JSXElement: {
      auto* n = static_cast<JSXElement*>(node);
      if (n->opening) v.visit(n->opening);
      v.visit_list(n->children, false);
      if (n->closing) v.visit(n->closing);
      break;
    }
    case NodeKind::JSXOpeningElement: {
      auto* n = static_cast<JSXOpeningElement*>(node);
      if (n->name) v.visit(n->name);
      if (n->type_args) v.visit(n->type_args);
      v.visit_list(n->attributes, false);
      break;
    }
    case NodeKind::JSXClosingElement: {
      auto* n = static_cast<JSXClosingElement*>(node);
      if (n->name) v.visit(n->name);
      break;
    }
    case NodeKind::JSXFragment: {
      auto* n = static_cast<JSXFragment*>(node);
      v.visit_list(n->children, false);
      break;
    }
    case NodeKind::JSXAttribute: {
      auto* n = static_cast<JSXAttribute*>(node);
      if (n->name) v.visit(n->name);
      if (n->value) v.visit(n->value);
      break;
    }
    case NodeKind::JSXSpreadAttribute: {
      auto* n = static_cast<JSXSpreadAttribute*>(node);
      if (n->argument) v.visit(n->argument);
      break;
    }
    case NodeKind::JSXMemberExpr: {
      auto* n = static_cast<JSXMemberExpr*>(node);
      if (n->object) v.visit(n->object);
      if (n->property) v.visit(n->property);
      break;
    }
    case NodeKind::JSXNamespacedName: {
      auto* n = static_cast<JSXNamespacedName*>(node);
      if (n->ns) v.visit(n->ns);
      if (n->name) v.visit(n->name);
      break;
    }
    case NodeKind::JSXText: {
      break;
    }
    case NodeKind::JSXExprContainer: {
      auto* n = static_cast<JSXExprContainer*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::JSXEmptyExpr: {
      break;
    }
    case NodeKind::JSXSpreadChild: {
      auto* n = static_cast<JSXSpreadChild*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::TsAsExpr: {
      auto* n = static_cast<TsAsExpr*>(node);
      if (n->expr) v.visit(n->expr);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsSatisfiesExpr: {
      auto* n = static_cast<TsSatisfiesExpr*>(node);
      if (n->expr) v.visit(n->expr);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsConstAssertion: {
      auto* n = static_cast<TsConstAssertion*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::TsTypeAssertion: {
      auto* n = static_cast<TsTypeAssertion*>(node);
      if (n->type) v.visit(n->type);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::TsNonNullExpr: {
      auto* n = static_cast<TsNonNullExpr*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::TsInstantiation: {
      auto* n = static_cast<TsInstantiation*>(node);
      if (n->expr) v.visit(n->expr);
      if (n->type_args) v.visit(n->type_args);
      break;
    }
    case NodeKind::TsInterfaceDecl: {
      auto* n = static_cast<TsInterfaceDecl*>(node);
      if (n->id) v.visit(n->id);
      if (n->type_params) v.visit(n->type_params);
      v.visit_list(n->extends, false);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::TsInterfaceBody: {
      auto* n = static_cast<TsInterfaceBody*>(node);
      v.visit_list(n->members, false);
      break;
    }
    case NodeKind::TsTypeAliasDecl: {
      auto* n = static_cast<TsTypeAliasDecl*>(node);
      if (n->id) v.visit(n->id);
      if (n->type_params) v.visit(n->type_params);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsEnumDecl: {
      auto* n = static_cast<TsEnumDecl*>(node);
      if (n->id) v.visit(n->id);
      v.visit_list(n->members, false);
      break;
    }
    case NodeKind::TsEnumMember: {
      auto* n = static_cast<TsEnumMember*>(node);
      if (n->id) v.visit(n->id);
      if (n->init) v.visit(n->init);
      break;
    }
    case NodeKind::TsModuleDecl: {
      auto* n = static_cast<TsModuleDecl*>(node);
      if (n->id) v.visit(n->id);
      if (n->body) v.visit(n->body);
      break;
    }
    case NodeKind::TsModuleBlock: {
      auto* n = static_cast<TsModuleBlock*>(node);
      v.visit_list(n->body, false);
      break;
    }
    case NodeKind::TsImportEquals: {
      auto* n = static_cast<TsImportEquals*>(node);
      if (n->id) v.visit(n->id);
      if (n->module_ref) v.visit(n->module_ref);
      break;
    }
    case NodeKind::TsExternalModuleRef: {
      auto* n = static_cast<TsExternalModuleRef*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::TsExportAssignment: {
      auto* n = static_cast<TsExportAssignment*>(node);
      if (n->expr) v.visit(n->expr);
      break;
    }
    case NodeKind::TsNamespaceExport: {
      auto* n = static_cast<TsNamespaceExport*>(node);
      if (n->id) v.visit(n->id);
      break;
    }
    case NodeKind::TsKeywordType: {
      break;
    }
    case NodeKind::TsThisType: {
      break;
    }
    case NodeKind::TsTypeRef: {
      auto* n = static_cast<TsTypeRef*>(node);
      if (n->name) v.visit(n->name);
      if (n->type_args) v.visit(n->type_args);
      break;
    }
    case NodeKind::TsQualifiedName: {
      auto* n = static_cast<TsQualifiedName*>(node);
      if (n->left) v.visit(n->left);
      if (n->right) v.visit(n->right);
      break;
    }
    case NodeKind::TsTypeArgs: {
      auto* n = static_cast<TsTypeArgs*>(node);
      v.visit_list(n->params, false);
      break;
    }
    case NodeKind::TsTypeParamDecl: {
      auto* n = static_cast<TsTypeParamDecl*>(node);
      v.visit_list(n->params, false);
      break;
    }
    case NodeKind::TsTypeParam: {
      auto* n = static_cast<TsTypeParam*>(node);
      if (n->name) v.visit(n->name);
      if (n->constraint) v.visit(n->constraint);
      if (n->default_type) v.visit(n->default_type);
      break;
    }
    case NodeKind::TsArrayType: {
      auto* n = static_cast<TsArrayType*>(node);
      if (n->elem) v.visit(n->elem);
      break;
    }
    case NodeKind::TsTupleType: {
      auto* n = static_cast<TsTupleType*>(node);
      v.visit_list(n->elems, false);
      break;
    }
    case NodeKind::TsNamedTupleMember: {
      auto* n = static_cast<TsNamedTupleMember*>(node);
      if (n->label) v.visit(n->label);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsOptionalType: {
      auto* n = static_cast<TsOptionalType*>(node);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsRestType: {
      auto* n = static_cast<TsRestType*>(node);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsUnionType: {
      auto* n = static_cast<TsUnionType*>(node);
      v.visit_list(n->types, false);
      break;
    }
    case NodeKind::TsIntersectionType: {
      auto* n = static_cast<TsIntersectionType*>(node);
      v.visit_list(n->types, false);
      break;
    }
    case NodeKind::TsConditionalType: {
      auto* n = static_cast<TsConditionalType*>(node);
      if (n->check) v.visit(n->check);
      if (n->extends) v.visit(n->extends);
      if (n->true_type) v.visit(n->true_type);
      if (n->false_type) v.visit(n->false_type);
      break;
    }
    case NodeKind::TsInferType: {
      auto* n = static_cast<TsInferType*>(node);
      if (n->type_param) v.visit(n->type_param);
      break;
    }
    case NodeKind::TsParenthesizedType: {
      auto* n = static_cast<TsParenthesizedType*>(node);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsFunctionType: {
      auto* n = static_cast<TsFunctionType*>(node);
      if (n->type_params) v.visit(n->type_params);
      v.visit_list(n->params, false);
      if (n->return_type) v.visit(n->return_type);
      break;
    }
    case NodeKind::TsConstructorType: {
      auto* n = static_cast<TsConstructorType*>(node);
      if (n->type_params) v.visit(n->type_params);
      v.visit_list(n->params, false);
      if (n->return_type) v.visit(n->return_type);
      break;
    }
    case NodeKind::TsTypeLiteral: {
      auto* n = static_cast<TsTypeLiteral*>(node);
      v.visit_list(n->members, false);
      break;
    }
    case NodeKind::TsTypeOperator: {
      auto* n = static_cast<TsTypeOperator*>(node);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsIndexedAccessType: {
      auto* n = static_cast<TsIndexedAccessType*>(node);
      if (n->object) v.visit(n->object);
      if (n->index) v.visit(n->index);
      break;
    }
    case NodeKind::TsMappedType: {
      auto* n = static_cast<TsMappedType*>(node);
      if (n->type_param) v.visit(n->type_param);
      if (n->name_type) v.visit(n->name_type);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsLiteralType: {
      auto* n = static_cast<TsLiteralType*>(node);
      if (n->literal) v.visit(n->literal);
      break;
    }
    case NodeKind::TsTemplateLiteralType: {
      auto* n = static_cast<TsTemplateLiteralType*>(node);
      v.visit_list(n->quasis, false);
      v.visit_list(n->types, false);
      break;
    }
    case NodeKind::TsTypeQuery: {
      auto* n = static_cast<TsTypeQuery*>(node);
      if (n->expr_name) v.visit(n->expr_name);
      if (n->type_args) v.visit(n->type_args);
      break;
    }
    case NodeKind::TsImportType: {
      auto* n = static_cast<TsImportType*>(node);
      if (n->argument) v.visit(n->argument);
      if (n->options) v.visit(n->options);
      if (n->qualifier) v.visit(n->qualifier);
      if (n->type_args) v.visit(n->type_args);
      break;
    }
    case NodeKind::TsTypePredicate: {
      auto* n = static_cast<TsTypePredicate*>(node);
      if (n->param_name) v.visit(n->param_name);
      if (n->type) v.visit(n->type);
      break;
    }
    case NodeKind::TsPropertySignature: {
      auto* n = static_cast<TsPropertySignature*>(node);
      if (n->key) v.visit(n->key);
      if (n->type_ann) v.visit(n->type_ann);
      break;
    }
    case NodeKind::TsMethodSignature: {
      auto* n = static_cast<TsMethodSignature*>(node);
      if (n->key) v.visit(n->key);
      if (n->type_params) v.visit(n->type_params);
      v.visit_list(n->params, false);
      if (n->return_type) v.visit(n->return_type);
      break;
    }
    case NodeKind::TsCallSignature: {
      auto* n = static_cast<TsCallSignature*>(node);
      if (n->type_params) v.visit(n->type_params);
      v.visit_list(n->params, false);
      if (n->return_type) v.visit(n->return_type);
      break;
    }
    case NodeKind::TsConstructSignature: {
      auto* n = static_cast<TsConstructSignature*>(node);
      if (n->type_params) v.visit(n->type_params);
      v.visit_list(n->params, false);
      if (n->return_type) v.visit(n->return_type);
      break;
    }
    case NodeKind::TsIndexSignature: {
      auto* n = static_cast<TsIndexSignature*>(node);
      v.visit_list(n->params, false);
      if (n->type_ann) v.visit(n->type_ann);
      break;
    }
    case NodeKind::TsExprWithTypeArgs: {
      auto* n = static_cast<TsExprWithTypeArgs*>(node);
      if (n->expr) v.visit(n->expr);
      if (n->type_args) v.visit(n->type_args);
      break;
    }
    case NodeKind::Invalid: {
      break;
    }
  }
}

}  // namespace varlo::js
