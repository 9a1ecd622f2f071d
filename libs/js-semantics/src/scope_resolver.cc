// Scope resolution in two steps per scope: on entry every name the scope declares (hoisted
// `var`s and functions, lexical declarations, parameters) is pushed onto a binding table with
// the scope's context; then the scope's code is walked and each identifier in a binding or
// reference position takes the context of the innermost binding of its name.
#include "varlo/js/scope_resolver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varlo/js/stack_guard.h"
#include "varlo/js/visitor.h"

namespace varlo::js {

namespace {

// The range test relies on NodeKind keeping the type nodes together between these two enumerators.
// visit_node returns at once for a kind accepted here, so a value node added inside the range
// would leave its identifiers unstamped.
bool is_type_only_kind(NodeKind k) {
  if (k >= NodeKind::TsKeywordType && k <= NodeKind::TsExprWithTypeArgs) return true;
  return k == NodeKind::TsInterfaceDecl || k == NodeKind::TsInterfaceBody ||
         k == NodeKind::TsTypeAliasDecl;
}

// Compares the raw source text, quotes included, because a directive written with an escape has
// the same string value but does not switch on strict mode.
bool is_use_strict(const Node* stmt) {
  if (stmt->kind != NodeKind::ExprStmt) return false;
  const ExprStmt* e = stmt->as<ExprStmt>();
  if (!e->is_directive || e->expr == nullptr || e->expr->kind != NodeKind::StrLit) return false;
  std::string_view raw = e->expr->as<StrLit>()->raw;
  return raw == "\"use strict\"" || raw == "'use strict'";
}

// Whether a directive prologue of `body` holds "use strict".
bool has_use_strict(const NodeList& body) {
  // The prologue ends at the first statement that is not a directive. Other directives before "use
  // strict" are passed over, so `"a"; "use strict";` still counts.
  for (const Node* st : body) {
    if (st->kind != NodeKind::ExprStmt || !st->as<ExprStmt>()->is_directive) break;
    if (is_use_strict(st)) return true;
  }
  return false;
}

// Calls `fn(Ident*)` for every name a binding pattern declares.
template <class F>
void for_each_binding(Node* pattern, F&& fn);

// Handles one pattern node and goes back through for_each_binding for its children, which supplies
// the null test and the stack check at each level. `fn` is passed by reference, so one callback
// object sees the names of the whole pattern.
template <class F>
void for_each_binding_here(Node* pattern, F& fn) {
  switch (pattern->kind) {
    case NodeKind::Ident:
      fn(pattern->as<Ident>());
      break;
    case NodeKind::Param:
      for_each_binding(pattern->as<Param>()->pattern, fn);
      break;
    case NodeKind::ArrayPattern:
      for (Node* e : pattern->as<ArrayPattern>()->elements) for_each_binding(e, fn);
      break;
    case NodeKind::ObjectPattern:
      for (Node* p : pattern->as<ObjectPattern>()->properties) {
        if (p->kind == NodeKind::Property) {
          // The value is the target being bound: `{ a: b }` declares b, and the key a is not
          // reported.
          for_each_binding(p->as<Property>()->value, fn);
        } else {
          for_each_binding(p, fn);
        }
      }
      break;
    case NodeKind::AssignPattern:
      // In `x = init` just the left side declares names. The default is ordinary code, resolved
      // later when the pattern is visited.
      for_each_binding(pattern->as<AssignPattern>()->left, fn);
      break;
    case NodeKind::RestElement:
      for_each_binding(pattern->as<RestElement>()->argument, fn);
      break;
      // The kinds below declare no name through a pattern, so the walk stops at them.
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
          ImportExpr, ClassBody, Decorator, MethodDef, PropertyDef, StaticBlock, JSXElement,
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
      break;
  }
}

template <class F>
void for_each_binding(Node* pattern, F&& fn) {
  // Null is a legal argument: visit_node, for one, hands over the parameter of a catch clause that
  // may have none.
  if (pattern == nullptr) return;
  with_stack_room([&] { for_each_binding_here(pattern, fn); });
}

// Whether a parameter list evaluates code (defaults or computed keys): then the body's `var`s
// live in an environment of their own, apart from the parameters.
bool pattern_has_expression_here(const Node* p);

// visit_params_and_body uses the answer to decide whether the body needs a scope apart from the
// parameters. `({a}, [b])` gives false for both parameters, while `(a = 1)` gives true.
bool pattern_has_expression(const Node* p) {
  if (p == nullptr) return false;
  return with_stack_room([&] { return pattern_has_expression_here(p); });
}

bool pattern_has_expression_here(const Node* p) {
  switch (p->kind) {
    case NodeKind::Param:
      return pattern_has_expression(p->as<Param>()->pattern);
    case NodeKind::AssignPattern:
      return true;
    case NodeKind::ArrayPattern:
      for (const Node* e : p->as<ArrayPattern>()->elements)
        if (pattern_has_expression(e)) return true;
      return false;
    case NodeKind::ObjectPattern:
      for (const Node* q : p->as<ObjectPattern>()->properties) {
        if (q->kind == NodeKind::Property) {
          const Property* prop = q->as<Property>();
          // A computed key such as `{ [k()]: v }` runs code just as a default does. For a plain
          // key the value decides, since it may hold a nested default.
          if (prop->computed || pattern_has_expression(prop->value)) return true;
        } else if (pattern_has_expression(q)) {
          return true;
        }
      }
      return false;
    case NodeKind::RestElement:
      return pattern_has_expression(p->as<RestElement>()->argument);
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
          MetaProperty, ImportExpr, ClassBody, Decorator, MethodDef, PropertyDef, StaticBlock,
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
      return false;
  }
  return false;
}

// A TypeScript namespace is a value only when it holds something that exists at run time. The
// answers are memoised: a dotted name asks about every namespace of its chain.
using InstantiatedMemo = std::unordered_map<const Node*, bool>;

bool is_instantiated(const Node* decl, InstantiatedMemo& memo);

// Tells whether one statement of a namespace body leaves something at run time. Statements not
// singled out here count as values, so a new type-only statement kind has to be added to the false
// group.
bool is_instantiated_stmt(const Node* st, InstantiatedMemo& memo) {
  switch (st->kind) {
    case NodeKind::TsInterfaceDecl:
    case NodeKind::TsTypeAliasDecl:
    case NodeKind::EmptyStmt:
      return false;
    case NodeKind::TsModuleDecl:
      return is_instantiated(st, memo);
    case NodeKind::ImportDecl:
      return !st->as<ImportDecl>()->type_only;
    case NodeKind::TsImportEquals: {
      const TsImportEquals* ie = st->as<TsImportEquals>();
      // Inside a namespace `import x = A.B` alone does not make the namespace a value; it has to
      // be exported and not type-only.
      return ie->is_export && !ie->type_only;
    }
    case NodeKind::ExportNamedDecl: {
      const ExportNamedDecl* e = st->as<ExportNamedDecl>();
      if (e->type_only) return false;
      // An exported declaration is judged by what it declares: `export interface I {}` gives false
      // and `export const a = 1` gives true. An export list without a declaration counts as a
      // value.
      if (e->declaration) return is_instantiated_stmt(e->declaration, memo);
      return true;
    }
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt, BreakStmt,
          ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause, WhileStmt,
          DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator, FunctionDecl,
          ClassDecl, ImportSpecifier, ImportDefaultSpecifier, ImportNamespaceSpecifier,
          ExportSpecifier, ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, Ident, PrivateName,
          ThisExpr, SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
          TemplateElement, TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement,
          FunctionExpr, ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
          ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
          YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef,
          PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement,
          JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute,
          JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer,
          JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr, TsConstAssertion,
          TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceBody, TsEnumDecl,
          TsEnumMember, TsModuleBlock, TsExternalModuleRef, TsExportAssignment, TsNamespaceExport,
          TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl,
          TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType,
          TsUnionType, TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType,
          TsFunctionType, TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType,
          TsMappedType, TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType,
          TsTypePredicate, TsPropertySignature, TsMethodSignature, TsCallSignature,
          TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
      return true;
  }
  return true;
}

bool is_instantiated_here(const Node* decl, InstantiatedMemo& memo) {
  const TsModuleDecl* d = decl->as<TsModuleDecl>();
  if (d->body == nullptr) return false;
  // For `namespace A.B {}` the body of A is the declaration of B, so A is a value exactly when B
  // is.
  if (d->body->kind == NodeKind::TsModuleDecl) return is_instantiated(d->body, memo);
  // One value statement is enough. An empty block, or one holding just types, falls through to
  // false.
  for (const Node* st : d->body->as<TsModuleBlock>()->body)
    if (is_instantiated_stmt(st, memo)) return true;
  return false;
}

bool is_instantiated(const Node* decl, InstantiatedMemo& memo) {
  auto it = memo.find(decl);
  if (it != memo.end()) return it->second;
  bool answer = with_stack_room([&] { return is_instantiated_here(decl, memo); });
  // Stored by a new lookup, because the recursive call may have added entries and rehashed the
  // map, which would invalidate `it`. The key is the node's address, so the tree must stay in
  // place during the pass.
  memo[decl] = answer;
  return answer;
}

// Rejects `declare global` and modules named by a string. The callers that read the namespace's
// `id` as an Ident depend on this test having passed.
bool is_namespace_with_name(const Node* n) {
  if (n->kind != NodeKind::TsModuleDecl) return false;
  const TsModuleDecl* d = n->as<TsModuleDecl>();
  return d->module_kind != TsModuleKind::Global && d->id != nullptr &&
         d->id->kind == NodeKind::Ident;
}

// Innermost binding of every name, with an undo log so that leaving a scope is a truncation.
class BindingTable {
 public:
  // Taken before names are pushed and handed to pop_to later. Marks must be used in nested order,
  // innermost first.
  std::size_t mark() const { return entries_.size(); }

