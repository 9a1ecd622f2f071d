// The syntax tree of JavaScript, JSX and TypeScript programs.
//
// Every node starts with its kind and its span (start and end position in the source registry;
// 0..0 for nodes made by a pass, such as macro results). Nodes live in an Arena and are plain
// structs. The kinds and their child fields are defined in nodes.def: child fields are `Node*`
// (nullptr when an optional part is absent) or `NodeList`, listed in source order, which is the
// order in which `walk_children` (visitor.h) visits them. Each struct adds the kind's other data.
//
// Identifiers (`Ident`) carry an interned name and a syntax context slot that scope resolution
// fills; the parser leaves it 0. Literals keep their raw source text; literals made by a pass
// have an empty raw text and the printer derives the text from the value.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>

#include "varlo/js/arena.h"
#include "varlo/js/atom.h"
#include "varlo/js/source_registry.h"

namespace varlo::js {

// Every kind, in the order of nodes.def.
enum class NodeKind : std::uint8_t {
#define NODE(Kind, Trait, Children) Kind,
#define NODE_OF(Kind, Shape, Trait) Kind,
#include "varlo/js/nodes.def"
};

inline constexpr int NODE_KIND_COUNT = 0
#define NODE(Kind, Trait, Children) +1
#define NODE_OF(Kind, Shape, Trait) +1
#include "varlo/js/nodes.def"
    ;

// `VARLO_JS_CASES(A, B, C)` is `case NodeKind::A: case NodeKind::B: case NodeKind::C:`. Switches
// over node kinds have no `default`: they name the kinds they leave to a common branch with it,
// so that a new kind does not build until each switch has decided about it.
#define VARLO_JS_CASES(...) __VA_OPT__(VARLO_JS_CASES_EXPAND(VARLO_JS_CASES_ONE(__VA_ARGS__)))
#define VARLO_JS_CASES_ONE(kind, ...) \
  case ::varlo::js::NodeKind::kind:   \
    __VA_OPT__(VARLO_JS_CASES_AGAIN VARLO_JS_CASES_PARENS(__VA_ARGS__))
#define VARLO_JS_CASES_PARENS ()
#define VARLO_JS_CASES_AGAIN() VARLO_JS_CASES_ONE
// Enough rescans for 4^4 = 256 kinds.
#define VARLO_JS_CASES_EXPAND(...) \
  VARLO_JS_CASES_EXPAND4(          \
      VARLO_JS_CASES_EXPAND4(VARLO_JS_CASES_EXPAND4(VARLO_JS_CASES_EXPAND4(__VA_ARGS__))))
#define VARLO_JS_CASES_EXPAND4(...) \
  VARLO_JS_CASES_EXPAND3(           \
      VARLO_JS_CASES_EXPAND3(VARLO_JS_CASES_EXPAND3(VARLO_JS_CASES_EXPAND3(__VA_ARGS__))))
#define VARLO_JS_CASES_EXPAND3(...) \
  VARLO_JS_CASES_EXPAND2(           \
      VARLO_JS_CASES_EXPAND2(VARLO_JS_CASES_EXPAND2(VARLO_JS_CASES_EXPAND2(__VA_ARGS__))))
#define VARLO_JS_CASES_EXPAND2(...) \
  VARLO_JS_CASES_EXPAND1(           \
      VARLO_JS_CASES_EXPAND1(VARLO_JS_CASES_EXPAND1(VARLO_JS_CASES_EXPAND1(__VA_ARGS__))))
#define VARLO_JS_CASES_EXPAND1(...) __VA_ARGS__

// Name of a kind, for diagnostics and test output.
std::string_view node_kind_name(NodeKind kind);

struct Node {
  NodeKind kind;
  Span span;

  Node(NodeKind k, Span s) : kind(k), span(s) {}

  template <class T>
  T* as() {
    assert(kind == T::KIND || T::matches(kind));
    return static_cast<T*>(this);
  }
  template <class T>
  const T* as() const {
    assert(kind == T::KIND || T::matches(kind));
    return static_cast<const T*>(this);
  }
  template <class T>
  T* dyn() {
    return (kind == T::KIND || T::matches(kind)) ? static_cast<T*>(this) : nullptr;
  }
  template <class T>
  bool is() const {
    return kind == T::KIND || T::matches(kind);
  }
};

// A list of child nodes in the arena. Elements are never nullptr except the holes of array
// literals and array patterns (`[a, , b]`). Mutating operations allocate from the arena.
class NodeList {
 public:
  NodeList() = default;
  NodeList(Node** data, std::uint32_t size) : data_(data), size_(size), cap_(size) {}

  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Node*& operator[](std::uint32_t i) { return data_[i]; }
  Node* operator[](std::uint32_t i) const { return data_[i]; }
  Node** begin() { return data_; }
  Node** end() { return data_ + size_; }
  Node* const* begin() const { return data_; }
  Node* const* end() const { return data_ + size_; }
  Node* front() const { return data_[0]; }
  Node* back() const { return data_[size_ - 1]; }

