// Expressions, patterns, functions' parameters and literals of the code generator.
#include <charconv>
#include <cmath>
#include <cstring>

#include "printer_impl.h"
#include "varlo/js/display_width.h"
#include "varlo/js/printer.h"

namespace varlo::js {

std::string number_to_js(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  std::string out;
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  // d[.ddd]e±x
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;  // value = 0.digits * 10^n
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += digits.substr(0, static_cast<std::size_t>(n));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string quote_js_string(std::string_view value) {
  std::size_t dq = 0, sq = 0;
  for (char c : value) {
    if (c == '"') ++dq;
    if (c == '\'') ++sq;
  }
  const char quote = dq > sq ? '\'' : '"';
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back(quote);
  std::size_t i = 0;
  while (i < value.size()) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '\\':
          out += "\\\\";
          continue;
        case '\n':
          out += "\\n";
          continue;
        case '\r':
          out += "\\r";
          continue;
        case '\t':
          out += "\\t";
          continue;
        case '\b':
          out += "\\b";
          continue;
        case '\f':
          out += "\\f";
          continue;
        case '\v':
          out += "\\v";
          continue;
        case 0:
          // `\0` followed by a digit would read as an octal escape.
          out += (i < value.size() && value[i] >= '0' && value[i] <= '9') ? "\\x00" : "\\0";
          continue;
        default:
          break;
      }
      if (c == static_cast<unsigned char>(quote)) {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
      } else if (c < 0x20 || c == 0x7F) {
        out += "\\x";
        out.push_back(HEX[c >> 4]);
        out.push_back(HEX[c & 15]);
      } else {
        out.push_back(static_cast<char>(c));
      }
      continue;
    }
    // A lone surrogate kept as its 3-byte encoding has no UTF-8 form: write it as an escape.
    if (c == 0xED && i + 2 < value.size() &&
        (static_cast<unsigned char>(value[i + 1]) & 0xE0) == 0xA0) {
      const unsigned cu = 0xD000 | ((static_cast<unsigned char>(value[i + 1]) & 0x3F) << 6) |
                          (static_cast<unsigned char>(value[i + 2]) & 0x3F);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(HEX[(cu >> shift) & 15]);
      i += 3;
      continue;
    }
    const std::size_t start = i;
    const char32_t cp = decode_utf8(value, i);
    if (cp == 0xFFFD && i - start == 1) {
      out += "\\uFFFD";
    } else if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(value.substr(start, i - start));
    }
  }
  out.push_back(quote);
  return out;
}