  // `heads_` maps a name to the index of its innermost entry, and the entry remembers the index it
  // displaced. Pushing a with context 5 makes entry 0 with prev -1; pushing a with context 7 makes
  // entry 1 with prev 0. lookup(a) then gives 7, and after pop_to(1) it gives 5 again.
  void push(Atom name, std::uint32_t ctxt) {
    auto it = heads_.try_emplace(name, -1).first;
    entries_.push_back(Entry{&it->second, it->second, ctxt});
    it->second = static_cast<std::int32_t>(entries_.size() - 1);
  }

  // Entries have to be undone newest first: each one restores the head it overwrote, so with two
  // entries for one name another order would leave the head pointing at a removed entry.
  void pop_to(std::size_t mark) {
    while (entries_.size() > mark) {
      *entries_.back().head = entries_.back().prev;
      entries_.pop_back();
    }
  }

  // The context of the innermost binding of `name`, or 0 when there is none.
  std::uint32_t lookup(Atom name) const {
    auto it = heads_.find(name);
    // A name whose bindings were all popped stays in the map with head -1, so both cases mean
    // unbound. Zero can stand for "none" because it is the empty context, which no scope uses.
    if (it == heads_.end() || it->second < 0) return 0;
    return entries_[static_cast<std::size_t>(it->second)].ctxt;
  }

 private:
  struct Entry {
    std::int32_t* head;  // stable: unordered_map never moves its values
    std::int32_t prev;
    std::uint32_t ctxt;
  };
  // Names are not erased when a scope is left. Entries hold pointers to these values, and erasing
  // one would leave such a pointer dangling.
  std::unordered_map<Atom, std::int32_t> heads_;
  std::vector<Entry> entries_;
};

// The members shared by every declaration of one TypeScript namespace or enum in one scope:
// exported namespace members and enum members are in scope, unqualified, in all of them.
struct MergeGroup {
  std::uint32_t ctxt = 0;
  // May hold a name twice, for instance when two merged declarations export it. Both copies are
  // pushed with the group's context, so a lookup gives the same answer.
  std::vector<Atom> names;
};

// Identifies a merge group by the scope that declares it as well as by its name. Two `namespace N`
// blocks in one scope share a group, while an N inside another scope gets its own.
struct GroupKey {
  std::uint32_t ctxt;
  Atom name;
  friend bool operator==(const GroupKey&, const GroupKey&) = default;
};

struct GroupKeyHash {
  std::size_t operator()(const GroupKey& k) const noexcept {
    return std::hash<Atom>()(k.name) * 31 + k.ctxt;
  }
};

class Resolver;

// Adapter that leads walk_children back into the Resolver: visit_children starts the walk, and the
// child slots come back through Walker::visit to Resolver::visit. It keeps a reference to its
// Resolver, so the Resolver must not be copied or moved.
class Walker final : public Visitor {
 public:
  explicit Walker(Resolver& r) : r_(r) {}
  void visit(Node*& slot) override;

 private:
  Resolver& r_;
};

// Holds the state of one pass: the binding table, the mark, context and strictness of the current
// scope, and the merge groups. A construct that opens a scope calls enter_scope, declares its
// names, visits its code and then calls leave_scope. Declaring before visiting lets a use that
// stands above its declaration find it. The table must hold exactly the enclosing scopes' names at
// the moment an identifier is stamped.
class Resolver {
 public:
  Resolver(const AtomTable& atoms, HygieneData& hygiene, const ScopeOptions& options)
      : atoms_(atoms), hy_(hygiene), walker_(*this) {
    // Both contexts are one mark applied to the empty context, the same form enter_scope gives the
    // other scopes.
    unresolved_ctxt_ = hy_.apply_mark(SyntaxContext::empty(), options.unresolved_mark).as_u32();
    top_mark_ = options.top_level_mark;
    top_ctxt_ = hy_.apply_mark(SyntaxContext::empty(), top_mark_).as_u32();
    // If "arguments" was not interned, the program does not mention it, and functions need not
    // declare it.
    has_arguments_ = atoms_.find("arguments", &arguments_);
  }

  void run(Program& program) {
    cur_mark_ = top_mark_;
    cur_ctxt_ = top_ctxt_;
    // Strictness is settled before the declarations, because declare_function_scope reads
    // `strict_` to decide whether functions in blocks also get a `var` binding.
    strict_ = program.is_module || has_use_strict(program.body);
    declare_function_scope(program.body, {}, false);
    visit_list(program.body);
    table_.pop_to(0);
  }

  // Entry point for recursion into a node. Going through with_stack_room here covers the nesting
  // of statements and expressions in one place.
  void visit(Node* n) {
    with_stack_room([&] { visit_node(n); });
  }

 private:
  struct Saved {
    std::size_t table_mark;
    Mark mark;
    std::uint32_t ctxt;
    bool strict;
  };