  void push_back(Arena& arena, Node* node) { insert(arena, size_, node); }
  void insert(Arena& arena, std::uint32_t at, Node* node) {
    if (size_ == cap_) {
      std::uint32_t cap = cap_ < 4 ? 4 : cap_ * 2;
      Node** fresh = arena.make_array<Node*>(cap);
      for (std::uint32_t i = 0; i < size_; ++i) fresh[i] = data_[i];
      data_ = fresh;
      cap_ = cap;
    }
    for (std::uint32_t i = size_; i > at; --i) data_[i] = data_[i - 1];
    data_[at] = node;
    ++size_;
  }
  void erase(std::uint32_t at) {
    for (std::uint32_t i = at; i + 1 < size_; ++i) data_[i] = data_[i + 1];
    --size_;
  }
  // Removes every nullptr element (for lists that have no holes).
  void compact() {
    std::uint32_t w = 0;
    for (std::uint32_t r = 0; r < size_; ++r)
      if (data_[r]) data_[w++] = data_[r];
    size_ = w;
  }

 private:
  Node** data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t cap_ = 0;
};

// The child slots of each kind, the base of its struct (`struct IfStmt : detail::IfStmtChildren`).
namespace detail {
#define VARLO_JS_CHILDREN_STRUCT(Name, Slots)          \
  struct Name##Children : Node {                       \
    Name##Children(NodeKind k, Span s) : Node(k, s) {} \
    Slots                                              \
  };
#define NODE(Kind, Trait, Slots) VARLO_JS_CHILDREN_STRUCT(Kind, Slots)
#define SHAPE(Shape, Slots) VARLO_JS_CHILDREN_STRUCT(Shape, Slots)
#define ONE(field) Node* field = nullptr;
#define LIST(field) NodeList field;
#define HOLEY_LIST(field) NodeList field;
#include "varlo/js/nodes.def"
#undef VARLO_JS_CHILDREN_STRUCT
}  // namespace detail

#define VARLO_JS_NODE(Name)                        \
  static constexpr NodeKind KIND = NodeKind::Name; \
  static constexpr bool matches(NodeKind) {        \
    return false;                                  \
  }                                                \
  explicit Name(Span s = {}) : detail::Name##Children(NodeKind::Name, s) {}

// ---------------------------------------------------------------------------------------------
// Modifiers of class members, parameters (TypeScript parameter properties) and declarations.
enum Modifier : std::uint16_t {
  MOD_STATIC = 1 << 0,
  MOD_ABSTRACT = 1 << 1,
  MOD_OVERRIDE = 1 << 2,
  MOD_READONLY = 1 << 3,
  MOD_DECLARE = 1 << 4,
  MOD_ACCESSOR = 1 << 5,  // `accessor x` auto-accessor field
  MOD_PUBLIC = 1 << 6,
  MOD_PRIVATE = 1 << 7,
  MOD_PROTECTED = 1 << 8,
  MOD_OPTIONAL = 1 << 9,   // `x?`
  MOD_DEFINITE = 1 << 10,  // `x!`
  MOD_ASYNC = 1 << 11,     // only in diagnostics of misplaced modifiers
  MOD_EXPORT = 1 << 12,
  MOD_CONST = 1 << 13,  // `const` type parameter
  MOD_IN = 1 << 14,     // `in` variance annotation
  MOD_OUT = 1 << 15,    // `out` variance annotation
};

// ---------------------------------------------------------------------------------------------
// Program and statements

struct Program : detail::ProgramChildren {
  VARLO_JS_NODE(Program)
  // True when the text holds an import or export declaration.
  bool is_module = false;
  // Text after `#!` up to the end of the first line, without the terminator; empty when absent.
  std::string_view shebang;
  bool has_shebang = false;
};

struct ExprStmt : detail::ExprStmtChildren {
  VARLO_JS_NODE(ExprStmt)
  // A directive of a directive prologue (`"use strict";`): expr is the StrLit.
  bool is_directive = false;
};

struct BlockStmt : detail::BlockStmtChildren {
  VARLO_JS_NODE(BlockStmt)
};

struct EmptyStmt : detail::EmptyStmtChildren {
  VARLO_JS_NODE(EmptyStmt)
};

struct DebuggerStmt : detail::DebuggerStmtChildren {
  VARLO_JS_NODE(DebuggerStmt)
};

struct WithStmt : detail::WithStmtChildren {
  VARLO_JS_NODE(WithStmt)
};

struct ReturnStmt : detail::ReturnStmtChildren {
  VARLO_JS_NODE(ReturnStmt)
};