namespace detail {

namespace {

Prec binary_prec(BinaryOp op) {
  switch (binary_op_precedence(op)) {
    case 1:
      return Prec::Nullish;
    case 2:
      return Prec::LogicalOr;
    case 3:
      return Prec::LogicalAnd;
    case 4:
      return Prec::BitOr;
    case 5:
      return Prec::BitXor;
    case 6:
      return Prec::BitAnd;
    case 7:
      return Prec::Equality;
    case 8:
      return Prec::Relational;
    case 9:
      return Prec::Shift;
    case 10:
      return Prec::Additive;
    case 11:
      return Prec::Multiplicative;
    default:
      return Prec::Exponent;
  }
}

Prec next(Prec p) {
  return static_cast<Prec>(static_cast<int>(p) + 1);
}

bool is_logical(const Node* n) {
  if (n->kind != NodeKind::BinaryExpr) return false;
  const BinaryOp op = static_cast<const BinaryExpr*>(n)->op;
  return op == BinaryOp::LogicalOr || op == BinaryOp::LogicalAnd;
}

// Whether the member/call chain starting at `n` holds a call, which `new` would take as its own
// argument list.
bool has_call_in_chain(const Node* n) {
  while (n != nullptr) {
    switch (n->kind) {
      case NodeKind::CallExpr:
      case NodeKind::ChainExpr:
      case NodeKind::ImportExpr:
        return true;
      case NodeKind::MemberExpr:
        n = static_cast<const MemberExpr*>(n)->object;
        break;
      case NodeKind::TaggedTemplate:
        n = static_cast<const TaggedTemplate*>(n)->tag;
        break;
      case NodeKind::TsNonNullExpr:
        n = static_cast<const TsNonNullExpr*>(n)->expr;
        break;
      case NodeKind::TsInstantiation:
        n = static_cast<const TsInstantiation*>(n)->expr;
        break;
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr,
            SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
            TemplateElement, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
            ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
            ConditionalExpr, NewExpr, SequenceExpr, ParenExpr, YieldExpr, AwaitExpr, MetaProperty,
            Param, ClassBody, Decorator, MethodDef, PropertyDef, StaticBlock, ArrayPattern,
            ObjectPattern, AssignPattern, RestElement, JSXElement, JSXOpeningElement,
            JSXClosingElement, JSXFragment, JSXAttribute, JSXSpreadAttribute, JSXMemberExpr,
            JSXNamespacedName, JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr,
            TsSatisfiesExpr, TsConstAssertion, TsTypeAssertion, TsInterfaceDecl, TsInterfaceBody,
            TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
            TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
            TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
            TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
            TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
            TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
            TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
            TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
            TsIndexSignature, TsExprWithTypeArgs, Invalid)
        return false;
    }
  }
  return false;
}

// The node whose text starts the printed expression (parentheses the printer adds only make
// this answer more cautious).
const Node* leftmost(const Node* n) {
  while (n != nullptr) {
    switch (n->kind) {
      case NodeKind::BinaryExpr:
        n = static_cast<const BinaryExpr*>(n)->left;
        break;
      case NodeKind::AssignExpr:
        n = static_cast<const AssignExpr*>(n)->left;
        break;
      case NodeKind::ConditionalExpr:
        n = static_cast<const ConditionalExpr*>(n)->test;
        break;
      case NodeKind::CallExpr:
        n = static_cast<const CallExpr*>(n)->callee;
        break;
      case NodeKind::MemberExpr:
        n = static_cast<const MemberExpr*>(n)->object;
        break;
      case NodeKind::ChainExpr:
        n = static_cast<const ChainExpr*>(n)->expr;
        break;
      case NodeKind::TaggedTemplate:
        n = static_cast<const TaggedTemplate*>(n)->tag;
        break;
      case NodeKind::SequenceExpr: {
        const auto* s = static_cast<const SequenceExpr*>(n);
        if (s->exprs.empty()) return n;
        n = s->exprs.front();
        break;
      }
      case NodeKind::UpdateExpr: {
        const auto* u = static_cast<const UpdateExpr*>(n);
        if (u->prefix) return n;
        n = u->argument;
        break;
      }
      case NodeKind::TsAsExpr:
        n = static_cast<const TsAsExpr*>(n)->expr;
        break;
      case NodeKind::TsSatisfiesExpr:
        n = static_cast<const TsSatisfiesExpr*>(n)->expr;
        break;
      case NodeKind::TsConstAssertion:
        n = static_cast<const TsConstAssertion*>(n)->expr;
        break;
      case NodeKind::TsNonNullExpr:
        n = static_cast<const TsNonNullExpr*>(n)->expr;
        break;
      case NodeKind::TsInstantiation:
        n = static_cast<const TsInstantiation*>(n)->expr;
        break;
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr,
            SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
            TemplateElement, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
            ArrowFunction, ClassExpr, UnaryExpr, NewExpr, ParenExpr, YieldExpr, AwaitExpr,
            MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef, PropertyDef,
            StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXElement,
            JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute, JSXSpreadAttribute,
            JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer, JSXEmptyExpr,
            JSXSpreadChild, TsTypeAssertion, TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl,
            TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
            TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
            TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
            TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
            TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
            TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
            TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
            TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
            TsIndexSignature, TsExprWithTypeArgs, Invalid)
        return n;
    }
  }
  return n;
}

bool is_ident_named(const Node* n, std::string_view name) {
  return n != nullptr && n->kind == NodeKind::Ident && static_cast<const Ident*>(n)->name.is(name);
}

}  // namespace

Prec Printer::prec_of(const Node* n) const {
  switch (n->kind) {
    case NodeKind::SequenceExpr:
      return Prec::Comma;
    case NodeKind::YieldExpr:
    case NodeKind::ArrowFunction:
    case NodeKind::AssignExpr:
      return Prec::Assign;
    case NodeKind::ConditionalExpr:
      return Prec::Conditional;
    case NodeKind::BinaryExpr:
      return binary_prec(static_cast<const BinaryExpr*>(n)->op);
    case NodeKind::TsAsExpr:
    case NodeKind::TsSatisfiesExpr:
    case NodeKind::TsConstAssertion:
      return Prec::Relational;
    case NodeKind::UnaryExpr:
    case NodeKind::AwaitExpr:
    case NodeKind::TsTypeAssertion:
      return Prec::Prefix;
    case NodeKind::UpdateExpr:
      return static_cast<const UpdateExpr*>(n)->prefix ? Prec::Prefix : Prec::Postfix;
    case NodeKind::NewExpr: {
      const auto* e = static_cast<const NewExpr*>(n);
      return e->has_arguments || !e->arguments.empty() ? Prec::Member : Prec::New;
    }
    case NodeKind::CallExpr:
    case NodeKind::ChainExpr:
    case NodeKind::ImportExpr:
      return Prec::Call;
    case NodeKind::MemberExpr:
    case NodeKind::TaggedTemplate:
    case NodeKind::TsNonNullExpr:
    case NodeKind::TsInstantiation:
      return Prec::Member;
    case NodeKind::NumLit: {
      const auto* lit = static_cast<const NumLit*>(n);
      if (lit->raw.empty() && (std::signbit(lit->value) && !std::isnan(lit->value))) {
        return Prec::Prefix;  // written with a minus sign
      }
      return Prec::Primary;
    }
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
          BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause,
          WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator,
          FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
          ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr, SuperExpr, NullLit,
          BoolLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement, ArrayExpr, ObjectExpr,
          Property, SpreadElement, FunctionExpr, ClassExpr, ParenExpr, MetaProperty, Param,
          ClassBody, Decorator, MethodDef, PropertyDef, StaticBlock, ArrayPattern, ObjectPattern,
          AssignPattern, RestElement, JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment,
          JSXAttribute, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText,
          JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsInterfaceDecl, TsInterfaceBody,
          TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
          TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
          TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
          TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
          TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
          TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
          TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
          TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
          TsIndexSignature, TsExprWithTypeArgs, Invalid)
      return Prec::Primary;
  }
  return Prec::Primary;
}

