// The syntax tree of JavaScript, JSX and TypeScript programs.
//
// Every node starts with its kind and its span (start and end position in the source registry;
// 0..0 for nodes made by a pass, such as macro results). Nodes live in an Arena and are plain
// structs: child fields are `Node*` (nullptr when an optional part is absent) or `NodeList`.
// The field order of each struct is the order in which `walk_children` (visitor.h) visits the
// children, which is also source order.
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

enum class NodeKind : std::uint8_t {
  // Program and statements
  Program,
  ExprStmt,
  BlockStmt,
  EmptyStmt,
  DebuggerStmt,
  WithStmt,
  ReturnStmt,
  LabeledStmt,
  BreakStmt,
  ContinueStmt,
  IfStmt,
  SwitchStmt,
  SwitchCase,
  ThrowStmt,
  TryStmt,
  CatchClause,
  WhileStmt,
  DoWhileStmt,
  ForStmt,
  ForInStmt,
  ForOfStmt,
  VarDecl,
  VarDeclarator,
  FunctionDecl,
  ClassDecl,
  // Module items
  ImportDecl,
  ImportSpecifier,
  ImportDefaultSpecifier,
  ImportNamespaceSpecifier,
  ExportNamedDecl,
  ExportSpecifier,
  ExportDefaultDecl,
  ExportDefaultExpr,
  ExportAllDecl,
  // Expressions
  Ident,
  PrivateName,
  ThisExpr,
  SuperExpr,
  NullLit,
  BoolLit,
  NumLit,
  BigIntLit,
  StrLit,
  RegexLit,
  TemplateLit,
  TemplateElement,
  TaggedTemplate,
  ArrayExpr,
  ObjectExpr,
  Property,
  SpreadElement,
  FunctionExpr,
  ArrowFunction,
  ClassExpr,
  UnaryExpr,
  UpdateExpr,
  BinaryExpr,
  AssignExpr,
  ConditionalExpr,
  CallExpr,
  NewExpr,
  MemberExpr,
  ChainExpr,
  SequenceExpr,
  ParenExpr,
  YieldExpr,
  AwaitExpr,
  MetaProperty,
  ImportExpr,
  // Functions and classes
  Param,
  ClassBody,
  MethodDef,
  PropertyDef,
  StaticBlock,
  // Patterns
  ArrayPattern,
  ObjectPattern,
  AssignPattern,
  RestElement,
  // JSX
  JSXElement,
  JSXOpeningElement,
  JSXClosingElement,
  JSXFragment,
  JSXAttribute,
  JSXSpreadAttribute,
  JSXMemberExpr,
  JSXNamespacedName,
  JSXText,
  JSXExprContainer,
  JSXEmptyExpr,
  JSXSpreadChild,
  // TypeScript expressions
  TsAsExpr,
  TsSatisfiesExpr,
  TsConstAssertion,
  TsTypeAssertion,
  TsNonNullExpr,
  TsInstantiation,
  // TypeScript declarations
  TsInterfaceDecl,
  TsInterfaceBody,
  TsTypeAliasDecl,
  TsEnumDecl,
  TsEnumMember,
  TsModuleDecl,
  TsModuleBlock,
  TsImportEquals,
  TsExternalModuleRef,
  TsExportAssignment,
  TsNamespaceExport,
  // TypeScript types
  TsKeywordType,
  TsThisType,
  TsTypeRef,
  TsQualifiedName,
  TsTypeArgs,
  TsTypeParamDecl,
  TsTypeParam,
  TsArrayType,
  TsTupleType,
  TsNamedTupleMember,
  TsOptionalType,
  TsRestType,
  TsUnionType,
  TsIntersectionType,
  TsConditionalType,
  TsInferType,
  TsParenthesizedType,
  TsFunctionType,
  TsConstructorType,
  TsTypeLiteral,
  TsTypeOperator,
  TsIndexedAccessType,
  TsMappedType,
  TsLiteralType,
  TsTemplateLiteralType,
  TsTypeQuery,
  TsImportType,
  TsTypePredicate,
  TsPropertySignature,
  TsMethodSignature,
  TsCallSignature,
  TsConstructSignature,
  TsIndexSignature,
  TsExprWithTypeArgs,
  // Placeholder returned after a syntax error; never part of a successful parse.
  Invalid,
};

inline constexpr int NODE_KIND_COUNT = static_cast<int>(NodeKind::Invalid) + 1;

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