struct LabeledStmt : detail::LabeledStmtChildren {
  VARLO_JS_NODE(LabeledStmt)
};

struct BreakStmt : detail::BreakStmtChildren {
  VARLO_JS_NODE(BreakStmt)
};

struct ContinueStmt : detail::ContinueStmtChildren {
  VARLO_JS_NODE(ContinueStmt)
};

struct IfStmt : detail::IfStmtChildren {
  VARLO_JS_NODE(IfStmt)
};

struct SwitchStmt : detail::SwitchStmtChildren {
  VARLO_JS_NODE(SwitchStmt)
};

struct SwitchCase : detail::SwitchCaseChildren {
  VARLO_JS_NODE(SwitchCase)
};

struct ThrowStmt : detail::ThrowStmtChildren {
  VARLO_JS_NODE(ThrowStmt)
};

struct TryStmt : detail::TryStmtChildren {
  VARLO_JS_NODE(TryStmt)
};

struct CatchClause : detail::CatchClauseChildren {
  VARLO_JS_NODE(CatchClause)
};

struct WhileStmt : detail::WhileStmtChildren {
  VARLO_JS_NODE(WhileStmt)
};

struct DoWhileStmt : detail::DoWhileStmtChildren {
  VARLO_JS_NODE(DoWhileStmt)
};

struct ForStmt : detail::ForStmtChildren {
  VARLO_JS_NODE(ForStmt)
};

struct ForInStmt : detail::ForInStmtChildren {
  VARLO_JS_NODE(ForInStmt)
};

struct ForOfStmt : detail::ForOfStmtChildren {
  VARLO_JS_NODE(ForOfStmt)
  bool is_await = false;
};

enum class VarKind : std::uint8_t { Var, Let, Const, Using, AwaitUsing };

struct VarDecl : detail::VarDeclChildren {
  VARLO_JS_NODE(VarDecl)
  VarKind var_kind = VarKind::Var;
  bool declare = false;
};

struct VarDeclarator : detail::VarDeclaratorChildren {
  VARLO_JS_NODE(VarDeclarator)
  bool definite = false;  // `let x!: T`
};

// Shared by FunctionDecl and FunctionExpr, and the value of methods, getters and setters.
struct Function : detail::FunctionChildren {
  static constexpr NodeKind KIND = NodeKind::FunctionDecl;
  static constexpr bool matches(NodeKind k) {
    return k == NodeKind::FunctionDecl || k == NodeKind::FunctionExpr;
  }
  Function(NodeKind k, Span s) : detail::FunctionChildren(k, s) {}

  bool is_async = false;
  bool is_generator = false;
  bool declare = false;
};

struct FunctionDecl : Function {
  static constexpr NodeKind KIND = NodeKind::FunctionDecl;
  static constexpr bool matches(NodeKind) { return false; }
  explicit FunctionDecl(Span s = {}) : Function(NodeKind::FunctionDecl, s) {}
};

struct FunctionExpr : Function {
  static constexpr NodeKind KIND = NodeKind::FunctionExpr;
  static constexpr bool matches(NodeKind) { return false; }
  explicit FunctionExpr(Span s = {}) : Function(NodeKind::FunctionExpr, s) {}
};

// Shared by ClassDecl and ClassExpr.
struct Class : detail::ClassChildren {
  static constexpr NodeKind KIND = NodeKind::ClassDecl;
  static constexpr bool matches(NodeKind k) {
    return k == NodeKind::ClassDecl || k == NodeKind::ClassExpr;
  }
  Class(NodeKind k, Span s) : detail::ClassChildren(k, s) {}

  bool is_abstract = false;
  bool declare = false;
  // `@dec export class` (the decorators come before `export`), not `export @dec class`.
  bool decorators_before_export = false;
};

struct ClassDecl : Class {
  static constexpr NodeKind KIND = NodeKind::ClassDecl;
  static constexpr bool matches(NodeKind) { return false; }
  explicit ClassDecl(Span s = {}) : Class(NodeKind::ClassDecl, s) {}
};

struct ClassExpr : Class {
  static constexpr NodeKind KIND = NodeKind::ClassExpr;
  static constexpr bool matches(NodeKind) { return false; }
  explicit ClassExpr(Span s = {}) : Class(NodeKind::ClassExpr, s) {}
};

// ---------------------------------------------------------------------------------------------
// Modules

enum class ImportPhase : std::uint8_t { Evaluation, Source, Defer };

struct ImportDecl : detail::ImportDeclChildren {
  VARLO_JS_NODE(ImportDecl)
  bool attributes_assert = false;  // written with `assert` instead of `with`
  bool type_only = false;          // `import type`
};

struct ImportSpecifier : detail::ImportSpecifierChildren {
  VARLO_JS_NODE(ImportSpecifier)
  bool type_only = false;  // `import { type x }`
};