  // Returns the state to hand back to leave_scope. Two sibling blocks `{ let a }` `{ let a }` get
  // different fresh marks and so different keys for a. The context is built on the empty one, not
  // on that of the enclosing scope, so a context names one scope rather than a path. `strict_` is
  // saved but left unchanged.
  Saved enter_scope() {
    Saved s{table_.mark(), cur_mark_, cur_ctxt_, strict_};
    cur_mark_ = hy_.fresh_mark(cur_mark_);
    cur_ctxt_ = hy_.apply_mark(SyntaxContext::empty(), cur_mark_).as_u32();
    return s;
  }
  // Drops the names declared since the matching enter_scope and restores the strictness too, so a
  // caller may set `strict_` freely after entering.
  void leave_scope(const Saved& s) {
    table_.pop_to(s.table_mark);
    cur_mark_ = s.mark;
    cur_ctxt_ = s.ctxt;
    strict_ = s.strict;
  }

  // Declaring a name twice in one scope, as in `var a; var a;`, adds a second entry with the same
  // context, which changes no lookup.
  void declare(Atom name) { table_.push(name, cur_ctxt_); }
  void declare_pattern(Node* pattern) {
    for_each_binding(pattern, [&](Ident* id) { declare(id->name); });
  }

  // Ignores null and nodes that are not identifiers, so callers can pass a name or reference
  // without testing it first.
  void stamp(Node* n) {
    if (n == nullptr || n->kind != NodeKind::Ident) return;
    Ident* id = n->as<Ident>();
    std::uint32_t c = table_.lookup(id->name);
    // No binding in the table means a global, which gets the unresolved context rather than the
    // empty one. The empty context stays reserved for names that are neither bindings nor
    // references.
    id->ctxt = c != 0 ? c : unresolved_ctxt_;
  }

  void visit_list(NodeList& list) {
    for (Node* n : list)
      if (n) visit(n);
  }
  void visit_children(Node* n) {
    // walk_children works on a slot. No visit in this pass replaces a node, so a local copy of the
    // pointer is enough.
    Node* slot = n;
    walk_children(slot, walker_);
  }

  // ---- Declarations -------------------------------------------------------------------------

  MergeGroup& group(std::uint32_t declaring_ctxt, Atom name) {
    // Finds the group or creates it with a context of its own. Collecting and visiting must pass
    // the same declaring context: collecting fills `names`, and a different key while visiting
    // would create a new group with no names, leaving the members unresolved.
    auto [it, inserted] = groups_.try_emplace(GroupKey{declaring_ctxt, name});
    if (inserted) {
      Mark m = hy_.fresh_mark(cur_mark_);
      it->second.ctxt = hy_.apply_mark(SyntaxContext::empty(), m).as_u32();
    }
    return it->second;
  }

  // Adds to `g` the value names that one exported declaration introduces. `export const { a, b: c
  // } = o` adds a and c. Types and type-only namespaces add nothing.
  void add_binding_names(MergeGroup& g, Node* decl) {
    switch (decl->kind) {
      case NodeKind::VarDecl:
        for (Node* d : decl->as<VarDecl>()->declarations)
          for_each_binding(d->as<VarDeclarator>()->id,
                           [&](Ident* id) { g.names.push_back(id->name); });
        break;
      case NodeKind::FunctionDecl:
      case NodeKind::ClassDecl: {
        Node* id = decl->kind == NodeKind::FunctionDecl ? decl->as<FunctionDecl>()->id
                                                        : decl->as<ClassDecl>()->id;
        if (id && id->kind == NodeKind::Ident) g.names.push_back(id->as<Ident>()->name);
        break;
      }
      case NodeKind::TsEnumDecl:
        g.names.push_back(decl->as<TsEnumDecl>()->id->as<Ident>()->name);
        break;
      case NodeKind::TsModuleDecl:
        if (is_namespace_with_name(decl) && is_instantiated(decl, instantiated_))
          g.names.push_back(decl->as<TsModuleDecl>()->id->as<Ident>()->name);
        break;
      case NodeKind::TsImportEquals:
        if (!decl->as<TsImportEquals>()->type_only)
          g.names.push_back(decl->as<TsImportEquals>()->id->as<Ident>()->name);
        break;
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt,
            VarDeclarator, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
            ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
            ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr, SuperExpr, NullLit,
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
            TsTypeAliasDecl, TsEnumMember, TsModuleBlock, TsExternalModuleRef, TsExportAssignment,
            TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs,
            TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember,
            TsOptionalType, TsRestType, TsUnionType, TsIntersectionType, TsConditionalType,
            TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType, TsTypeLiteral,
            TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType, TsTemplateLiteralType,
            TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature, TsMethodSignature,
            TsCallSignature, TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
        break;
    }
  }

  // Records the exported members of namespace `decl` (declared in the scope whose context is
  // `declaring_ctxt`) in its merge group, and those of the namespaces and enums it exports.
  void collect_namespace(Node* decl, std::uint32_t declaring_ctxt) {
    with_stack_room([&] { collect_namespace_here(decl, declaring_ctxt); });
  }

  void collect_namespace_here(Node* decl, std::uint32_t declaring_ctxt) {
    TsModuleDecl* d = decl->as<TsModuleDecl>();
    // The group is created before the body is looked at, so a namespace without a body still has
    // one.
    MergeGroup& g = group(declaring_ctxt, d->id->as<Ident>()->name);
    std::uint32_t gctxt = g.ctxt;
    if (d->body == nullptr) return;
    if (d->body->kind == NodeKind::TsModuleDecl) {
      // `namespace A.B {}`: B is an exported member of A.
      add_binding_names(g, d->body);
      // The group of A is the declaring context for B. visit_module goes down a dotted name in the
      // same way and so finds the same groups.
      collect_namespace(d->body, gctxt);
      return;
    }
    // For `namespace N { export const a = 1; const b = 2; }` the group receives a. The unexported
    // b is left to declare_function_scope, which puts it in the block's own scope, out of reach of
    // other declarations of N.
    for (Node* st : d->body->as<TsModuleBlock>()->body) {
      Node* exported = nullptr;
      if (st->kind == NodeKind::ExportNamedDecl && !st->as<ExportNamedDecl>()->type_only) {
        exported = st->as<ExportNamedDecl>()->declaration;
      } else if (st->kind == NodeKind::TsImportEquals && st->as<TsImportEquals>()->is_export) {
        exported = st;
      }
      // Reached for unexported statements and for export lists, which declare nothing new.
      if (exported == nullptr) continue;
      // `g` stays valid while nested groups are added: the map never moves its values.
      add_binding_names(g, exported);
      // The nested group is keyed by this group's context, the value `namespace_group_` holds when
      // visit_node later meets the exported declaration.
      if (is_namespace_with_name(exported)) collect_namespace(exported, gctxt);
      if (exported->kind == NodeKind::TsEnumDecl) collect_enum(exported, gctxt);
    }
  }

  // Adds the member names to the enum's group. It runs when the declaring scope is entered, so an
  // initialiser can refer to a member that a later declaration of the same enum provides.
  void collect_enum(Node* decl, std::uint32_t declaring_ctxt) {
    TsEnumDecl* e = decl->as<TsEnumDecl>();
    MergeGroup& g = group(declaring_ctxt, e->id->as<Ident>()->name);
    for (Node* m : e->members) {
      Node* id = m->as<TsEnumMember>()->id;
      if (id->kind == NodeKind::Ident) {
        g.names.push_back(id->as<Ident>()->name);
      } else if (id->kind == NodeKind::StrLit) {
        // `'a' = 1` is in scope as `a` too; a name never interned is never referred to.
        Atom a;
        if (atoms_.find(id->as<StrLit>()->value, &a)) g.names.push_back(a);
      }
    }
  }