void Printer::expr(const Node* n, Prec min, unsigned flags) {
  if (n == nullptr) {
    fail("cannot print a missing expression");
    return;
  }
  with_stack_room([&] { expr_inner(n, min, flags); });
}

void Printer::expr_lhs(const Node* n, Prec min) {
  // An optional chain used as the object of a member, call or tag must keep its parentheses, or
  // the chain would extend over the outer access.
  if (n != nullptr && n->kind == NodeKind::ChainExpr) {
    expr(n, Prec::Primary);
    return;
  }
  expr(n, min);
}

void Printer::expr_statement_value(const Node* n, unsigned flags, StatementStart where) {
  const Node* first = leftmost(n);
  bool wrap = false;
  if (first != nullptr) {
    switch (first->kind) {
      case NodeKind::ObjectExpr:
      case NodeKind::ObjectPattern:
        wrap = where == StatementStart::Statement || where == StatementStart::ArrowBody;
        break;
      case NodeKind::FunctionExpr:
      case NodeKind::ClassExpr:
        wrap = where == StatementStart::Statement || where == StatementStart::ExportDefault;
        break;
      case NodeKind::Ident:
        // `let [` starts a declaration; `let` also cannot start a for-in/of head.
        wrap = (where == StatementStart::Statement || where == StatementStart::ForInit ||
                where == StatementStart::ForOfAsync) &&
               is_ident_named(first, "let");
        break;
      case NodeKind::StrLit:
        // A string statement in a directive prologue would become a directive.
        wrap = where == StatementStart::Statement && first == n && prologue_;
        break;
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, PrivateName, ThisExpr, SuperExpr,
            NullLit, BoolLit, NumLit, BigIntLit, RegexLit, TemplateLit, TemplateElement,
            TaggedTemplate, ArrayExpr, Property, SpreadElement, ArrowFunction, UnaryExpr,
            UpdateExpr, BinaryExpr, AssignExpr, ConditionalExpr, CallExpr, NewExpr, MemberExpr,
            ChainExpr, SequenceExpr, ParenExpr, YieldExpr, AwaitExpr, MetaProperty, ImportExpr,
            Param, ClassBody, Decorator, MethodDef, PropertyDef, StaticBlock, ArrayPattern,
            AssignPattern, RestElement, JSXElement, JSXOpeningElement, JSXClosingElement,
            JSXFragment, JSXAttribute, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName,
            JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr,
            TsConstAssertion, TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl,
            TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock,
            TsImportEquals, TsExternalModuleRef, TsExportAssignment, TsNamespaceExport,
            TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl,
            TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType,
            TsUnionType, TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType,
            TsFunctionType, TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType,
            TsMappedType, TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType,
            TsTypePredicate, TsPropertySignature, TsMethodSignature, TsCallSignature,
            TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
        break;
    }
  }
  if (where == StatementStart::ForOfAsync) wrap = true;
  if (wrap) {
    punct("(");
    if (n->kind == NodeKind::ObjectPattern || n->kind == NodeKind::ArrayPattern) {
      pattern(n);
    } else {
      expr(n, Prec::Lowest);
    }
    punct(")");
    return;
  }
  const Prec min = where == StatementStart::ArrowBody ? Prec::Assign : Prec::Lowest;
  if (where == StatementStart::ForInit || where == StatementStart::ForOfAsync) {
    if (n->kind == NodeKind::ObjectPattern || n->kind == NodeKind::ArrayPattern ||
        n->kind == NodeKind::AssignPattern) {
      pattern(n);
      return;
    }
  }
  expr(n, min, flags);
}