struct ImportDefaultSpecifier : detail::ImportDefaultSpecifierChildren {
  VARLO_JS_NODE(ImportDefaultSpecifier)
};

struct ImportNamespaceSpecifier : detail::ImportNamespaceSpecifierChildren {
  VARLO_JS_NODE(ImportNamespaceSpecifier)
};

struct ExportNamedDecl : detail::ExportNamedDeclChildren {
  VARLO_JS_NODE(ExportNamedDecl)
  bool attributes_assert = false;
  bool type_only = false;  // `export type { x }`
};

struct ExportSpecifier : detail::ExportSpecifierChildren {
  VARLO_JS_NODE(ExportSpecifier)
  bool type_only = false;
};

// `export default function/class/interface`
struct ExportDefaultDecl : detail::ExportDefaultDeclChildren {
  VARLO_JS_NODE(ExportDefaultDecl)
};

struct ExportDefaultExpr : detail::ExportDefaultExprChildren {
  VARLO_JS_NODE(ExportDefaultExpr)
};

// `export * from "m"` and `export * as ns from "m"`
struct ExportAllDecl : detail::ExportAllDeclChildren {
  VARLO_JS_NODE(ExportAllDecl)
  bool attributes_assert = false;
  bool type_only = false;
};

// ---------------------------------------------------------------------------------------------
// Expressions

struct Ident : detail::IdentChildren {
  VARLO_JS_NODE(Ident)
  Atom name;
  // Filled by scope resolution; a name plus its context identifies one binding.
  std::uint32_t ctxt = 0;
  // TypeScript `x?` in a binding position of an overload or declaration (parameters use Param).
  bool optional = false;
};

struct PrivateName : detail::PrivateNameChildren {
  VARLO_JS_NODE(PrivateName)
  Atom name;  // without the `#`
};

struct ThisExpr : detail::ThisExprChildren {
  VARLO_JS_NODE(ThisExpr)
};

struct SuperExpr : detail::SuperExprChildren {
  VARLO_JS_NODE(SuperExpr)
};

struct NullLit : detail::NullLitChildren {
  VARLO_JS_NODE(NullLit)
};

struct BoolLit : detail::BoolLitChildren {
  VARLO_JS_NODE(BoolLit)
  bool value = false;
};

struct NumLit : detail::NumLitChildren {
  VARLO_JS_NODE(NumLit)
  double value = 0;
  std::string_view raw;  // empty for created nodes
};

struct BigIntLit : detail::BigIntLitChildren {
  VARLO_JS_NODE(BigIntLit)
  std::string_view raw;  // including the trailing `n`
};

struct StrLit : detail::StrLitChildren {
  VARLO_JS_NODE(StrLit)
  // The cooked value in UTF-8 (lone surrogates of escapes are kept as 3-byte sequences).
  std::string_view value;
  std::string_view raw;  // with quotes; empty for created nodes
};

struct RegexLit : detail::RegexLitChildren {
  VARLO_JS_NODE(RegexLit)
  std::string_view pattern;  // between the slashes, as written
  std::string_view flags;
};

struct TemplateElement : detail::TemplateElementChildren {
  VARLO_JS_NODE(TemplateElement)
  std::string_view raw;     // as written, without the delimiters
  std::string_view cooked;  // escapes interpreted; meaningful only when has_cooked
  bool has_cooked = true;   // false for an invalid escape in a tagged template
  bool tail = false;
};

struct TemplateLit : detail::TemplateLitChildren {
  VARLO_JS_NODE(TemplateLit)
};

struct TaggedTemplate : detail::TaggedTemplateChildren {
  VARLO_JS_NODE(TaggedTemplate)
};

struct ArrayExpr : detail::ArrayExprChildren {
  VARLO_JS_NODE(ArrayExpr)
};

struct ObjectExpr : detail::ObjectExprChildren {
  VARLO_JS_NODE(ObjectExpr)
};

enum class PropKind : std::uint8_t { Init, Get, Set, Method };

// A member of an object literal or an object pattern.
struct Property : detail::PropertyChildren {
  VARLO_JS_NODE(Property)
  PropKind prop_kind = PropKind::Init;
  bool computed = false;
  bool shorthand = false;
};

struct SpreadElement : detail::SpreadElementChildren {
  VARLO_JS_NODE(SpreadElement)
};

struct ArrowFunction : detail::ArrowFunctionChildren {
  VARLO_JS_NODE(ArrowFunction)
  bool is_async = false;
  bool is_expression = false;
};