#define VARLO_JS_NODE(Name)                        \
  static constexpr NodeKind KIND = NodeKind::Name; \
  static constexpr bool matches(NodeKind) {        \
    return false;                                  \
  }                                                \
  explicit Name(Span s = {}) : Node(NodeKind::Name, s) {}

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

struct Program : Node {
  VARLO_JS_NODE(Program)
  NodeList body;
  // True when the text holds an import or export declaration.
  bool is_module = false;
  // Text after `#!` up to the end of the first line, without the terminator; empty when absent.
  std::string_view shebang;
  bool has_shebang = false;
};

struct ExprStmt : Node {
  VARLO_JS_NODE(ExprStmt)
  Node* expr = nullptr;
  // A directive of a directive prologue (`"use strict";`): expr is the StrLit.
  bool is_directive = false;
};

struct BlockStmt : Node {
  VARLO_JS_NODE(BlockStmt)
  NodeList body;
};

struct EmptyStmt : Node {
  VARLO_JS_NODE(EmptyStmt)
};

struct DebuggerStmt : Node {
  VARLO_JS_NODE(DebuggerStmt)
};

struct WithStmt : Node {
  VARLO_JS_NODE(WithStmt)
  Node* object = nullptr;
  Node* body = nullptr;
};

struct ReturnStmt : Node {
  VARLO_JS_NODE(ReturnStmt)
  Node* argument = nullptr;
};

struct LabeledStmt : Node {
  VARLO_JS_NODE(LabeledStmt)
  Node* label = nullptr;  // Ident (a label, not a binding)
  Node* body = nullptr;
};

struct BreakStmt : Node {
  VARLO_JS_NODE(BreakStmt)
  Node* label = nullptr;
};

struct ContinueStmt : Node {
  VARLO_JS_NODE(ContinueStmt)
  Node* label = nullptr;
};

struct IfStmt : Node {
  VARLO_JS_NODE(IfStmt)
  Node* test = nullptr;
  Node* consequent = nullptr;
  Node* alternate = nullptr;
};

struct SwitchStmt : Node {
  VARLO_JS_NODE(SwitchStmt)
  Node* discriminant = nullptr;
  NodeList cases;  // SwitchCase
};

struct SwitchCase : Node {
  VARLO_JS_NODE(SwitchCase)
  Node* test = nullptr;  // nullptr for `default:`
  NodeList body;
};

struct ThrowStmt : Node {
  VARLO_JS_NODE(ThrowStmt)
  Node* argument = nullptr;
};

struct TryStmt : Node {
  VARLO_JS_NODE(TryStmt)
  Node* block = nullptr;      // BlockStmt
  Node* handler = nullptr;    // CatchClause
  Node* finalizer = nullptr;  // BlockStmt
};

struct CatchClause : Node {
  VARLO_JS_NODE(CatchClause)
  Node* param = nullptr;  // pattern; nullptr for `catch {`
  Node* type_ann = nullptr;
  Node* body = nullptr;  // BlockStmt
};

struct WhileStmt : Node {
  VARLO_JS_NODE(WhileStmt)
  Node* test = nullptr;
  Node* body = nullptr;
};

struct DoWhileStmt : Node {
  VARLO_JS_NODE(DoWhileStmt)
  Node* body = nullptr;
  Node* test = nullptr;
};

struct ForStmt : Node {
  VARLO_JS_NODE(ForStmt)
  Node* init = nullptr;  // VarDecl or expression
  Node* test = nullptr;
  Node* update = nullptr;
  Node* body = nullptr;
};

struct ForInStmt : Node {
  VARLO_JS_NODE(ForInStmt)
  Node* left = nullptr;  // VarDecl (one declarator) or assignment pattern
  Node* right = nullptr;
  Node* body = nullptr;
};

struct ForOfStmt : Node {
  VARLO_JS_NODE(ForOfStmt)
  bool is_await = false;
  Node* left = nullptr;
  Node* right = nullptr;
  Node* body = nullptr;
};

enum class VarKind : std::uint8_t { Var, Let, Const, Using, AwaitUsing };

struct VarDecl : Node {
  VARLO_JS_NODE(VarDecl)
  VarKind var_kind = VarKind::Var;
  bool declare = false;
  NodeList declarations;  // VarDeclarator
};

struct VarDeclarator : Node {
  VARLO_JS_NODE(VarDeclarator)
  Node* id = nullptr;  // binding pattern
  Node* type_ann = nullptr;
  Node* init = nullptr;
  bool definite = false;  // `let x!: T`
};