void Printer::expr_inner(const Node* n, Prec min, unsigned flags) {
  leading_comments(n, false);
  bool wrap = prec_of(n) < min;
  if ((flags & FORBID_IN) && n->kind == NodeKind::BinaryExpr &&
      static_cast<const BinaryExpr*>(n)->op == BinaryOp::In) {
    wrap = true;
  }
  if (wrap) {
    punct("(");
    flags = NONE;
  }
  mark(origin_of(n));
  switch (n->kind) {
    case NodeKind::Ident:
      word(n->as<Ident>()->name.view());
      break;
    case NodeKind::PrivateName:
      punct("#");
      text(n->as<PrivateName>()->name.view());
      break;
    case NodeKind::ThisExpr:
      word("this");
      break;
    case NodeKind::SuperExpr:
      word("super");
      break;
    case NodeKind::NullLit:
      word("null");
      break;
    case NodeKind::BoolLit:
      word(n->as<BoolLit>()->value ? "true" : "false");
      break;
    case NodeKind::NumLit:
      num_lit(*n->as<NumLit>());
      break;
    case NodeKind::BigIntLit:
      word(n->as<BigIntLit>()->raw);
      break;
    case NodeKind::StrLit:
      str_lit(*n->as<StrLit>());
      break;
    case NodeKind::RegexLit: {
      const auto* r = n->as<RegexLit>();
      punct("/");
      text(r->pattern.empty() ? std::string_view("(?:)") : r->pattern);
      text("/");
      text(r->flags);
      break;
    }
    case NodeKind::TemplateLit:
      template_lit(*n->as<TemplateLit>(), false);
      break;
    case NodeKind::TaggedTemplate:
      tagged_template(n);
      break;
    case NodeKind::ArrayExpr:
    case NodeKind::ArrayPattern:
      array_literal(n);
      break;
    case NodeKind::ObjectExpr:
    case NodeKind::ObjectPattern:
      object_literal(n);
      break;
    case NodeKind::SpreadElement:
      punct("...");
      expr(n->as<SpreadElement>()->argument, Prec::Assign);
      break;
    case NodeKind::RestElement:
    case NodeKind::AssignPattern:
      pattern(n);
      break;
    case NodeKind::FunctionExpr:
      function(*n->as<FunctionExpr>(), true);
      break;
    case NodeKind::ArrowFunction:
      arrow(*n->as<ArrowFunction>(), flags);
      break;
    case NodeKind::ClassExpr:
      class_(*n->as<ClassExpr>());
      break;
    case NodeKind::UnaryExpr:
      unary_expr(n, flags);
      break;
    case NodeKind::UpdateExpr:
      update_expr(n, flags);
      break;
    case NodeKind::AwaitExpr:
      word("await");
      space();
      expr(n->as<AwaitExpr>()->argument, Prec::Prefix, flags);
      break;
    case NodeKind::YieldExpr:
      yield_expr(n, flags);
      break;
    case NodeKind::BinaryExpr:
      binary_expr(n, flags);
      break;
    case NodeKind::AssignExpr:
      assign_expr(n, flags);
      break;
    case NodeKind::ConditionalExpr:
      conditional_expr(n, flags);
      break;
    case NodeKind::SequenceExpr:
      sequence_expr(n, flags);
      break;
    case NodeKind::CallExpr:
      call_expr(n);
      break;
    case NodeKind::NewExpr:
      new_expr(n);
      break;
    case NodeKind::MemberExpr:
      member_expr(n);
      break;
    case NodeKind::ChainExpr:
      expr(n->as<ChainExpr>()->expr, Prec::Call);
      break;
    case NodeKind::ParenExpr:
      punct("(");
      expr(n->as<ParenExpr>()->expr, Prec::Lowest);
      punct(")");
      break;
    case NodeKind::MetaProperty:
      meta_property(n);
      break;
    case NodeKind::ImportExpr:
      import_call(n);
      break;
    case NodeKind::TsAsExpr:
    case NodeKind::TsSatisfiesExpr:
      as_or_satisfies_expr(n, flags);
      break;
    case NodeKind::TsConstAssertion: {
      const Node* e = n->as<TsConstAssertion>()->expr;
      expr(e, Prec::Relational, flags);
      space();
      const Pos after_as = keyword("as", e->span.end, ")");
      space();
      keyword("const", after_as);
      break;
    }
    case NodeKind::TsTypeAssertion: {
      const auto* t = n->as<TsTypeAssertion>();
      punct("<");
      type(t->type);
      punct(">");
      expr(t->expr, Prec::Prefix);
      break;
    }
    case NodeKind::TsNonNullExpr:
      expr_lhs(n->as<TsNonNullExpr>()->expr, Prec::Call);
      punct("!");
      break;
    case NodeKind::TsInstantiation: {
      const auto* t = n->as<TsInstantiation>();
      expr_lhs(t->expr, Prec::Call);
      type_args(t->type_args);
      break;
    }
    case NodeKind::JSXElement:
    case NodeKind::JSXFragment:
      jsx(n);
      break;
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
          BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause,
          WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator,
          FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
          ExportDefaultExpr, ExportAllDecl, TemplateElement, Property, Param, ClassBody, Decorator,
          MethodDef, PropertyDef, StaticBlock, JSXOpeningElement, JSXClosingElement, JSXAttribute,
          JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer,
          JSXEmptyExpr, JSXSpreadChild, TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl,
          TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
          TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
          TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
          TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
          TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
          TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
          TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
          TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
          TsIndexSignature, TsExprWithTypeArgs, Invalid)
      fail("cannot print " + std::string(node_kind_name(n->kind)) + " as an expression");
  }
  if (wrap) punct(")");
  trailing_comments(n);
}

// A prefix operator: `-a`, `!a`, `typeof a`, `void a`, `delete a`.
void Printer::unary_expr(const Node* n, unsigned flags) {
  const auto* u = n->as<UnaryExpr>();
  const std::string_view op = unary_op_text(u->op);
  if (u->op == UnaryOp::Typeof || u->op == UnaryOp::Void || u->op == UnaryOp::Delete) {
    word(op);
    space();
  } else {
    punct(op);
  }
  expr(u->argument, Prec::Prefix, flags);
}