enum class UnaryOp : std::uint8_t { Minus, Plus, Not, BitNot, Typeof, Void, Delete };
enum class UpdateOp : std::uint8_t { Increment, Decrement };
enum class BinaryOp : std::uint8_t {
  Eq,
  NotEq,
  StrictEq,
  StrictNotEq,
  Lt,
  LtEq,
  Gt,
  GtEq,
  Shl,
  Shr,
  UShr,
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Exp,
  BitOr,
  BitXor,
  BitAnd,
  In,
  InstanceOf,
  LogicalOr,
  LogicalAnd,
  Nullish,
};
enum class AssignOp : std::uint8_t {
  Assign,
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Exp,
  Shl,
  Shr,
  UShr,
  BitOr,
  BitXor,
  BitAnd,
  LogicalOr,
  LogicalAnd,
  Nullish,
};

std::string_view unary_op_text(UnaryOp op);
std::string_view binary_op_text(BinaryOp op);
std::string_view assign_op_text(AssignOp op);
// Binding power of a binary operator: `??` 1, `||` 2, `&&` 3, `|` 4, `^` 5, `&` 6, equality 7,
// relational 8, shift 9, additive 10, multiplicative 11, `**` 12.
int binary_op_precedence(BinaryOp op);

struct UnaryExpr : detail::UnaryExprChildren {
  VARLO_JS_NODE(UnaryExpr)
  UnaryOp op = UnaryOp::Minus;
};

struct UpdateExpr : detail::UpdateExprChildren {
  VARLO_JS_NODE(UpdateExpr)
  UpdateOp op = UpdateOp::Increment;
  bool prefix = false;
};

// Binary and logical operators.
struct BinaryExpr : detail::BinaryExprChildren {
  VARLO_JS_NODE(BinaryExpr)
  BinaryOp op = BinaryOp::Add;
};

struct AssignExpr : detail::AssignExprChildren {
  VARLO_JS_NODE(AssignExpr)
  AssignOp op = AssignOp::Assign;
};

struct ConditionalExpr : detail::ConditionalExprChildren {
  VARLO_JS_NODE(ConditionalExpr)
};

struct CallExpr : detail::CallExprChildren {
  VARLO_JS_NODE(CallExpr)
  bool optional = false;  // `f?.()` (inside a ChainExpr)
};

struct NewExpr : detail::NewExprChildren {
  VARLO_JS_NODE(NewExpr)
  bool has_arguments = false;  // false for `new X` without parentheses
};

struct MemberExpr : detail::MemberExprChildren {
  VARLO_JS_NODE(MemberExpr)
  bool computed = false;
  bool optional = false;  // `a?.b` (inside a ChainExpr)
};

// The extent of an optional chain: `a?.b.c` is ChainExpr(Member(Member(a, b, optional), c)).
struct ChainExpr : detail::ChainExprChildren {
  VARLO_JS_NODE(ChainExpr)
};

struct SequenceExpr : detail::SequenceExprChildren {
  VARLO_JS_NODE(SequenceExpr)
};

struct ParenExpr : detail::ParenExprChildren {
  VARLO_JS_NODE(ParenExpr)
};

struct YieldExpr : detail::YieldExprChildren {
  VARLO_JS_NODE(YieldExpr)
  bool delegate = false;
};

struct AwaitExpr : detail::AwaitExprChildren {
  VARLO_JS_NODE(AwaitExpr)
};

// `new.target` and `import.meta`.
struct MetaProperty : detail::MetaPropertyChildren {
  VARLO_JS_NODE(MetaProperty)
};

// Dynamic `import(source, options)`.
struct ImportExpr : detail::ImportExprChildren {
  VARLO_JS_NODE(ImportExpr)
  ImportPhase phase = ImportPhase::Evaluation;
};

// ---------------------------------------------------------------------------------------------
// Functions and classes

struct Param : detail::ParamChildren {
  VARLO_JS_NODE(Param)
  bool optional = false;  // `x?`
  // TypeScript parameter property modifiers (MOD_PUBLIC, MOD_READONLY, MOD_OVERRIDE, ...).
  std::uint16_t modifiers = 0;
};

struct Decorator : detail::DecoratorChildren {
  VARLO_JS_NODE(Decorator)
};

struct ClassBody : detail::ClassBodyChildren {
  VARLO_JS_NODE(ClassBody)
};

enum class MethodKind : std::uint8_t { Method, Get, Set, Constructor };

struct MethodDef : detail::MethodDefChildren {
  VARLO_JS_NODE(MethodDef)
  MethodKind method_kind = MethodKind::Method;
  bool computed = false;
  std::uint16_t modifiers = 0;
};

struct PropertyDef : detail::PropertyDefChildren {
  VARLO_JS_NODE(PropertyDef)
  bool computed = false;
  std::uint16_t modifiers = 0;  // MOD_ACCESSOR for `accessor x`
};

struct StaticBlock : detail::StaticBlockChildren {
  VARLO_JS_NODE(StaticBlock)
};

// ---------------------------------------------------------------------------------------------
// Patterns