  // Declares one statement's lexically scoped names (and, at a function's top level, its
  // function declarations) in the current scope. In a namespace block the exported ones belong
  // to the namespace's merge group instead.
  void declare_lexical_stmt(Node* st, bool namespace_block) {
    while (st->kind == NodeKind::LabeledStmt) st = st->as<LabeledStmt>()->body;
    switch (st->kind) {
      case NodeKind::VarDecl: {
        VarDecl* v = st->as<VarDecl>();
        // `var` names belong to the enclosing function and were pushed by VarCollector. Declaring
        // them here as well would give them the context of this block.
        if (v->var_kind == VarKind::Var) break;
        for (Node* d : v->declarations) declare_pattern(d->as<VarDeclarator>()->id);
        break;
      }
      case NodeKind::FunctionDecl: {
        Node* id = st->as<FunctionDecl>()->id;
        if (id) declare(id->as<Ident>()->name);
        break;
      }
      case NodeKind::ClassDecl: {
        Node* id = st->as<ClassDecl>()->id;
        if (id) declare(id->as<Ident>()->name);
        break;
      }
      case NodeKind::TsEnumDecl:
        // Two separate things are recorded: the members go to the merge group, and the enum's own
        // name is declared in the current scope like a class.
        collect_enum(st, cur_ctxt_);
        declare(st->as<TsEnumDecl>()->id->as<Ident>()->name);
        break;
      case NodeKind::TsModuleDecl:
        if (!is_namespace_with_name(st)) break;
        // The members are collected even for a namespace that holds just types, but its name is
        // declared only when it exists at run time.
        collect_namespace(st, cur_ctxt_);
        if (is_instantiated(st, instantiated_))
          declare(st->as<TsModuleDecl>()->id->as<Ident>()->name);
        break;
      case NodeKind::TsImportEquals: {
        TsImportEquals* ie = st->as<TsImportEquals>();
        // In a namespace block an exported alias is already in the merge group. Declaring it again
        // would hide the group's binding behind one of this block.
        if (ie->type_only || (ie->is_export && namespace_block)) break;
        declare(ie->id->as<Ident>()->name);
        break;
      }
      case NodeKind::ImportDecl: {
        ImportDecl* im = st->as<ImportDecl>();
        if (im->type_only) break;
        for (Node* s : im->specifiers) {
          if (s->kind == NodeKind::ImportSpecifier) {
            if (!s->as<ImportSpecifier>()->type_only)
              declare(s->as<ImportSpecifier>()->local->as<Ident>()->name);
          } else if (s->kind == NodeKind::ImportDefaultSpecifier) {
            declare(s->as<ImportDefaultSpecifier>()->local->as<Ident>()->name);
          } else if (s->kind == NodeKind::ImportNamespaceSpecifier) {
            declare(s->as<ImportNamespaceSpecifier>()->local->as<Ident>()->name);
          }
        }
        break;
      }
      case NodeKind::ExportNamedDecl: {
        ExportNamedDecl* e = st->as<ExportNamedDecl>();
        // collect_namespace has put the exported names of a namespace block in its merge group. A
        // second declaration here would shadow them with the block's context, and the merged
        // declarations would no longer agree on the key.
        if (e->declaration == nullptr || e->type_only || namespace_block) break;
        declare_lexical_stmt(e->declaration, false);
        break;
      }
      case NodeKind::ExportDefaultDecl: {
        Node* d = st->as<ExportDefaultDecl>()->declaration;
        // A default export that is an expression declares no name. A function or class does when
        // it has one, and an anonymous one is filtered out by the test of its id.
        if (d && (d->kind == NodeKind::FunctionDecl || d->kind == NodeKind::ClassDecl))
          declare_lexical_stmt(d, false);
        break;
      }
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt,
            VarDeclarator, ImportSpecifier, ImportDefaultSpecifier, ImportNamespaceSpecifier,
            ExportSpecifier, ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr,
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
            TsTypeAliasDecl, TsEnumMember, TsModuleBlock, TsExternalModuleRef, TsExportAssignment,
            TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs,
            TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember,
            TsOptionalType, TsRestType, TsUnionType, TsIntersectionType, TsConditionalType,
            TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType, TsTypeLiteral,
            TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType, TsTemplateLiteralType,
            TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature, TsMethodSignature,
            TsCallSignature, TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
        break;
    }
  }

  void declare_lexical(NodeList& body, bool namespace_block) {
    for (Node* st : body) declare_lexical_stmt(st, namespace_block);
  }

  // Lexical names of one block, for the Annex B clash test.
  struct BlockNames {
    std::vector<Atom> lexical;    // let, const, class, enum, ...
    std::vector<Atom> functions;  // function declarations
  };

  // Gathers names without declaring them. Functions are kept apart from the other lexical names
  // because annex_b treats the two differently for the block that holds the function.
  static void block_names(const NodeList& body, BlockNames& out) {
    for (Node* st : body) {
      while (st->kind == NodeKind::LabeledStmt) st = st->as<LabeledStmt>()->body;
      if (st->kind == NodeKind::VarDecl && st->as<VarDecl>()->var_kind != VarKind::Var) {
        for (Node* d : st->as<VarDecl>()->declarations)
          for_each_binding(d->as<VarDeclarator>()->id,
                           [&](Ident* id) { out.lexical.push_back(id->name); });
      } else if (st->kind == NodeKind::ClassDecl && st->as<ClassDecl>()->id) {
        out.lexical.push_back(st->as<ClassDecl>()->id->as<Ident>()->name);
      } else if (st->kind == NodeKind::FunctionDecl && st->as<FunctionDecl>()->id) {
        out.functions.push_back(st->as<FunctionDecl>()->id->as<Ident>()->name);
      } else if (st->kind == NodeKind::TsEnumDecl) {
        out.lexical.push_back(st->as<TsEnumDecl>()->id->as<Ident>()->name);
      } else if (is_namespace_with_name(st)) {
        out.lexical.push_back(st->as<TsModuleDecl>()->id->as<Ident>()->name);
      }
    }
  }

  static bool contains(const std::vector<Atom>& v, Atom a) {
    for (Atom x : v)
      if (x == a) return true;
    return false;
  }

  // Walks the statements of one function body (not into nested functions) and declares the
  // names that are `var`-scoped to it: `var` declarations and, in sloppy code, the Annex B
  // bindings of functions declared in blocks.
  class VarCollector {
   public:
    // Borrows the resolver's frame pool. That works because a collector does not enter nested
    // functions, so its walk is over before another collector starts using the pool from depth 0.
    VarCollector(Resolver& r, bool sloppy, bool namespace_block)
        : r_(r), sloppy_(sloppy), namespace_block_(namespace_block), frames_(r.frame_pool_) {}

    // The body itself gets no frame. Functions standing directly in it are declared by
    // declare_lexical, and clashes with its lexical names are tested in declare_function_scope.
    void top(const NodeList& body) {
      for (Node* st : body) stmt(st, true);
    }

    // Names that passed the test against the surrounding blocks. They are not declared yet:
    // declare_function_scope still compares them with the parameters and with the lexical names of
    // the whole body.
    std::vector<Atom> candidates;

   private:
    // The lexical names of the blocks around the statement being walked are only needed for
    // the Annex B test, so only sloppy code records them (in storage reused across scopes).
    BlockNames* push_frame() {
      if (!sloppy_) return nullptr;
      if (depth_ == frames_.size()) frames_.emplace_back();
      // The returned pointer holds until the next push_frame, which may grow the vector and move
      // its elements, so callers fill the frame before they walk further. Clearing instead of
      // replacing keeps the storage of an earlier block.
      BlockNames& f = frames_[depth_++];
      f.lexical.clear();
      f.functions.clear();
      return &f;
    }
    void pop_frame() {
      if (sloppy_) --depth_;
    }