// `++a`, `a++`, `--a` and `a--`.
void Printer::update_expr(const Node* n, unsigned flags) {
  const auto* u = n->as<UpdateExpr>();
  const std::string_view op = u->op == UpdateOp::Increment ? "++" : "--";
  if (u->prefix) {
    punct(op);
    expr(u->argument, Prec::Prefix, flags);
  } else {
    expr(u->argument, Prec::Postfix, flags);
    punct(op);
  }
}

// `yield`, `yield a` and `yield* a`.
void Printer::yield_expr(const Node* n, unsigned flags) {
  const auto* y = n->as<YieldExpr>();
  word("yield");
  if (y->delegate) punct("*");
  if (y->argument != nullptr) {
    space();
    if (has_line_comment_at(y->argument->span.start)) {
      punct("(");
      expr(y->argument, Prec::Lowest);
      punct(")");
    } else {
      expr(y->argument, Prec::Assign, flags);
    }
  }
}

// An assignment, compound ones included.
void Printer::assign_expr(const Node* n, unsigned flags) {
  const auto* a = n->as<AssignExpr>();
  need(a->left, "target", a);
  if (a->left == nullptr) return;
  if (a->left->kind == NodeKind::ObjectPattern || a->left->kind == NodeKind::ArrayPattern ||
      a->left->kind == NodeKind::Ident) {
    pattern(a->left);
  } else {
    expr(a->left, Prec::Postfix, flags);
  }
  space();
  punct(assign_op_text(a->op));
  space();
  expr(a->right, Prec::Assign, flags);
}

// `test ? a : b`.
void Printer::conditional_expr(const Node* n, unsigned flags) {
  const auto* c = n->as<ConditionalExpr>();
  expr(c->test, Prec::Nullish, flags);
  space();
  punct("?");
  space();
  expr(c->consequent, Prec::Assign);
  space();
  punct(":");
  space();
  expr(c->alternate, Prec::Assign, flags);
}

// `a, b, c`.
void Printer::sequence_expr(const Node* n, unsigned flags) {
  bool first = true;
  for (const Node* e : n->as<SequenceExpr>()->exprs) {
    if (!first) {
      punct(",");
      space();
    }
    first = false;
    expr(e, Prec::Assign, flags);
  }
}

// A call, optional ones included.
void Printer::call_expr(const Node* n) {
  const auto* c = n->as<CallExpr>();
  need(c->callee, "callee", c);
  if (c->callee == nullptr) return;
  expr_lhs(c->callee, Prec::Call);
  if (c->optional) punct("?.");
  type_args(c->type_args);
  arguments(c->arguments, c->span);
}

// A tagged template.
void Printer::tagged_template(const Node* n) {
  const auto* t = n->as<TaggedTemplate>();
  expr_lhs(t->tag, Prec::Member);
  type_args(t->type_args);
  need(t->quasi, "template", t);
  if (t->quasi != nullptr) {
    mark(t->quasi->span.start);
    template_lit(*t->quasi->as<TemplateLit>(), true);
  }
}

// `new.target` and `import.meta`.
void Printer::meta_property(const Node* n) {
  const auto* m = n->as<MetaProperty>();
  need(m->meta, "meta", m);
  need(m->property, "property", m);
  if (m->meta == nullptr || m->property == nullptr) return;
  mark(m->meta->span.start);
  word(m->meta->as<Ident>()->name.view());
  punct(".");
  mark(m->property->span.start);
  word(m->property->as<Ident>()->name.view());
}

// `a as T` and `a satisfies T`.
void Printer::as_or_satisfies_expr(const Node* n, unsigned flags) {
  const bool as = n->kind == NodeKind::TsAsExpr;
  const Node* e = as ? n->as<TsAsExpr>()->expr : n->as<TsSatisfiesExpr>()->expr;
  const Node* t = as ? n->as<TsAsExpr>()->type : n->as<TsSatisfiesExpr>()->type;
  expr(e, Prec::Relational, flags);
  space();
  keyword(as ? "as" : "satisfies", e->span.end, ")");
  space();
  type(t);
}

// Array literals and array patterns, on one line.
void Printer::array_literal(const Node* n) {
  const NodeList& elems = n->kind == NodeKind::ArrayExpr ? n->as<ArrayExpr>()->elements
                                                         : n->as<ArrayPattern>()->elements;
  // Arrays print on one line and objects with properties on several, whatever the input
  // layout: the layout then depends on the tree alone, so reprinting is stable.
  punct("[");
  for (std::uint32_t i = 0; i < elems.size(); ++i) {
    const Node* e = elems[i];
    if (e != nullptr) {
      if (n->kind == NodeKind::ArrayPattern) {
        pattern(e);
      } else {
        expr(e, Prec::Assign);
      }
    }
    if (i + 1 < elems.size() || e == nullptr) punct(",");
    if (i + 1 < elems.size()) space();
  }
  if (n->span.has_position()) comments_in(n->span.start, n->span.end - 1, false);
  punct("]");
}