// Shared by FunctionDecl and FunctionExpr, and the value of methods, getters and setters.
struct Function : Node {
  static constexpr NodeKind KIND = NodeKind::FunctionDecl;
  static constexpr bool matches(NodeKind k) {
    return k == NodeKind::FunctionDecl || k == NodeKind::FunctionExpr;
  }
  Function(NodeKind k, Span s) : Node(k, s) {}

  Node* id = nullptr;           // Ident
  Node* type_params = nullptr;  // TsTypeParamDecl
  NodeList params;              // Param
  Node* return_type = nullptr;
  Node* body = nullptr;  // BlockStmt; nullptr for overload signatures and `declare function`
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
struct Class : Node {
  static constexpr NodeKind KIND = NodeKind::ClassDecl;
  static constexpr bool matches(NodeKind k) {
    return k == NodeKind::ClassDecl || k == NodeKind::ClassExpr;
  }
  Class(NodeKind k, Span s) : Node(k, s) {}

  Node* id = nullptr;
  Node* type_params = nullptr;
  Node* super_class = nullptr;
  Node* super_type_args = nullptr;  // TsTypeArgs
  NodeList implements;              // TsExprWithTypeArgs
  Node* body = nullptr;             // ClassBody
  bool is_abstract = false;
  bool declare = false;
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

struct ImportDecl : Node {
  VARLO_JS_NODE(ImportDecl)
  NodeList specifiers;     // ImportSpecifier, ImportDefaultSpecifier, ImportNamespaceSpecifier
  Node* source = nullptr;  // StrLit
  // The attributes clause: an ObjectExpr of Property nodes (key Ident or StrLit, value StrLit).
  Node* attributes = nullptr;
  bool attributes_assert = false;  // written with `assert` instead of `with`
  bool type_only = false;          // `import type`
};

struct ImportSpecifier : Node {
  VARLO_JS_NODE(ImportSpecifier)
  Node* imported = nullptr;  // Ident or StrLit; nullptr when not renamed (`import { x }`)
  Node* local = nullptr;     // Ident
  bool type_only = false;    // `import { type x }`
};

struct ImportDefaultSpecifier : Node {
  VARLO_JS_NODE(ImportDefaultSpecifier)
  Node* local = nullptr;
};

struct ImportNamespaceSpecifier : Node {
  VARLO_JS_NODE(ImportNamespaceSpecifier)
  Node* local = nullptr;
};

struct ExportNamedDecl : Node {
  VARLO_JS_NODE(ExportNamedDecl)
  Node* declaration = nullptr;  // a declaration, or nullptr with specifiers
  NodeList specifiers;          // ExportSpecifier
  Node* source = nullptr;       // StrLit for `export { x } from "m"`
  Node* attributes = nullptr;
  bool attributes_assert = false;
  bool type_only = false;  // `export type { x }`
};

struct ExportSpecifier : Node {
  VARLO_JS_NODE(ExportSpecifier)
  Node* local = nullptr;     // Ident or StrLit (StrLit only with a source)
  Node* exported = nullptr;  // Ident or StrLit; nullptr when not renamed (`export { x }`)
  bool type_only = false;
};

// `export default function/class/interface`
struct ExportDefaultDecl : Node {
  VARLO_JS_NODE(ExportDefaultDecl)
  Node* declaration = nullptr;  // FunctionDecl, ClassDecl or TsInterfaceDecl (id may be nullptr)
};

struct ExportDefaultExpr : Node {
  VARLO_JS_NODE(ExportDefaultExpr)
  Node* expr = nullptr;
};

// `export * from "m"` and `export * as ns from "m"`
struct ExportAllDecl : Node {
  VARLO_JS_NODE(ExportAllDecl)
  Node* exported = nullptr;  // Ident or StrLit, or nullptr
  Node* source = nullptr;
  Node* attributes = nullptr;
  bool attributes_assert = false;
  bool type_only = false;
};

// ---------------------------------------------------------------------------------------------
// Expressions

struct Ident : Node {
  VARLO_JS_NODE(Ident)
  Atom name;
  // Filled by scope resolution; a name plus its context identifies one binding.
  std::uint32_t ctxt = 0;
  // TypeScript `x?` in a binding position of an overload or declaration (parameters use Param).
  bool optional = false;
};

struct PrivateName : Node {
  VARLO_JS_NODE(PrivateName)
  Atom name;  // without the `#`
};

struct ThisExpr : Node {
  VARLO_JS_NODE(ThisExpr)
};

struct SuperExpr : Node {
  VARLO_JS_NODE(SuperExpr)
};

struct NullLit : Node {
  VARLO_JS_NODE(NullLit)
};

struct BoolLit : Node {
  VARLO_JS_NODE(BoolLit)
  bool value = false;
};

struct NumLit : Node {
  VARLO_JS_NODE(NumLit)
  double value = 0;
  std::string_view raw;  // empty for created nodes
};

struct BigIntLit : Node {
  VARLO_JS_NODE(BigIntLit)
  std::string_view raw;  // including the trailing `n`
};

struct StrLit : Node {
  VARLO_JS_NODE(StrLit)
  // The cooked value in UTF-8 (lone surrogates of escapes are kept as 3-byte sequences).
  std::string_view value;
  std::string_view raw;  // with quotes; empty for created nodes
};

struct RegexLit : Node {
  VARLO_JS_NODE(RegexLit)
  std::string_view pattern;  // between the slashes, as written
  std::string_view flags;
};

struct TemplateElement : Node {
  VARLO_JS_NODE(TemplateElement)
  std::string_view raw;     // as written, without the delimiters
  std::string_view cooked;  // escapes interpreted; meaningful only when has_cooked
  bool has_cooked = true;   // false for an invalid escape in a tagged template
  bool tail = false;
};

struct TemplateLit : Node {
  VARLO_JS_NODE(TemplateLit)
  NodeList quasis;  // TemplateElement, one more than exprs
  NodeList exprs;
};

struct TaggedTemplate : Node {
  VARLO_JS_NODE(TaggedTemplate)
  Node* tag = nullptr;
  Node* type_args = nullptr;
  Node* quasi = nullptr;  // TemplateLit
};

struct ArrayExpr : Node {
  VARLO_JS_NODE(ArrayExpr)
  NodeList elements;  // nullptr for holes; SpreadElement for `...x`
};

struct ObjectExpr : Node {
  VARLO_JS_NODE(ObjectExpr)
  NodeList properties;  // Property and SpreadElement
};

enum class PropKind : std::uint8_t { Init, Get, Set, Method };

// A member of an object literal or an object pattern.
struct Property : Node {
  VARLO_JS_NODE(Property)
  Node* key = nullptr;  // Ident, StrLit, NumLit, BigIntLit, or any expression when computed
  // The value: an expression, a Function for methods and accessors, or a pattern in an
  // ObjectPattern. For shorthand properties `{ a }` key and value are two Ident nodes of the
  // same name (the key is a name, the value a reference or binding); for `{ a = 1 }` the value
  // is an AssignPattern.
  Node* value = nullptr;
  PropKind prop_kind = PropKind::Init;
  bool computed = false;
  bool shorthand = false;
};

struct SpreadElement : Node {
  VARLO_JS_NODE(SpreadElement)
  Node* argument = nullptr;
};

struct ArrowFunction : Node {
  VARLO_JS_NODE(ArrowFunction)
  Node* type_params = nullptr;
  NodeList params;  // Param
  Node* return_type = nullptr;
  Node* body = nullptr;  // BlockStmt, or an expression when is_expression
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

struct UnaryExpr : Node {
  VARLO_JS_NODE(UnaryExpr)
  UnaryOp op = UnaryOp::Minus;
  Node* argument = nullptr;
};

struct UpdateExpr : Node {
  VARLO_JS_NODE(UpdateExpr)
  UpdateOp op = UpdateOp::Increment;
  bool prefix = false;
  Node* argument = nullptr;
};

// Binary and logical operators.
struct BinaryExpr : Node {
  VARLO_JS_NODE(BinaryExpr)
  BinaryOp op = BinaryOp::Add;
  Node* left = nullptr;
  Node* right = nullptr;
};

struct AssignExpr : Node {
  VARLO_JS_NODE(AssignExpr)
  AssignOp op = AssignOp::Assign;
  Node* left = nullptr;  // pattern for `=`, simple target for compound operators
  Node* right = nullptr;
};

struct ConditionalExpr : Node {
  VARLO_JS_NODE(ConditionalExpr)
  Node* test = nullptr;
  Node* consequent = nullptr;
  Node* alternate = nullptr;
};

struct CallExpr : Node {
  VARLO_JS_NODE(CallExpr)
  Node* callee = nullptr;  // an expression, SuperExpr for `super(...)`
  Node* type_args = nullptr;
  NodeList arguments;     // expressions and SpreadElement
  bool optional = false;  // `f?.()` (inside a ChainExpr)
};

struct NewExpr : Node {
  VARLO_JS_NODE(NewExpr)
  Node* callee = nullptr;
  Node* type_args = nullptr;
  NodeList arguments;
  bool has_arguments = false;  // false for `new X` without parentheses
};

struct MemberExpr : Node {
  VARLO_JS_NODE(MemberExpr)
  Node* object = nullptr;    // an expression or SuperExpr
  Node* property = nullptr;  // Ident or PrivateName, or an expression when computed
  bool computed = false;
  bool optional = false;  // `a?.b` (inside a ChainExpr)
};

// The extent of an optional chain: `a?.b.c` is ChainExpr(Member(Member(a, b, optional), c)).
struct ChainExpr : Node {
  VARLO_JS_NODE(ChainExpr)
  Node* expr = nullptr;  // MemberExpr, CallExpr or TsNonNullExpr
};

struct SequenceExpr : Node {
  VARLO_JS_NODE(SequenceExpr)
  NodeList exprs;
};

struct ParenExpr : Node {
  VARLO_JS_NODE(ParenExpr)
  Node* expr = nullptr;
};

struct YieldExpr : Node {
  VARLO_JS_NODE(YieldExpr)
  Node* argument = nullptr;
  bool delegate = false;
};

struct AwaitExpr : Node {
  VARLO_JS_NODE(AwaitExpr)
  Node* argument = nullptr;
};

// `new.target` and `import.meta`.
struct MetaProperty : Node {
  VARLO_JS_NODE(MetaProperty)
  Node* meta = nullptr;      // Ident
  Node* property = nullptr;  // Ident
};

// Dynamic `import(source, options)`.
struct ImportExpr : Node {
  VARLO_JS_NODE(ImportExpr)
  Node* source = nullptr;
  Node* options = nullptr;
  ImportPhase phase = ImportPhase::Evaluation;
};

// ---------------------------------------------------------------------------------------------
// Functions and classes

struct Param : Node {
  VARLO_JS_NODE(Param)
  // Ident, ArrayPattern, ObjectPattern, AssignPattern (default) or RestElement.
  Node* pattern = nullptr;
  Node* type_ann = nullptr;
  bool optional = false;  // `x?`
  // TypeScript parameter property modifiers (MOD_PUBLIC, MOD_READONLY, MOD_OVERRIDE, ...).
  std::uint16_t modifiers = 0;
};

struct ClassBody : Node {
  VARLO_JS_NODE(ClassBody)
  NodeList members;  // MethodDef, PropertyDef, StaticBlock, TsIndexSignature, EmptyStmt (`;`)
};

enum class MethodKind : std::uint8_t { Method, Get, Set, Constructor };

struct MethodDef : Node {
  VARLO_JS_NODE(MethodDef)
  Node* key = nullptr;    // Ident, StrLit, NumLit, BigIntLit, PrivateName or computed expression
  Node* value = nullptr;  // FunctionExpr (body nullptr for overloads and abstract methods)
  MethodKind method_kind = MethodKind::Method;
  bool computed = false;
  std::uint16_t modifiers = 0;
};

struct PropertyDef : Node {
  VARLO_JS_NODE(PropertyDef)
  Node* key = nullptr;
  Node* type_ann = nullptr;
  Node* value = nullptr;
  bool computed = false;
  std::uint16_t modifiers = 0;  // MOD_ACCESSOR for `accessor x`
};

struct StaticBlock : Node {
  VARLO_JS_NODE(StaticBlock)
  NodeList body;
};

// ---------------------------------------------------------------------------------------------
// Patterns

struct ArrayPattern : Node {
  VARLO_JS_NODE(ArrayPattern)
  NodeList elements;  // patterns, nullptr for holes, RestElement last
};

struct ObjectPattern : Node {
  VARLO_JS_NODE(ObjectPattern)
  NodeList properties;  // Property (value is a pattern) and RestElement last
};

struct AssignPattern : Node {
  VARLO_JS_NODE(AssignPattern)
  Node* left = nullptr;
  Node* right = nullptr;
};

struct RestElement : Node {
  VARLO_JS_NODE(RestElement)
  Node* argument = nullptr;
};

// ---------------------------------------------------------------------------------------------
// JSX. Tag and attribute names are Ident nodes (with a syntax context, so that `<Foo />` can be
// resolved; a lower-case tag name is not a reference).

struct JSXElement : Node {
  VARLO_JS_NODE(JSXElement)
  Node* opening = nullptr;  // JSXOpeningElement
  NodeList children;
  Node* closing = nullptr;  // JSXClosingElement; nullptr when self-closing
};

struct JSXOpeningElement : Node {
  VARLO_JS_NODE(JSXOpeningElement)
  Node* name = nullptr;  // Ident, JSXMemberExpr or JSXNamespacedName
  Node* type_args = nullptr;
  NodeList attributes;  // JSXAttribute, JSXSpreadAttribute
  bool self_closing = false;
};

struct JSXClosingElement : Node {
  VARLO_JS_NODE(JSXClosingElement)
  Node* name = nullptr;
};

struct JSXFragment : Node {
  VARLO_JS_NODE(JSXFragment)
  NodeList children;
  Span opening;  // `<>`
  Span closing;  // `</>`
};

struct JSXAttribute : Node {
  VARLO_JS_NODE(JSXAttribute)
  Node* name = nullptr;   // Ident (may contain `-`) or JSXNamespacedName
  Node* value = nullptr;  // StrLit, JSXExprContainer, JSXElement, JSXFragment, or nullptr
};

struct JSXSpreadAttribute : Node {
  VARLO_JS_NODE(JSXSpreadAttribute)
  Node* argument = nullptr;
};

struct JSXMemberExpr : Node {
  VARLO_JS_NODE(JSXMemberExpr)
  Node* object = nullptr;    // Ident or JSXMemberExpr
  Node* property = nullptr;  // Ident
};

struct JSXNamespacedName : Node {
  VARLO_JS_NODE(JSXNamespacedName)
  Node* ns = nullptr;
  Node* name = nullptr;
};

struct JSXText : Node {
  VARLO_JS_NODE(JSXText)
  std::string_view value;  // entities decoded
  std::string_view raw;
};

struct JSXExprContainer : Node {
  VARLO_JS_NODE(JSXExprContainer)
  Node* expr = nullptr;  // an expression or JSXEmptyExpr
};

struct JSXEmptyExpr : Node {
  VARLO_JS_NODE(JSXEmptyExpr)
};

struct JSXSpreadChild : Node {
  VARLO_JS_NODE(JSXSpreadChild)
  Node* expr = nullptr;
};

// ---------------------------------------------------------------------------------------------
// TypeScript expressions

struct TsAsExpr : Node {
  VARLO_JS_NODE(TsAsExpr)
  Node* expr = nullptr;
  Node* type = nullptr;
};

struct TsSatisfiesExpr : Node {
  VARLO_JS_NODE(TsSatisfiesExpr)
  Node* expr = nullptr;
  Node* type = nullptr;
};

// `expr as const`
struct TsConstAssertion : Node {
  VARLO_JS_NODE(TsConstAssertion)
  Node* expr = nullptr;
};

// `<T>expr` (not in TSX)
struct TsTypeAssertion : Node {
  VARLO_JS_NODE(TsTypeAssertion)
  Node* type = nullptr;
  Node* expr = nullptr;
};

struct TsNonNullExpr : Node {
  VARLO_JS_NODE(TsNonNullExpr)
  Node* expr = nullptr;
};

// `f<T>` not followed by a call
struct TsInstantiation : Node {
  VARLO_JS_NODE(TsInstantiation)
  Node* expr = nullptr;
  Node* type_args = nullptr;
};

// ---------------------------------------------------------------------------------------------
// TypeScript declarations

struct TsInterfaceDecl : Node {
  VARLO_JS_NODE(TsInterfaceDecl)
  Node* id = nullptr;
  Node* type_params = nullptr;
  NodeList extends;      // TsExprWithTypeArgs
  Node* body = nullptr;  // TsInterfaceBody
  bool declare = false;
};

struct TsInterfaceBody : Node {
  VARLO_JS_NODE(TsInterfaceBody)
  NodeList members;  // type members
};

struct TsTypeAliasDecl : Node {
  VARLO_JS_NODE(TsTypeAliasDecl)
  Node* id = nullptr;
  Node* type_params = nullptr;
  Node* type = nullptr;
  bool declare = false;
};

struct TsEnumDecl : Node {
  VARLO_JS_NODE(TsEnumDecl)
  Node* id = nullptr;
  NodeList members;  // TsEnumMember
  bool is_const = false;
  bool declare = false;
};

struct TsEnumMember : Node {
  VARLO_JS_NODE(TsEnumMember)
  Node* id = nullptr;  // Ident or StrLit
  Node* init = nullptr;
};

enum class TsModuleKind : std::uint8_t { Namespace, Module, Global };

// `namespace A.B { }`, `module "m" { }`, `declare global { }`. A dotted name nests: the body of
// `A` is the TsModuleDecl of `B`.
struct TsModuleDecl : Node {
  VARLO_JS_NODE(TsModuleDecl)
  Node* id = nullptr;    // Ident or StrLit (`global` for TsModuleKind::Global)
  Node* body = nullptr;  // TsModuleBlock, TsModuleDecl, or nullptr for `declare module "m";`
  TsModuleKind module_kind = TsModuleKind::Namespace;
  bool declare = false;
};

struct TsModuleBlock : Node {
  VARLO_JS_NODE(TsModuleBlock)
  NodeList body;
};

// `import x = require("m")`, `import x = A.B`, `export import x = ...`
struct TsImportEquals : Node {
  VARLO_JS_NODE(TsImportEquals)
  Node* id = nullptr;
  Node* module_ref = nullptr;  // Ident, TsQualifiedName or TsExternalModuleRef
  bool is_export = false;
  bool type_only = false;
};

struct TsExternalModuleRef : Node {
  VARLO_JS_NODE(TsExternalModuleRef)
  Node* expr = nullptr;  // StrLit
};

// `export = expr`
struct TsExportAssignment : Node {
  VARLO_JS_NODE(TsExportAssignment)
  Node* expr = nullptr;
};

// `export as namespace X`
struct TsNamespaceExport : Node {
  VARLO_JS_NODE(TsNamespaceExport)
  Node* id = nullptr;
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

struct TsKeywordType : Node {
  VARLO_JS_NODE(TsKeywordType)
  TsKeyword keyword = TsKeyword::Any;
};

struct TsThisType : Node {
  VARLO_JS_NODE(TsThisType)
};

struct TsTypeRef : Node {
  VARLO_JS_NODE(TsTypeRef)
  Node* name = nullptr;  // Ident or TsQualifiedName
  Node* type_args = nullptr;
};

struct TsQualifiedName : Node {
  VARLO_JS_NODE(TsQualifiedName)
  Node* left = nullptr;   // Ident, TsQualifiedName (or ThisExpr in `typeof this.x`)
  Node* right = nullptr;  // Ident
};

struct TsTypeArgs : Node {
  VARLO_JS_NODE(TsTypeArgs)
  NodeList params;  // types
};

struct TsTypeParamDecl : Node {
  VARLO_JS_NODE(TsTypeParamDecl)
  NodeList params;  // TsTypeParam
};

struct TsTypeParam : Node {
  VARLO_JS_NODE(TsTypeParam)
  Node* name = nullptr;  // Ident
  Node* constraint = nullptr;
  Node* default_type = nullptr;
  std::uint16_t modifiers = 0;  // MOD_CONST, MOD_IN, MOD_OUT
};

struct TsArrayType : Node {
  VARLO_JS_NODE(TsArrayType)
  Node* elem = nullptr;
};

struct TsTupleType : Node {
  VARLO_JS_NODE(TsTupleType)
  NodeList elems;  // types, TsNamedTupleMember, TsOptionalType, TsRestType
};

struct TsNamedTupleMember : Node {
  VARLO_JS_NODE(TsNamedTupleMember)
  Node* label = nullptr;  // Ident
  Node* type = nullptr;
  bool optional = false;
  bool rest = false;  // `...name: T`
};

struct TsOptionalType : Node {
  VARLO_JS_NODE(TsOptionalType)
  Node* type = nullptr;
};

struct TsRestType : Node {
  VARLO_JS_NODE(TsRestType)
  Node* type = nullptr;
};

struct TsUnionType : Node {
  VARLO_JS_NODE(TsUnionType)
  NodeList types;
};

struct TsIntersectionType : Node {
  VARLO_JS_NODE(TsIntersectionType)
  NodeList types;
};

struct TsConditionalType : Node {
  VARLO_JS_NODE(TsConditionalType)
  Node* check = nullptr;
  Node* extends = nullptr;
  Node* true_type = nullptr;
  Node* false_type = nullptr;
};

struct TsInferType : Node {
  VARLO_JS_NODE(TsInferType)
  Node* type_param = nullptr;  // TsTypeParam (with an optional constraint)
};

struct TsParenthesizedType : Node {
  VARLO_JS_NODE(TsParenthesizedType)
  Node* type = nullptr;
};

struct TsFunctionType : Node {
  VARLO_JS_NODE(TsFunctionType)
  Node* type_params = nullptr;
  NodeList params;  // Param
  Node* return_type = nullptr;
};

struct TsConstructorType : Node {
  VARLO_JS_NODE(TsConstructorType)
  Node* type_params = nullptr;
  NodeList params;
  Node* return_type = nullptr;
  bool is_abstract = false;
};

struct TsTypeLiteral : Node {
  VARLO_JS_NODE(TsTypeLiteral)
  NodeList members;
};

enum class TsTypeOp : std::uint8_t { KeyOf, Unique, Readonly };

struct TsTypeOperator : Node {
  VARLO_JS_NODE(TsTypeOperator)
  TsTypeOp op = TsTypeOp::KeyOf;
  Node* type = nullptr;
};

struct TsIndexedAccessType : Node {
  VARLO_JS_NODE(TsIndexedAccessType)
  Node* object = nullptr;
  Node* index = nullptr;
};

// `+`, `-` or no sign on a mapped type's `readonly` or `?`.
enum class TsMappedModifier : std::uint8_t { None, Plain, Plus, Minus };

struct TsMappedType : Node {
  VARLO_JS_NODE(TsMappedType)
  Node* type_param = nullptr;  // TsTypeParam: name and constraint (`in` type)
  Node* name_type = nullptr;   // `as` clause
  Node* type = nullptr;
  TsMappedModifier readonly = TsMappedModifier::None;
  TsMappedModifier optional = TsMappedModifier::None;
};

struct TsLiteralType : Node {
  VARLO_JS_NODE(TsLiteralType)
  Node* literal = nullptr;  // StrLit, NumLit, BigIntLit, BoolLit, or UnaryExpr(-, NumLit/BigIntLit)
};

struct TsTemplateLiteralType : Node {
  VARLO_JS_NODE(TsTemplateLiteralType)
  NodeList quasis;  // TemplateElement
  NodeList types;
};

struct TsTypeQuery : Node {
  VARLO_JS_NODE(TsTypeQuery)
  Node* expr_name = nullptr;  // Ident, TsQualifiedName or TsImportType
  Node* type_args = nullptr;
};

struct TsImportType : Node {
  VARLO_JS_NODE(TsImportType)
  Node* argument = nullptr;   // StrLit
  Node* options = nullptr;    // ObjectExpr (`import("m", { with: ... })`)
  Node* qualifier = nullptr;  // Ident or TsQualifiedName
  Node* type_args = nullptr;
};

struct TsTypePredicate : Node {
  VARLO_JS_NODE(TsTypePredicate)
  Node* param_name = nullptr;  // Ident or TsThisType
  Node* type = nullptr;        // nullptr for `asserts x`
  bool asserts = false;
};

struct TsPropertySignature : Node {
  VARLO_JS_NODE(TsPropertySignature)
  Node* key = nullptr;
  Node* type_ann = nullptr;
  bool computed = false;
  bool optional = false;
  bool readonly = false;
};

struct TsMethodSignature : Node {
  VARLO_JS_NODE(TsMethodSignature)
  Node* key = nullptr;
  Node* type_params = nullptr;
  NodeList params;
  Node* return_type = nullptr;
  MethodKind method_kind = MethodKind::Method;  // Method, Get or Set
  bool computed = false;
  bool optional = false;
};

struct TsCallSignature : Node {
  VARLO_JS_NODE(TsCallSignature)
  Node* type_params = nullptr;
  NodeList params;
  Node* return_type = nullptr;
};

struct TsConstructSignature : Node {
  VARLO_JS_NODE(TsConstructSignature)
  Node* type_params = nullptr;
  NodeList params;
  Node* return_type = nullptr;
};

struct TsIndexSignature : Node {
  VARLO_JS_NODE(TsIndexSignature)
  NodeList params;  // Param
  Node* type_ann = nullptr;
  std::uint16_t modifiers = 0;  // MOD_READONLY, MOD_STATIC
};

// A heritage clause entry: `extends A.B<T>` / `implements I<T>`.
struct TsExprWithTypeArgs : Node {
  VARLO_JS_NODE(TsExprWithTypeArgs)
  Node* expr = nullptr;  // Ident, MemberExpr (heritage) or TsQualifiedName
  Node* type_args = nullptr;
};

struct Invalid : Node {
  VARLO_JS_NODE(Invalid)
};

#undef VARLO_JS_NODE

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