    void block(const NodeList& body) {
      // The names of the whole block are gathered before its statements are walked, since a
      // clashing `let` may stand below the function.
      if (BlockNames* f = push_frame()) block_names(body, *f);
      for (Node* st : body) stmt(st, false);
      pop_frame();
    }

    void nested_function(Node* fn) {
      // `if (x) function f() {}` acts as if the function were alone in a block.
      push_frame();
      stmt(fn, false);
      pop_frame();
    }

    void stmt(Node* st, bool top_level) {
      // Takes null for an absent part, such as a missing `else`, loop initialiser or `finally`.
      if (st == nullptr) return;
      with_stack_room([&] { stmt_here(st, top_level); });
    }

    void stmt_here(Node* st, bool top_level) {
      switch (st->kind) {
        case NodeKind::VarDecl: {
          VarDecl* v = st->as<VarDecl>();
          // Declared at once in the resolver's current scope. That is still the function's scope
          // however deep the statement lies, because this walk opens no scopes.
          if (v->var_kind == VarKind::Var)
            for (Node* d : v->declarations) r_.declare_pattern(d->as<VarDeclarator>()->id);
          break;
        }
        case NodeKind::ExportNamedDecl:
          // Exported `var`s of a namespace belong to its merge group.
          if (!namespace_block_) stmt(st->as<ExportNamedDecl>()->declaration, top_level);
          break;
        case NodeKind::FunctionDecl:
          // A function directly in the body is an ordinary declaration. One inside a block may
          // additionally need a `var` binding, and then only in sloppy code.
          if (!top_level && sloppy_) annex_b(st->as<FunctionDecl>());
          break;
        case NodeKind::BlockStmt:
          block(st->as<BlockStmt>()->body);
          break;
        case NodeKind::IfStmt: {
          IfStmt* s = st->as<IfStmt>();
          for (Node* b : {s->consequent, s->alternate}) {
            if (b && b->kind == NodeKind::FunctionDecl) {
              nested_function(b);
            } else {
              stmt(b, false);
            }
          }
          break;
        }
        case NodeKind::LabeledStmt: {
          Node* b = st->as<LabeledStmt>()->body;
          // A labelled function at the top level is declared with the lexical names.
          if (!(top_level && b->kind == NodeKind::FunctionDecl)) stmt(b, top_level);
          break;
        }
        case NodeKind::ForStmt:
          // The initialiser may be a declaration or an expression. As a statement kind without
          // `var`s, an expression simply falls through the switch.
          stmt(st->as<ForStmt>()->init, false);
          stmt(st->as<ForStmt>()->body, false);
          break;
        case NodeKind::ForInStmt:
          stmt(st->as<ForInStmt>()->left, false);
          stmt(st->as<ForInStmt>()->body, false);
          break;
        case NodeKind::ForOfStmt:
          stmt(st->as<ForOfStmt>()->left, false);
          stmt(st->as<ForOfStmt>()->body, false);
          break;
        case NodeKind::WhileStmt:
          stmt(st->as<WhileStmt>()->body, false);
          break;
        case NodeKind::DoWhileStmt:
          stmt(st->as<DoWhileStmt>()->body, false);
          break;
        case NodeKind::WithStmt:
          stmt(st->as<WithStmt>()->body, false);
          break;
        case NodeKind::TryStmt: {
          TryStmt* t = st->as<TryStmt>();
          stmt(t->block, false);
          if (t->handler) {
            CatchClause* c = t->handler->as<CatchClause>();
            // A destructured catch parameter clashes with a `var` of the same name; a plain
            // one does not (Annex B.3.5).
            BlockNames* f = push_frame();
            if (f && c->param && c->param->kind != NodeKind::Ident)
              for_each_binding(c->param, [&](Ident* id) { f->lexical.push_back(id->name); });
            stmt(c->body, false);
            pop_frame();
          }
          stmt(t->finalizer, false);
          break;
        }
        case NodeKind::SwitchStmt: {
          SwitchStmt* s = st->as<SwitchStmt>();
          // The cases share one frame because they form one scope: a `let f` in the second case
          // clashes with a function f in the first.
          BlockNames* f = push_frame();
          if (f)
            for (Node* c : s->cases) block_names(c->as<SwitchCase>()->body, *f);
          for (Node* c : s->cases)
            for (Node* b : c->as<SwitchCase>()->body) stmt(b, false);
          pop_frame();
          break;
        }
          VARLO_JS_CASES(
              Program, ExprStmt, EmptyStmt, DebuggerStmt, ReturnStmt, BreakStmt, ContinueStmt,
              SwitchCase, ThrowStmt, CatchClause, VarDeclarator, ClassDecl, ImportDecl,
              ImportSpecifier, ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportSpecifier,
              ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr,
              SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
              TemplateElement, TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement,
              FunctionExpr, ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
              ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
              YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator,
              MethodDef, PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern,
              RestElement, JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment,
              JSXAttribute, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText,
              JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr,
              TsConstAssertion, TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl,
              TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl,
              TsModuleBlock, TsImportEquals, TsExternalModuleRef, TsExportAssignment,
              TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs,
              TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember,
              TsOptionalType, TsRestType, TsUnionType, TsIntersectionType, TsConditionalType,
              TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType, TsTypeLiteral,
              TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType,
              TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
              TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
              TsIndexSignature, TsExprWithTypeArgs, Invalid)
          break;
      }
    }

    // Decides whether a function in a block also asks for a binding in the enclosing function.
    // Async functions, generators and declarations without a body never do.
    void annex_b(FunctionDecl* f) {
      if (f->id == nullptr || f->is_async || f->is_generator || f->body == nullptr) return;
      Atom name = f->id->as<Ident>()->name;
      // The block holding the function may not declare the name otherwise; enclosing blocks
      // may not declare it at all.
      if (depth_ == 0) return;
      // Only the lexical names are tested for the function's own block. Its function names are
      // left out, since they include this very function and sloppy code allows `{ function f() {}
      // function f() {} }`.
      if (contains(frames_[depth_ - 1].lexical, name)) return;
      // Runs over the enclosing blocks, without the innermost one. For `{ let f; { function f() {}
      // } }` the depth is 2, frame 0 holds f as a lexical name, and f gets no `var` binding.
      for (std::size_t i = 0; i + 1 < depth_; ++i) {
        if (contains(frames_[i].lexical, name) || contains(frames_[i].functions, name)) return;
      }
      candidates.push_back(name);
    }

    Resolver& r_;
    bool sloppy_;
    bool namespace_block_;
    std::vector<BlockNames>& frames_;
    std::size_t depth_ = 0;
  };

  // Declares every name of a function-like scope (program, function body, static block,
  // namespace block): hoisted `var`s, Annex B functions, then the lexical declarations.
  // `params` holds the names of the parameters.
  void declare_function_scope(NodeList& body, std::span<const Atom> params, bool namespace_block) {
    // `strict_` must already have the value for this body. The caller must also have entered the
    // scope, as the names are pushed with the current context.
    VarCollector vars(*this, !strict_, namespace_block);
    vars.top(body);
    // The names of the body are gathered just when a candidate exists, which spares the extra pass
    // for bodies without functions in blocks.
    if (!vars.candidates.empty()) {
      BlockNames top;
      block_names(body, top);
      for (Atom name : vars.candidates) {
        if (contains(top.lexical, name)) continue;
        // In `function g(f) { { function f() {} } }` the parameter keeps the name, and the block's
        // function stays visible in its block alone.
        if (std::find(params.begin(), params.end(), name) != params.end()) continue;
        declare(name);
      }
    }
    // The names pushed above have the same current context, so the order of the two steps does not
    // change what a lookup returns.
    declare_lexical(body, namespace_block);
  }