// Object literals (one property a line) and object patterns.
void Printer::object_literal(const Node* n) {
  const NodeList& props = n->kind == NodeKind::ObjectExpr ? n->as<ObjectExpr>()->properties
                                                          : n->as<ObjectPattern>()->properties;
  const bool multi =
      n->kind == NodeKind::ObjectExpr && !inline_objects_ && indent_ < MAX_INDENT_LEVELS;
  punct("{");
  if (props.empty()) {
    if (n->span.has_position()) comments_in(n->span.start, n->span.end - 1, false);
    punct("}");
    return;
  }
  // An object printed on one line keeps the objects inside it on that line.
  const bool saved_inline = inline_objects_;
  if (n->kind == NodeKind::ObjectExpr && !multi) inline_objects_ = true;
  if (multi) {
    indent();
  } else {
    space();
  }
  Pos prev = n->span.start;
  for (std::uint32_t i = 0; i < props.size(); ++i) {
    const Node* e = props[i];
    if (multi) {
      if (prev != NO_POSITION && e->span.start != NO_POSITION)
        comments_in(prev, e->span.start, true);
      if (!line_start_ && !space_after_comment_) newline();
      if (!line_start_ && !pending_newline_) newline();
    }
    if (n->kind == NodeKind::ObjectPattern) {
      if (e->kind == NodeKind::Property) {
        property(*e->as<Property>(), true);
      } else {
        pattern(e);
      }
    } else if (e->kind == NodeKind::Property) {
      property(*e->as<Property>(), false);
    } else {
      expr(e, Prec::Assign);
    }
    if (i + 1 < props.size()) {
      punct(",");
      if (!multi) space();
    }
    if (multi && i + 1 < props.size()) same_line_comments(e->span.end, props[i + 1]->span.start);
    if (e->span.end != NO_POSITION) prev = e->span.end;
  }
  if (n->span.has_position()) comments_in(n->span.start, n->span.end - 1, multi);
  if (multi) {
    dedent();
    newline();
  } else {
    space();
  }
  punct("}");
  inline_objects_ = saved_inline;
}

// A binary operation.
void Printer::binary_expr(const Node* n, unsigned flags) {
  const auto* b = n->as<BinaryExpr>();
  need(b->left, "left operand", b);
  need(b->right, "right operand", b);
  if (b->left == nullptr || b->right == nullptr) return;
  const Prec p = prec_of(n);
  Prec lmin = p, rmin = next(p);
  if (b->op == BinaryOp::Exp) {
    lmin = Prec::Postfix;  // `-a ** b` is not allowed
    rmin = Prec::Exponent;
  }
  if (b->op == BinaryOp::Nullish) {
    // `??` does not mix with `||` and `&&` without parentheses.
    if (is_logical(b->left)) lmin = Prec::BitOr;
    if (is_logical(b->right)) rmin = Prec::BitOr;
  }
  if ((b->op == BinaryOp::Gt || b->op == BinaryOp::GtEq || b->op == BinaryOp::Shr ||
       b->op == BinaryOp::UShr) &&
      b->left->kind == NodeKind::BinaryExpr && b->left->as<BinaryExpr>()->op == BinaryOp::Lt) {
    // TypeScript reads `a < b > c` as type arguments when a line break (after a comment)
    // or a parenthesis follows the `>`: `(a < b) > c` cannot be read so.
    lmin = next(p);
  }
  if (b->left->kind == NodeKind::PrivateName) {
    expr(b->left, Prec::Primary);
  } else {
    expr(b->left, lmin, flags);
  }
  space();
  const std::string_view op = binary_op_text(b->op);
  if (b->op == BinaryOp::In || b->op == BinaryOp::InstanceOf) {
    keyword(op, b->left->span.end, ")");
  } else {
    punct(op);
  }
  space();
  expr(b->right, rmin, flags);
}

// `a.b`, `a?.b`, `a[b]` and `a?.[b]`.
void Printer::member_expr(const Node* n) {
  const auto* m = n->as<MemberExpr>();
  need(m->object, "object", m);
  need(m->property, "property", m);
  if (m->object == nullptr || m->property == nullptr) return;
  const Node* obj = m->object;
  bool paren_number = false;
  if (!m->computed && obj->kind == NodeKind::NumLit) {
    // `1.toString()` would read the dot as a decimal point.
    const auto* lit = obj->as<NumLit>();
    const std::string t = lit->raw.empty() ? number_to_js(lit->value) : std::string(lit->raw);
    paren_number = t.find_first_of(".eExXoObBn") == std::string::npos;
  }
  if (paren_number) {
    punct("(");
    expr(obj, Prec::Lowest);
    punct(")");
  } else {
    expr_lhs(obj, Prec::Call);
  }
  if (m->optional) {
    punct("?.");
  } else if (!m->computed) {
    punct(".");
  }
  if (m->computed) {
    punct("[");
    expr(m->property, Prec::Lowest);
    punct("]");
  } else {
    mark(m->property->span.start);
    if (m->property->kind == NodeKind::PrivateName) {
      punct("#");
      text(m->property->as<PrivateName>()->name.view());
    } else {
      word(m->property->as<Ident>()->name.view());
    }
  }
}

// `new C(args)`.
void Printer::new_expr(const Node* n) {
  const auto* e = n->as<NewExpr>();
  word("new");
  space();
  need(e->callee, "callee", e);
  if (e->callee == nullptr) return;
  if (has_call_in_chain(e->callee)) {
    expr(e->callee, Prec::Primary);
  } else {
    expr(e->callee, Prec::Member);
  }
  type_args(e->type_args);
  if (e->has_arguments || !e->arguments.empty()) arguments(e->arguments, e->span);
}