struct ArrayPattern : detail::ArrayPatternChildren {
  VARLO_JS_NODE(ArrayPattern)
};

struct ObjectPattern : detail::ObjectPatternChildren {
  VARLO_JS_NODE(ObjectPattern)
};

struct AssignPattern : detail::AssignPatternChildren {
  VARLO_JS_NODE(AssignPattern)
};

struct RestElement : detail::RestElementChildren {
  VARLO_JS_NODE(RestElement)
};

// ---------------------------------------------------------------------------------------------
// JSX. Tag and attribute names are Ident nodes (with a syntax context, so that `<Foo />` can be
// resolved; a lower-case tag name is not a reference).

struct JSXElement : detail::JSXElementChildren {
  VARLO_JS_NODE(JSXElement)
};

struct JSXOpeningElement : detail::JSXOpeningElementChildren {
  VARLO_JS_NODE(JSXOpeningElement)
  bool self_closing = false;
};

struct JSXClosingElement : detail::JSXClosingElementChildren {
  VARLO_JS_NODE(JSXClosingElement)
};

struct JSXFragment : detail::JSXFragmentChildren {
  VARLO_JS_NODE(JSXFragment)
  Span opening;  // `<>`
  Span closing;  // `</>`
};

struct JSXAttribute : detail::JSXAttributeChildren {
  VARLO_JS_NODE(JSXAttribute)
};

struct JSXSpreadAttribute : detail::JSXSpreadAttributeChildren {
  VARLO_JS_NODE(JSXSpreadAttribute)
};

struct JSXMemberExpr : detail::JSXMemberExprChildren {
  VARLO_JS_NODE(JSXMemberExpr)
};

struct JSXNamespacedName : detail::JSXNamespacedNameChildren {
  VARLO_JS_NODE(JSXNamespacedName)
};

struct JSXText : detail::JSXTextChildren {
  VARLO_JS_NODE(JSXText)
  std::string_view value;  // entities decoded
  std::string_view raw;
};

struct JSXExprContainer : detail::JSXExprContainerChildren {
  VARLO_JS_NODE(JSXExprContainer)
};

struct JSXEmptyExpr : detail::JSXEmptyExprChildren {
  VARLO_JS_NODE(JSXEmptyExpr)
};

struct JSXSpreadChild : detail::JSXSpreadChildChildren {
  VARLO_JS_NODE(JSXSpreadChild)
};

// ---------------------------------------------------------------------------------------------
// TypeScript expressions

struct TsAsExpr : detail::TsAsExprChildren {
  VARLO_JS_NODE(TsAsExpr)
};

struct TsSatisfiesExpr : detail::TsSatisfiesExprChildren {
  VARLO_JS_NODE(TsSatisfiesExpr)
};

// `expr as const`
struct TsConstAssertion : detail::TsConstAssertionChildren {
  VARLO_JS_NODE(TsConstAssertion)
};

// `<T>expr` (not in TSX)
struct TsTypeAssertion : detail::TsTypeAssertionChildren {
  VARLO_JS_NODE(TsTypeAssertion)
};

struct TsNonNullExpr : detail::TsNonNullExprChildren {
  VARLO_JS_NODE(TsNonNullExpr)
};

// `f<T>` not followed by a call
struct TsInstantiation : detail::TsInstantiationChildren {
  VARLO_JS_NODE(TsInstantiation)
};

// ---------------------------------------------------------------------------------------------
// TypeScript declarations

struct TsInterfaceDecl : detail::TsInterfaceDeclChildren {
  VARLO_JS_NODE(TsInterfaceDecl)
  bool declare = false;
};

struct TsInterfaceBody : detail::TsInterfaceBodyChildren {
  VARLO_JS_NODE(TsInterfaceBody)
};

struct TsTypeAliasDecl : detail::TsTypeAliasDeclChildren {
  VARLO_JS_NODE(TsTypeAliasDecl)
  bool declare = false;
};

struct TsEnumDecl : detail::TsEnumDeclChildren {
  VARLO_JS_NODE(TsEnumDecl)
  bool is_const = false;
  bool declare = false;
};

struct TsEnumMember : detail::TsEnumMemberChildren {
  VARLO_JS_NODE(TsEnumMember)
};

enum class TsModuleKind : std::uint8_t { Namespace, Module, Global };

// `namespace A.B { }`, `module "m" { }`, `declare global { }`. A dotted name nests: the body of
// `A` is the TsModuleDecl of `B`.
struct TsModuleDecl : detail::TsModuleDeclChildren {
  VARLO_JS_NODE(TsModuleDecl)
  TsModuleKind module_kind = TsModuleKind::Namespace;
  bool declare = false;
};

struct TsModuleBlock : detail::TsModuleBlockChildren {
  VARLO_JS_NODE(TsModuleBlock)
};