  // ---- Visiting -----------------------------------------------------------------------------

  void visit_function(Function* f, bool is_expression) {
    // Taken before a possible name scope, so that one leave_scope at the end removes that scope.
    // The value enter_scope returns below can therefore be dropped.
    Saved outer{table_.mark(), cur_mark_, cur_ctxt_, strict_};
    bool has_name_scope = false;
    if (f->id) {
      if (is_expression) {
        // A named function expression sees its own name in a scope of its own.
        enter_scope();
        has_name_scope = true;
        declare(f->id->as<Ident>()->name);
      }
      // A declaration's name was pushed when the enclosing scope was entered. For a function in a
      // block the innermost binding is the block's, so the name takes that one and not the extra
      // `var` binding.
      stamp(f->id);
    }
    BlockStmt* body = f->body ? f->body->as<BlockStmt>() : nullptr;
    // Computed before the parameters are visited, because "use strict" in the body governs the
    // parameter list as well.
    bool strict = strict_ || (body && has_use_strict(body->body));
    visit_params_and_body(f->params, body, nullptr, strict, /*is_arrow=*/false);
    if (has_name_scope) leave_scope(outer);
  }

  void visit_params_and_body(NodeList& params, BlockStmt* body, Node* expr_body, bool strict,
                             bool is_arrow) {
    // Scope of the parameters and `arguments`, and of the body too when the parameters run no
    // code. Exactly one of `body` and `expr_body` carries the code of an arrow function; a
    // function without a body has neither.
    Saved s = enter_scope();
    strict_ = strict;
    // An arrow function has no `arguments` of its own, so the name there resolves to that of an
    // enclosing function, or to a global.
    if (!is_arrow && has_arguments_) declare(arguments_);
    // Parameter names go to a scratch stack shared by all functions (nested functions in
    // default values push above them and truncate back).
    std::size_t names_begin = param_scratch_.size();
    bool simple = true;
    for (Node* p : params) {
      if (p->kind == NodeKind::Param) {
        Node* pat = p->as<Param>()->pattern;
        // A TypeScript `this` parameter gives the type of `this` and binds nothing. visit_node
        // skips it likewise, so it keeps the empty context.
        if (pat && pat->kind == NodeKind::Ident && pat->as<Ident>()->name.is("this")) continue;
      }
      for_each_binding(p, [&](Ident* id) {
        declare(id->name);
        param_scratch_.push_back(id->name);
      });
      if (pattern_has_expression(p)) simple = false;
    }
    // Runs after all parameters are declared and before the body's names are, so a default can
    // refer to other parameters but not to a `var` of the body.
    for (Node* p : params) visit(p);
    if (body) {
      Saved inner{};
      // In `function f(x, g = () => x) { var x; }` the closure's x is the parameter and the body's
      // x is another variable. The extra scope gives them different contexts. With plain
      // parameters `var x` and the parameter x are one binding, so they share a scope.
      if (!simple) inner = enter_scope();
      // The span is made after the parameters were visited, as nested functions in defaults may
      // grow the scratch vector and move its storage. declare_function_scope does not push to it,
      // so the span stays valid during the call.
      declare_function_scope(body->body,
                             std::span<const Atom>(param_scratch_.data() + names_begin,
                                                   param_scratch_.size() - names_begin),
                             false);
      // The names are needed for the declarations only. Truncating before the body is visited lets
      // nested functions reuse the space.
      param_scratch_.resize(names_begin);
      visit_list(body->body);
      if (!simple) leave_scope(inner);
    } else {
      param_scratch_.resize(names_begin);
      if (expr_body) visit(expr_body);
    }
    leave_scope(s);
  }

  void visit_class(Class* c, bool is_expression) {
    // Class decorators run where the class stands, outside its name's scope.
    for (Node* d : c->decorators) visit(d);
    Saved outer{table_.mark(), cur_mark_, cur_ctxt_, strict_};
    bool has_name_scope = false;
    if (c->id) {
      if (is_expression) {
        // A class expression sees its name in a scope of its own, as a function expression does. A
        // declaration's name was already declared by the enclosing scope.
        enter_scope();
        has_name_scope = true;
        declare(c->id->as<Ident>()->name);
      }
      stamp(c->id);
    }
    // Class code is always strict.
    strict_ = true;
    // Visited inside the name scope and as strict code, so in `class A extends f(A) {}` the inner
    // A means the class being defined.
    if (c->super_class) visit(c->super_class);
    if (c->body) {
      for (Node* m : c->body->as<ClassBody>()->members) visit(m);
    }
    if (has_name_scope) {
      leave_scope(outer);
    } else {
      // No scope was opened for a declaration or an unnamed class, so the strictness is the one
      // thing to put back.
      strict_ = outer.strict;
    }
  }

  // Pushes the block's lexical names before visiting it. `var`s inside were hoisted when the
  // enclosing function was entered and are found further down the table.
  void visit_block(NodeList& body) {
    Saved s = enter_scope();
    declare_lexical(body, false);
    visit_list(body);
    leave_scope(s);
  }

  void visit_statement_scope(Node* stmt) {
    // The body of `if`/`else` written as a bare function declaration (sloppy Annex B).
    if (stmt->kind == NodeKind::FunctionDecl) {
      // Counterpart of VarCollector::nested_function: the function is declared in a scope of its
      // own, as if braces stood around it.
      Saved s = enter_scope();
      declare_lexical_stmt(stmt, false);
      visit(stmt);
      leave_scope(s);
    } else {
      visit(stmt);
    }
  }

  // A `let` or `const` head needs a scope around the loop. A `var` head is already hoisted, and an
  // expression or an absent head declares nothing.
  bool is_lexical_head(const Node* n) const {
    return n && n->kind == NodeKind::VarDecl && n->as<VarDecl>()->var_kind != VarKind::Var;
  }

  void visit_enum(TsEnumDecl* e, std::uint32_t declaring_ctxt) {
    stamp(e->id);
    // The key has to match the one collect_enum used. `enum E { A } enum E { B = A }` works
    // because both declarations find one group, and it lists A and B.
    MergeGroup& g = group(declaring_ctxt, e->id->as<Ident>()->name);
    std::size_t m = table_.mark();
    // Pushed with the group's context instead of the current one. The members stamped below
    // therefore get the same key in each merged declaration.
    for (Atom a : g.names) table_.push(a, g.ctxt);
    for (Node* member : e->members) {
      TsEnumMember* em = member->as<TsEnumMember>();
      stamp(em->id);
      if (em->init) visit(em->init);
    }
    table_.pop_to(m);
  }