// `import(source, options)` and its phases.
void Printer::import_call(const Node* n) {
  const auto* i = n->as<ImportExpr>();
  word("import");
  if (i->phase == ImportPhase::Source) {
    punct(".");
    word("source");
  } else if (i->phase == ImportPhase::Defer) {
    punct(".");
    word("defer");
  }
  punct("(");
  expr(i->source, Prec::Assign);
  if (i->options != nullptr) {
    punct(",");
    space();
    expr(i->options, Prec::Assign);
  }
  punct(")");
}

void Printer::num_lit(const NumLit& n) {
  if (!n.raw.empty()) {
    word(n.raw);
  } else {
    word(number_to_js(n.value));
  }
}

void Printer::str_lit(const StrLit& s) {
  if (!s.raw.empty()) {
    text_token(s.raw);
  } else {
    text_token(quote_js_string(s.value));
  }
}

void Printer::text_token(std::string_view s) {
  // A literal token that may contain line continuations (raw strings): no space is needed
  // before it except after an identifier character, which cannot be its first character.
  push(s.substr(0, 1));
  text(s.substr(1));
}

void Printer::arguments(const NodeList& args, Span owner) {
  punct("(");
  bool first = true;
  for (const Node* a : args) {
    if (!first) {
      punct(",");
      space();
    }
    first = false;
    expr(a, Prec::Assign);
  }
  if (owner.has_position()) comments_in(owner.start, owner.end - 1, false);
  punct(")");
}

void Printer::template_lit(const TemplateLit& t, bool tagged) {
  punct("`");
  for (std::uint32_t i = 0; i < t.quasis.size(); ++i) {
    const auto* q = t.quasis[i]->as<TemplateElement>();
    std::string_view raw = q->raw;
    std::string made;
    if (raw.empty() && !q->cooked.empty()) {
      // A created template part: escape what would end or interpolate the template.
      for (std::size_t k = 0; k < q->cooked.size(); ++k) {
        const char c = q->cooked[k];
        if (c == '`' || c == '\\' ||
            (c == '$' && k + 1 < q->cooked.size() && q->cooked[k + 1] == '{')) {
          made.push_back('\\');
        }
        made.push_back(c);
      }
      raw = made;
    }
    if (!tagged && options_.template_newlines_as_line_breaks &&
        raw.find("\\n") != std::string_view::npos) {
      // `\n` escapes become real line breaks (same value; the text reads as it will print).
      std::string converted;
      converted.reserve(raw.size());
      for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k] == '\\' && k + 1 < raw.size()) {
          if (raw[k + 1] == 'n') {
            converted.push_back('\n');
          } else {
            converted.push_back(raw[k]);
            converted.push_back(raw[k + 1]);
          }
          ++k;
          continue;
        }
        converted.push_back(raw[k]);
      }
      text(converted);
    } else {
      text(raw);
    }
    if (i < t.exprs.size()) {
      text("${");
      expr(t.exprs[i], Prec::Lowest);
      text("}");
    }
  }
  text("`");
}

void Printer::object_key(const Node* key, bool computed) {
  if (key == nullptr) {
    fail("cannot print a property without a key");
    return;
  }
  if (computed) {
    punct("[");
    expr(key, Prec::Assign);
    punct("]");
    return;
  }
  leading_comments(key, false);
  mark(key->span.start);
  switch (key->kind) {
    case NodeKind::Ident:
      word(key->as<Ident>()->name.view());
      break;
    case NodeKind::PrivateName:
      punct("#");
      text(key->as<PrivateName>()->name.view());
      break;
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
          BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause,
          WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator,
          FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
          ExportDefaultExpr, ExportAllDecl, ThisExpr, SuperExpr, NullLit, BoolLit, NumLit,
          BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement, TaggedTemplate, ArrayExpr,
          ObjectExpr, Property, SpreadElement, FunctionExpr, ArrowFunction, ClassExpr, UnaryExpr,
          UpdateExpr, BinaryExpr, AssignExpr, ConditionalExpr, CallExpr, NewExpr, MemberExpr,
          ChainExpr, SequenceExpr, ParenExpr, YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param,
          ClassBody, Decorator, MethodDef, PropertyDef, StaticBlock, ArrayPattern, ObjectPattern,
          AssignPattern, RestElement, JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment,
          JSXAttribute, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText,
          JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr,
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
      expr(key, Prec::Primary);
  }
  trailing_comments(key);
}