// `import x = require("m")`, `import x = A.B`, `export import x = ...`
struct TsImportEquals : detail::TsImportEqualsChildren {
  VARLO_JS_NODE(TsImportEquals)
  bool is_export = false;
  bool type_only = false;
};

struct TsExternalModuleRef : detail::TsExternalModuleRefChildren {
  VARLO_JS_NODE(TsExternalModuleRef)
};

// `export = expr`
struct TsExportAssignment : detail::TsExportAssignmentChildren {
  VARLO_JS_NODE(TsExportAssignment)
};

// `export as namespace X`
struct TsNamespaceExport : detail::TsNamespaceExportChildren {
  VARLO_JS_NODE(TsNamespaceExport)
};

// ---------------------------------------------------------------------------------------------
// TypeScript types

enum class TsKeyword : std::uint8_t {
  Any,
  Unknown,
  Number,
  BigInt,
  Boolean,
  String,
  Symbol,
  Void,
  Undefined,
  Null,
  Never,
  Object,
  Intrinsic,
};
std::string_view ts_keyword_text(TsKeyword k);

struct TsKeywordType : detail::TsKeywordTypeChildren {
  VARLO_JS_NODE(TsKeywordType)
  TsKeyword keyword = TsKeyword::Any;
};

struct TsThisType : detail::TsThisTypeChildren {
  VARLO_JS_NODE(TsThisType)
};

struct TsTypeRef : detail::TsTypeRefChildren {
  VARLO_JS_NODE(TsTypeRef)
};

struct TsQualifiedName : detail::TsQualifiedNameChildren {
  VARLO_JS_NODE(TsQualifiedName)
};

struct TsTypeArgs : detail::TsTypeArgsChildren {
  VARLO_JS_NODE(TsTypeArgs)
};

struct TsTypeParamDecl : detail::TsTypeParamDeclChildren {
  VARLO_JS_NODE(TsTypeParamDecl)
};

struct TsTypeParam : detail::TsTypeParamChildren {
  VARLO_JS_NODE(TsTypeParam)
  std::uint16_t modifiers = 0;  // MOD_CONST, MOD_IN, MOD_OUT
};

struct TsArrayType : detail::TsArrayTypeChildren {
  VARLO_JS_NODE(TsArrayType)
};

struct TsTupleType : detail::TsTupleTypeChildren {
  VARLO_JS_NODE(TsTupleType)
};

struct TsNamedTupleMember : detail::TsNamedTupleMemberChildren {
  VARLO_JS_NODE(TsNamedTupleMember)
  bool optional = false;
  bool rest = false;  // `...name: T`
};

struct TsOptionalType : detail::TsOptionalTypeChildren {
  VARLO_JS_NODE(TsOptionalType)
};

struct TsRestType : detail::TsRestTypeChildren {
  VARLO_JS_NODE(TsRestType)
};

struct TsUnionType : detail::TsUnionTypeChildren {
  VARLO_JS_NODE(TsUnionType)
};

struct TsIntersectionType : detail::TsIntersectionTypeChildren {
  VARLO_JS_NODE(TsIntersectionType)
};

struct TsConditionalType : detail::TsConditionalTypeChildren {
  VARLO_JS_NODE(TsConditionalType)
};

struct TsInferType : detail::TsInferTypeChildren {
  VARLO_JS_NODE(TsInferType)
};

struct TsParenthesizedType : detail::TsParenthesizedTypeChildren {
  VARLO_JS_NODE(TsParenthesizedType)
};

struct TsFunctionType : detail::TsFunctionTypeChildren {
  VARLO_JS_NODE(TsFunctionType)
};

struct TsConstructorType : detail::TsConstructorTypeChildren {
  VARLO_JS_NODE(TsConstructorType)
  bool is_abstract = false;
};

struct TsTypeLiteral : detail::TsTypeLiteralChildren {
  VARLO_JS_NODE(TsTypeLiteral)
};

enum class TsTypeOp : std::uint8_t { KeyOf, Unique, Readonly };

struct TsTypeOperator : detail::TsTypeOperatorChildren {
  VARLO_JS_NODE(TsTypeOperator)
  TsTypeOp op = TsTypeOp::KeyOf;
};

struct TsIndexedAccessType : detail::TsIndexedAccessTypeChildren {
  VARLO_JS_NODE(TsIndexedAccessType)
};

// `+`, `-` or no sign on a mapped type's `readonly` or `?`.
enum class TsMappedModifier : std::uint8_t { None, Plain, Plus, Minus };

struct TsMappedType : detail::TsMappedTypeChildren {
  VARLO_JS_NODE(TsMappedType)
  TsMappedModifier readonly = TsMappedModifier::None;
  TsMappedModifier optional = TsMappedModifier::None;
};