  void visit_module(TsModuleDecl* d, std::uint32_t declaring_ctxt) {
    if (!is_namespace_with_name(d)) {
      // `declare module "m" {}` and `declare global {}`: their own world of declarations.
      if (d->body && d->body->kind == NodeKind::TsModuleBlock) {
        Saved s = enter_scope();
        NodeList& body = d->body->as<TsModuleBlock>()->body;
        declare_function_scope(body, {}, false);
        std::uint32_t saved_group = namespace_group_;
        // Exports inside such a block belong to no merge group, so an enclosing namespace's group
        // must not apply to them. It is put back afterwards.
        namespace_group_ = 0;
        visit_list(body);
        namespace_group_ = saved_group;
        leave_scope(s);
      }
      return;
    }
    // The name of a type-only namespace was not declared. Stamping it would tie it to an outer
    // binding of the same name or mark it as a global, so it keeps the empty context.
    if (is_instantiated(d, instantiated_)) stamp(d->id);
    MergeGroup& g = group(declaring_ctxt, d->id->as<Ident>()->name);
    std::uint32_t gctxt = g.ctxt;
    std::size_t m = table_.mark();
    // Pushed before the block's own names, so a local declaration inside the block hides an
    // exported member that comes from another declaration of the namespace.
    for (Atom a : g.names) table_.push(a, gctxt);
    if (d->body && d->body->kind == NodeKind::TsModuleDecl) {
      with_stack_room([&] { visit_module(d->body->as<TsModuleDecl>(), gctxt); });
    } else if (d->body) {
      Saved s = enter_scope();
      NodeList& body = d->body->as<TsModuleBlock>()->body;
      // With `true` the exported names are left out, as they are in the table already through the
      // group.
      declare_function_scope(body, {}, true);
      std::uint32_t saved_group = namespace_group_;
      // Tells the ExportNamedDecl case of visit_node which group the namespaces and enums exported
      // from this block are keyed by.
      namespace_group_ = gctxt;
      visit_list(body);
      namespace_group_ = saved_group;
      leave_scope(s);
    }
    table_.pop_to(m);
  }

  // Namespaces and enums are keyed to their merge group by the scope they are declared in: the
  // enclosing namespace's group when exported from a namespace block, else the current scope.
  void visit_merged(Node* decl, std::uint32_t declaring_ctxt) {
    if (decl->kind == NodeKind::TsEnumDecl) {
      visit_enum(decl->as<TsEnumDecl>(), declaring_ctxt);
    } else {
      visit_module(decl->as<TsModuleDecl>(), declaring_ctxt);
    }
  }

  void visit_jsx_name(Node* name) {
    if (name == nullptr) return;
    if (name->kind == NodeKind::Ident) {
      // A lower-case or dashed tag is an intrinsic element, not a reference.
      std::string_view text = name->as<Ident>()->name.view();
      bool intrinsic = !text.empty() && ((text[0] >= 'a' && text[0] <= 'z') ||
                                         text.find('-') != std::string_view::npos);
      // `<div>` and `<my-tag>` keep the empty context, while `<Foo>` is stamped as a reference to
      // Foo.
      if (!intrinsic) stamp(name);
    } else if (name->kind == NodeKind::JSXMemberExpr) {
      Node* obj = name->as<JSXMemberExpr>()->object;
      while (obj->kind == NodeKind::JSXMemberExpr) obj = obj->as<JSXMemberExpr>()->object;
      // In `<a.b.c>` the leftmost object is a variable reference even in lower case, and b and c
      // are property names.
      stamp(obj);
    }
  }