void Printer::property(const Property& p, bool in_pattern) {
  leading_comments(&p, true);
  mark(p.span.start);
  if (p.prop_kind == PropKind::Get || p.prop_kind == PropKind::Set ||
      p.prop_kind == PropKind::Method) {
    need(p.value, "function", &p);
    if (p.value == nullptr) return;
    const auto* f = p.value->as<FunctionExpr>();
    HeadWords head = head_words(p.span.start);
    method_head(f->is_async, f->is_generator, p.prop_kind == PropKind::Get,
                p.prop_kind == PropKind::Set, head);
    object_key(p.key, p.computed);
    mark(f->span.start);
    function_rest(*f);
    return;
  }
  need(p.value, "value", &p);
  if (p.value == nullptr) return;
  if (p.shorthand && !p.computed && p.key != nullptr && p.key->kind == NodeKind::Ident) {
    // Shorthand only while the value still is the same name (a pass may have replaced it).
    const Atom name = p.key->as<Ident>()->name;
    const Node* v = p.value;
    const Node* target = v->kind == NodeKind::AssignPattern ? v->as<AssignPattern>()->left : v;
    if (target != nullptr && target->kind == NodeKind::Ident && target->as<Ident>()->name == name) {
      if (in_pattern || v->kind == NodeKind::AssignPattern) {
        pattern(v);
      } else {
        expr(v, Prec::Assign);
      }
      return;
    }
  }
  object_key(p.key, p.computed);
  punct(":");
  space();
  if (in_pattern) {
    pattern(p.value);
  } else {
    expr(p.value, Prec::Assign);
  }
}

void Printer::pattern(const Node* n) {
  if (n == nullptr) {
    fail("cannot print a missing pattern");
    return;
  }
  switch (n->kind) {
    case NodeKind::Ident: {
      leading_comments(n, false);
      mark(n->span.start);
      const auto* id = n->as<Ident>();
      word(id->name.view());
      if (id->optional) punct("?");
      trailing_comments(n);
      return;
    }
    case NodeKind::AssignPattern: {
      const auto* a = n->as<AssignPattern>();
      leading_comments(n, false);
      mark(n->span.start);
      pattern(a->left);
      space();
      punct("=");
      space();
      expr(a->right, Prec::Assign);
      trailing_comments(n);
      return;
    }
    case NodeKind::RestElement:
      leading_comments(n, false);
      mark(n->span.start);
      punct("...");
      pattern(n->as<RestElement>()->argument);
      trailing_comments(n);
      return;
    case NodeKind::ObjectPattern:
    case NodeKind::ArrayPattern:
      expr(n, Prec::Primary);
      return;
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
          BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause,
          WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator,
          FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
          ExportDefaultExpr, ExportAllDecl, PrivateName, ThisExpr, SuperExpr, NullLit, BoolLit,
          NumLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement, TaggedTemplate,
          ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr, ArrowFunction, ClassExpr,
          UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr, ConditionalExpr, CallExpr, NewExpr,
          MemberExpr, ChainExpr, SequenceExpr, ParenExpr, YieldExpr, AwaitExpr, MetaProperty,
          ImportExpr, Param, ClassBody, Decorator, MethodDef, PropertyDef, StaticBlock, JSXElement,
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
          TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature,
          TsMethodSignature, TsCallSignature, TsConstructSignature, TsIndexSignature,
          TsExprWithTypeArgs, Invalid)
      // Member expressions and other assignment targets.
      expr(n, Prec::Postfix);
  }
}

void Printer::params(const NodeList& list, Span owner) {
  (void)owner;
  punct("(");
  bool first = true;
  for (const Node* p : list) {
    if (!first) {
      punct(",");
      space();
    }
    first = false;
    param(p);
  }
  punct(")");
}

void Printer::param(const Node* n) {
  if (n->kind != NodeKind::Param) {
    pattern(n);
    return;
  }
  const auto* p = n->as<Param>();
  leading_comments(p, false);
  mark(p->span.start);
  decorators(p->decorators, true);
  HeadWords head = head_words(after_decorators(p->decorators, p->span.start));
  modifiers(p->modifiers, head);
  need(p->pattern, "pattern", p);
  if (p->pattern == nullptr) return;
  const Node* pat = p->pattern;
  if (pat->kind == NodeKind::AssignPattern && (p->type_ann != nullptr || p->optional)) {
    const auto* a = pat->as<AssignPattern>();
    pattern(a->left);
    if (p->optional) punct("?");
    type_ann(p->type_ann);
    space();
    punct("=");
    space();
    expr(a->right, Prec::Assign);
  } else {
    pattern(pat);
    if (p->optional) punct("?");
    type_ann(p->type_ann);
  }
  trailing_comments(p);
}

void Printer::arrow(const ArrowFunction& a, unsigned flags) {
  if (a.is_async) {
    word("async");
    space();
  }
  type_params(a.type_params, true);
  params(a.params, Span{a.span.start, a.return_type != nullptr ? a.return_type->span.start
                                      : a.body != nullptr      ? a.body->span.start
                                                               : NO_POSITION});
  if (a.return_type != nullptr) {
    punct(":");
    space();
    type(a.return_type);
  }
  space();
  punct("=>");
  space();
  need(a.body, "body", &a);
  if (a.body == nullptr) return;
  if (a.body->kind == NodeKind::BlockStmt) {
    const auto* b = a.body->as<BlockStmt>();
    leading_comments(b, false);
    block_body(b->body, b->span, true);
  } else {
    expr_statement_value(a.body, flags, StatementStart::ArrowBody);
  }
}

}  // namespace detail
}  // namespace varlo::js