struct TsLiteralType : detail::TsLiteralTypeChildren {
  VARLO_JS_NODE(TsLiteralType)
};

struct TsTemplateLiteralType : detail::TsTemplateLiteralTypeChildren {
  VARLO_JS_NODE(TsTemplateLiteralType)
};

struct TsTypeQuery : detail::TsTypeQueryChildren {
  VARLO_JS_NODE(TsTypeQuery)
};

struct TsImportType : detail::TsImportTypeChildren {
  VARLO_JS_NODE(TsImportType)
};

struct TsTypePredicate : detail::TsTypePredicateChildren {
  VARLO_JS_NODE(TsTypePredicate)
  bool asserts = false;
};

struct TsPropertySignature : detail::TsPropertySignatureChildren {
  VARLO_JS_NODE(TsPropertySignature)
  bool computed = false;
  bool optional = false;
  bool readonly = false;
};

struct TsMethodSignature : detail::TsMethodSignatureChildren {
  VARLO_JS_NODE(TsMethodSignature)
  MethodKind method_kind = MethodKind::Method;  // Method, Get or Set
  bool computed = false;
  bool optional = false;
};

struct TsCallSignature : detail::TsCallSignatureChildren {
  VARLO_JS_NODE(TsCallSignature)
};

struct TsConstructSignature : detail::TsConstructSignatureChildren {
  VARLO_JS_NODE(TsConstructSignature)
};

struct TsIndexSignature : detail::TsIndexSignatureChildren {
  VARLO_JS_NODE(TsIndexSignature)
  std::uint16_t modifiers = 0;  // MOD_READONLY, MOD_STATIC
};

// A heritage clause entry: `extends A.B<T>` / `implements I<T>`.
struct TsExprWithTypeArgs : detail::TsExprWithTypeArgsChildren {
  VARLO_JS_NODE(TsExprWithTypeArgs)
};

struct Invalid : detail::InvalidChildren {
  VARLO_JS_NODE(Invalid)
};

#undef VARLO_JS_NODE

// The expression inside any TypeScript wrappers that leave its value unchanged (the
// TYPE_WRAPPER kinds of nodes.def: `x as T`, `x satisfies T`, `x as const`, `<T>x`, `x!`,
// `f<T>`); `n` itself when it is not one (nullptr stays nullptr). A loop, since wrappers nest
// without bound.
inline const Node* skip_type_wrappers(const Node* n) {
  while (n != nullptr) {
    switch (n->kind) {
#define VARLO_JS_SKIP_PLAIN(Kind) return n;
#define VARLO_JS_SKIP_TYPE_WRAPPER(Kind) \
  n = static_cast<const Kind*>(n)->expr; \
  break;
#define NODE(Kind, Trait, Children) \
  case NodeKind::Kind:              \
    VARLO_JS_SKIP_##Trait(Kind)
#define NODE_OF(Kind, Shape, Trait) \
  case NodeKind::Kind:              \
    VARLO_JS_SKIP_##Trait(Kind)
#include "varlo/js/nodes.def"
#undef VARLO_JS_SKIP_PLAIN
#undef VARLO_JS_SKIP_TYPE_WRAPPER
    }
  }
  return n;
}
inline Node* skip_type_wrappers(Node* n) {
  return const_cast<Node*>(skip_type_wrappers(static_cast<const Node*>(n)));
}

// ---------------------------------------------------------------------------------------------
// Node creation without position, for passes that build code (macro results and the like).

inline Ident* make_ident(Arena& arena, Atom name, Span span = {}) {
  Ident* n = arena.make<Ident>(span);
  n->name = name;
  return n;
}
inline NullLit* make_null(Arena& arena) {
  return arena.make<NullLit>();
}
inline BoolLit* make_bool(Arena& arena, bool value) {
  BoolLit* n = arena.make<BoolLit>();
  n->value = value;
  return n;
}
inline NumLit* make_number(Arena& arena, double value) {
  NumLit* n = arena.make<NumLit>();
  n->value = value;
  return n;
}
// `value` is copied into the arena.
inline StrLit* make_string(Arena& arena, std::string_view value) {
  StrLit* n = arena.make<StrLit>();
  n->value = arena.copy(value);
  return n;
}
inline RegexLit* make_regex(Arena& arena, std::string_view pattern, std::string_view flags) {
  RegexLit* n = arena.make<RegexLit>();
  n->pattern = arena.copy(pattern);
  n->flags = arena.copy(flags);
  return n;
}
inline NodeList make_list(Arena& arena, const Node* const* items, std::uint32_t count) {
  Node** data = arena.make_array<Node*>(count);
  for (std::uint32_t i = 0; i < count; ++i) data[i] = const_cast<Node*>(items[i]);
  return NodeList(data, count);
}

}  // namespace varlo::js