  // Handles one node by kind. A case that returns has visited what it needs, and one that breaks
  // goes on to visit_children, where every identifier reached is stamped. A node kind with an
  // identifier that is neither a binding nor a reference therefore needs a case of its own.
  void visit_node(Node* n) {
    if (is_type_only_kind(n->kind)) return;
    switch (n->kind) {
      case NodeKind::Ident:
        stamp(n);
        return;
      case NodeKind::BlockStmt:
        visit_block(n->as<BlockStmt>()->body);
        return;
      // A static block is function-like: its `var`s stay inside, and it is strict. `strict_` is
      // set before the declarations because they depend on it.
      case NodeKind::StaticBlock: {
        Saved s = enter_scope();
        strict_ = true;
        declare_function_scope(n->as<StaticBlock>()->body, {}, false);
        visit_list(n->as<StaticBlock>()->body);
        leave_scope(s);
        return;
      }
      case NodeKind::FunctionDecl:
        visit_function(n->as<FunctionDecl>(), false);
        return;
      case NodeKind::FunctionExpr:
        visit_function(n->as<FunctionExpr>(), true);
        return;
      case NodeKind::ArrowFunction: {
        ArrowFunction* a = n->as<ArrowFunction>();
        BlockStmt* body = a->is_expression ? nullptr : a->body->as<BlockStmt>();
        bool strict = strict_ || (body && has_use_strict(body->body));
        // An expression body is passed apart from a block body, since it has no declarations or
        // directives to collect.
        visit_params_and_body(a->params, body, a->is_expression ? a->body : nullptr, strict, true);
        return;
      }
      case NodeKind::ClassDecl:
        visit_class(n->as<ClassDecl>(), false);
        return;
      case NodeKind::ClassExpr:
        visit_class(n->as<ClassExpr>(), true);
        return;
      case NodeKind::Param: {
        Param* p = n->as<Param>();
        for (Node* d : p->decorators) visit(d);
        if (p->pattern && p->pattern->kind == NodeKind::Ident &&
            p->pattern->as<Ident>()->name.is("this"))
          return;
        if (p->pattern) visit(p->pattern);
        return;
      }
      case NodeKind::CatchClause: {
        CatchClause* c = n->as<CatchClause>();
        Saved s = enter_scope();
        // The parameter lives in a scope around the catch block. The block then opens its own
        // scope when visited.
        declare_pattern(c->param);
        if (c->param) visit(c->param);
        if (c->body) visit(c->body);
        leave_scope(s);
        return;
      }
      case NodeKind::ForStmt: {
        ForStmt* f = n->as<ForStmt>();
        // Without a `let` or `const` head no scope is needed, and the generic walk at the end
        // handles the loop.
        if (!is_lexical_head(f->init)) break;
        Saved s = enter_scope();
        declare_lexical_stmt(f->init, false);
        visit_children(n);
        leave_scope(s);
        return;
      }
      case NodeKind::ForInStmt:
      case NodeKind::ForOfStmt: {
        Node* left =
            n->kind == NodeKind::ForInStmt ? n->as<ForInStmt>()->left : n->as<ForOfStmt>()->left;
        if (!is_lexical_head(left)) break;
        Saved s = enter_scope();
        // The head is declared before the iterated expression is visited, so in `for (const x of
        // x)` both names are the loop's x, in line with the language's scoping.
        declare_lexical_stmt(left, false);
        visit_children(n);
        leave_scope(s);
        return;
      }
      case NodeKind::SwitchStmt: {
        SwitchStmt* sw = n->as<SwitchStmt>();
        // Visited outside the scope of the cases: in `switch (x) { case 0: let x; }` the
        // discriminant is the outer x.
        visit(sw->discriminant);
        Saved s = enter_scope();
        // The names of all cases are declared first, because they share one scope and an earlier
        // case may mention a name declared in a later one.
        for (Node* c : sw->cases) declare_lexical(c->as<SwitchCase>()->body, false);
        for (Node* c : sw->cases) visit(c);
        leave_scope(s);
        return;
      }
      case NodeKind::IfStmt: {
        IfStmt* s = n->as<IfStmt>();
        visit(s->test);
        visit_statement_scope(s->consequent);
        if (s->alternate) visit_statement_scope(s->alternate);
        return;
      }
      case NodeKind::LabeledStmt:
        // The label itself is not visited and keeps the empty context. The same holds for the
        // target of `break` and `continue`.
        visit(n->as<LabeledStmt>()->body);
        return;
      case NodeKind::BreakStmt:
      case NodeKind::ContinueStmt:
        return;
      case NodeKind::MemberExpr: {
        MemberExpr* m = n->as<MemberExpr>();
        visit(m->object);
        // In `a.b` the b is a property name and is left alone; in `a[b]` it is a reference.
        if (m->computed) visit(m->property);
        return;
      }
      case NodeKind::MetaProperty:
      case NodeKind::PrivateName:
        return;
      case NodeKind::Property: {
        Property* p = n->as<Property>();
        // Serves object literals and patterns alike. In `{ a: b }` the b is stamped and a keeps
        // the empty context, while `{ [a]: b }` stamps both.
        if (p->computed) visit(p->key);
        if (p->value) visit(p->value);
        return;
      }
      case NodeKind::MethodDef: {
        MethodDef* m = n->as<MethodDef>();
        for (Node* d : m->decorators) visit(d);
        if (m->computed) visit(m->key);
        if (m->value) visit(m->value);
        return;
      }
      case NodeKind::PropertyDef: {
        PropertyDef* p = n->as<PropertyDef>();
        for (Node* d : p->decorators) visit(d);
        if (p->computed) visit(p->key);
        if (p->value) visit(p->value);
        return;
      }
      case NodeKind::ImportDecl: {
        ImportDecl* im = n->as<ImportDecl>();
        if (im->type_only) return;
        for (Node* s : im->specifiers) {
          if (s->kind == NodeKind::ImportSpecifier) {
            // The local name is a binding of this program. The imported name belongs to the other
            // module and is not stamped.
            if (!s->as<ImportSpecifier>()->type_only) stamp(s->as<ImportSpecifier>()->local);
          } else if (s->kind == NodeKind::ImportDefaultSpecifier) {
            stamp(s->as<ImportDefaultSpecifier>()->local);
          } else if (s->kind == NodeKind::ImportNamespaceSpecifier) {
            stamp(s->as<ImportNamespaceSpecifier>()->local);
          }
        }
        return;
      }
      case NodeKind::ExportNamedDecl: {
        ExportNamedDecl* e = n->as<ExportNamedDecl>();
        if (e->type_only) return;
        if (e->declaration) {
          NodeKind k = e->declaration->kind;
          // Uses the namespace's group as the declaring context, matching the key under which
          // collect_namespace recorded the members. The current context would lead to a different,
          // empty group.
          if (namespace_group_ != 0 && (k == NodeKind::TsEnumDecl || k == NodeKind::TsModuleDecl)) {
            visit_merged(e->declaration, namespace_group_);
          } else {
            visit(e->declaration);
          }
        }
        // `export { a as b }` refers to the local `a`; with a source it names another module's.
        if (e->source == nullptr) {
          for (Node* s : e->specifiers) {
            ExportSpecifier* es = s->as<ExportSpecifier>();
            if (!es->type_only) stamp(es->local);
          }
        }
        return;
      }
      case NodeKind::ExportDefaultDecl: {
        Node* d = n->as<ExportDefaultDecl>()->declaration;
        if (d) visit(d);
        return;
      }
      case NodeKind::ExportAllDecl:
      case NodeKind::TsNamespaceExport:
        return;
      case NodeKind::ImportExpr: {
        ImportExpr* ie = n->as<ImportExpr>();
        if (ie->source) visit(ie->source);
        if (ie->options) visit(ie->options);
        return;
      }
      case NodeKind::JSXOpeningElement: {
        JSXOpeningElement* o = n->as<JSXOpeningElement>();
        visit_jsx_name(o->name);
        for (Node* a : o->attributes) visit(a);
        return;
      }
      case NodeKind::JSXClosingElement:
        visit_jsx_name(n->as<JSXClosingElement>()->name);
        return;
      case NodeKind::JSXAttribute: {
        JSXAttribute* a = n->as<JSXAttribute>();
        if (a->value) visit(a->value);
        return;
      }
      case NodeKind::JSXMemberExpr:
      case NodeKind::JSXNamespacedName:
        visit_jsx_name(n);
        return;
      case NodeKind::TsEnumDecl:
      case NodeKind::TsModuleDecl:
        // Here the current context is the declaring one, as it was in declare_lexical_stmt. No
        // scope may be entered between the declaration of the names and this call, or the group
        // would not be found.
        visit_merged(n, cur_ctxt_);
        return;
      case NodeKind::TsImportEquals: {
        TsImportEquals* ie = n->as<TsImportEquals>();
        if (ie->type_only) return;
        stamp(ie->id);
        // `import x = A.B.C` reads the value `A`; `require("m")` names a module.
        Node* ref = ie->module_ref;
        while (ref && ref->kind == NodeKind::TsQualifiedName)
          ref = ref->as<TsQualifiedName>()->left;
        // For `require("m")` the reference is not an identifier, and stamp leaves it alone.
        stamp(ref);
        return;
      }
        VARLO_JS_CASES(
            Program, ExprStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, SwitchCase, ThrowStmt,
            TryStmt, WhileStmt, DoWhileStmt, VarDecl, VarDeclarator, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportSpecifier, ExportDefaultExpr,
            ThisExpr, SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
            TemplateElement, TaggedTemplate, ArrayExpr, ObjectExpr, SpreadElement, UnaryExpr,
            UpdateExpr, BinaryExpr, AssignExpr, ConditionalExpr, CallExpr, NewExpr, ChainExpr,
            SequenceExpr, ParenExpr, YieldExpr, AwaitExpr, ClassBody, Decorator, ArrayPattern,
            ObjectPattern, AssignPattern, RestElement, JSXElement, JSXFragment, JSXSpreadAttribute,
            JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr,
            TsConstAssertion, TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl,
            TsInterfaceBody, TsTypeAliasDecl, TsEnumMember, TsModuleBlock, TsExternalModuleRef,
            TsExportAssignment, TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs,
            TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember,
            TsOptionalType, TsRestType, TsUnionType, TsIntersectionType, TsConditionalType,
            TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType, TsTypeLiteral,
            TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType, TsTemplateLiteralType,
            TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature, TsMethodSignature,
            TsCallSignature, TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
        break;
    }
    // Reached by the kinds with no special scoping and by loops without a lexical head.
    visit_children(n);
  }

  const AtomTable& atoms_;
  HygieneData& hy_;
  Walker walker_;
  BindingTable table_;
  // Kept for the whole pass. Groups are filled when the declaring scope is entered and read when
  // the declarations are visited.
  std::unordered_map<GroupKey, MergeGroup, GroupKeyHash> groups_;
  InstantiatedMemo instantiated_;
  // Parameter names of the functions whose parameter lists are being processed, used as a stack
  // through the `names_begin` offsets.
  std::vector<Atom> param_scratch_;
  std::vector<BlockNames> frame_pool_;
  std::uint32_t unresolved_ctxt_ = 0;
  std::uint32_t top_ctxt_ = 0;
  Mark top_mark_;
  Mark cur_mark_;
  std::uint32_t cur_ctxt_ = 0;
  // Must be set before declare_function_scope is called for a body, since that call reads it.
  bool strict_ = false;
  bool has_arguments_ = false;
  Atom arguments_;
  // Merge group of the namespace whose block is being visited (0 outside namespaces).
  std::uint32_t namespace_group_ = 0;
};

// Defined after Resolver because it needs the complete class.
void Walker::visit(Node*& slot) {
  r_.visit(slot);
}

}  // namespace

void resolve_scopes(Program& program, const AtomTable& atoms, const ScopeOptions& options) {
  HygieneData* hygiene = current_hygiene();
  if (hygiene == nullptr) {
    // Without an installed table the marks in `options` mean nothing; resolve in a private
    // table so the pass still gives every binding one consistent identity.
    HygieneScope local;
    Resolver(atoms, local.data(), options).run(program);
    return;
  }
  // The Resolver and its tables end with this statement. What stays is the context number in each
  // stamped identifier, with the marks and contexts recorded in the installed table.
  Resolver(atoms, *hygiene, options).run(program);
}

}  // namespace varlo::js
