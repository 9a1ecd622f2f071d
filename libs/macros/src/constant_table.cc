/*
 * Keeps a table from bindings to build-time results, where a result is either a value or the span
 * to blame for not having one. An initializer is evaluated once, then its result is passed down
 * the declared pattern, the array and object binders recursing through `bind_pattern` until an
 * identifier is reached and stored. Failures take the same route as values, so a name whose value
 * is unknown gets a failed entry. Evaluation reads this same table, so declarations have to be
 * recorded in source order for later ones to build on earlier ones. The two invalidation methods
 * turn a stored value into a failure afterwards.
 */
#include "varlo/macros/constant_table.h"

#include <string>
#include <utility>

#include "varlo/macros/evaluate.h"
#include "varlo/macros/text_form.h"
#include "varlo/macros/value_access.h"

namespace varlo::macros {

namespace {

using js::Node;
using js::NodeKind;
using js::Span;

// Builds the failed form of a result; the span names the expression that an error would point at.
EvalResult error_at(Span span) {
  return unexpected(span);
}

}  // namespace

// A binding stored again takes the newest result, even when a failure replaces a value.
void ConstantTable::set(const BindingKey& key, EvalResult result) {
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second = std::move(result);
  } else {
    entries_.emplace(key, std::move(result));
  }
}

void ConstantTable::record_const_declaration(const js::VarDecl& decl) {
  // An ambient `declare const` has no value at run time.
  if (decl.var_kind != js::VarKind::Const || decl.declare) return;
  // Each declarator is bound before the next is evaluated, so in `const a = 1, b = a` the table
  // already holds `a` when `b` is computed.
  for (const Node* d : decl.declarations) {
    const auto* declarator = d->as<js::VarDeclarator>();
    // Without an initializer there is nothing to evaluate, so the name gets no entry at all, not a
    // failed one.
    if (declarator->init == nullptr || declarator->id == nullptr) continue;
    bind_pattern(declarator->id, evaluate(declarator->init, *this));
  }
}

// Stores `result` under the names in `pattern`, recursing for nested patterns. A failed `result`
// is accepted too and reaches the names inside with its original span.
void ConstantTable::bind_pattern(const Node* pattern, const EvalResult& result) {
  if (pattern == nullptr) return;
  switch (pattern->kind) {
    case NodeKind::Ident:
      set(BindingKey::of(*pattern->as<js::Ident>()), result);
      return;
    case NodeKind::ArrayPattern:
      bind_array_pattern(*pattern->as<js::ArrayPattern>(), result);
      return;
    case NodeKind::ObjectPattern:
      bind_object_pattern(*pattern->as<js::ObjectPattern>(), result);
      return;
      // `AssignPattern` and `RestElement` belong here because the array and object binders unwrap
      // them and pass on only the inner target.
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
          ImportExpr, Param, ClassBody, Decorator, MethodDef, PropertyDef, StaticBlock,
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
      return;  // other pattern kinds bind nothing
  }
}

void ConstantTable::bind_array_pattern(const js::ArrayPattern& pattern, const EvalResult& result) {
  for (std::uint32_t i = 0; i < pattern.elements.size(); ++i) {
    const Node* element = pattern.elements[i];
    if (element == nullptr) continue;  // a hole still takes its position
    const Node* target = element;
    // `target` is the pattern to bind, while `element` keeps the wrapper, whose kind selects the
    // rule below and whose span takes the blame.
    if (element->kind == NodeKind::RestElement) {
      target = element->as<js::RestElement>()->argument;
    } else if (element->kind == NodeKind::AssignPattern) {
      target = element->as<js::AssignPattern>()->left;
    }
    // Passing the failure on unchanged keeps the blame on the expression that first failed instead
    // of moving it to this element.
    if (!result) {
      bind_pattern(target, result);
      continue;
    }
    const MacroValue& v = result.value();
    if (!v.is_array()) {
      bind_pattern(target, error_at(element->span));
      continue;
    }
    const auto& items = v.as_array();
    if (element->kind == NodeKind::RestElement) {
      // Guards the iterator arithmetic below: `begin() + i` is valid only up to `end()`. With `[a,
      // ...r] = [1]`, `i` is 1 and equals the size, so `r` becomes an empty array.
      if (i > items.size()) {
        bind_pattern(target, error_at(element->span));
      } else {
        bind_pattern(target, MacroValue::array(MacroValue::Array(items.begin() + i, items.end())));
      }
    } else if (element->kind == NodeKind::AssignPattern) {
      if (i < items.size()) {
        bind_pattern(target, items[i]);
      } else {
        // Earlier elements are already stored when a default is evaluated: for `[a, b = a] = [1]`,
        // index 1 is past the end, so `a` is evaluated with 1 in the table.
        bind_pattern(target, evaluate(element->as<js::AssignPattern>()->right, *this));
      }
    } else if (i < items.size()) {
      bind_pattern(target, items[i]);
    } else {
      bind_pattern(target, error_at(element->span));
    }
  }
}

void ConstantTable::bind_object_pattern(const js::ObjectPattern& pattern,
                                        const EvalResult& result) {
  // Keys named by the properties so far, in text form, which a rest element must leave out. This
  // relies on the rest element coming last, as JavaScript's grammar requires.
  std::unordered_set<std::string> used;
  for (const Node* p : pattern.properties) {
    if (p->kind == NodeKind::RestElement) {
      const Node* target = p->as<js::RestElement>()->argument;
      if (!result) {
        bind_pattern(target, result);
      } else if (!result.value().is_object()) {
        bind_pattern(target, error_at(p->span));
      } else {
        // Copies the remaining entries in their original order: `{ a, ...r }` on `{ a: 1, b: 2 }`
        // gives `r` the object `{ b: 2 }`.
        MacroObject rest;
        for (const auto& entry : result.value().as_object())
          if (!used.count(entry.key)) rest.insert_or_assign(entry.key, entry.value);
        bind_pattern(target, MacroValue::object(std::move(rest)));
      }
      continue;
    }
    if (p->kind != NodeKind::Property) continue;
    const auto* prop = p->as<js::Property>();

    // The sub-pattern and its default (`k: p = d` and `a = d` carry an AssignPattern).
    const Node* target = prop->value;
    const Node* fallback = nullptr;
    if (target != nullptr && target->kind == NodeKind::AssignPattern) {
      fallback = target->as<js::AssignPattern>()->right;
      target = target->as<js::AssignPattern>()->left;
    }

    if (prop->shorthand) {
      std::string key(prop->key->as<js::Ident>()->name.view());
      used.insert(key);
      if (!result) {
        bind_pattern(target, result);
        continue;
      }
      const MacroValue& v = result.value();
      if (v.is_object()) {
        if (const MacroValue* entry = v.as_object().find(key)) {
          bind_pattern(target, *entry);
          continue;
        }
      } else if (v.is_string() && key == "length") {
        bind_pattern(target, MacroValue::number(static_cast<double>(v.as_string().size())));
        continue;
      }
      // A shorthand property without a default blames the whole property, whereas the longer forms
      // below blame the key.
      bind_pattern(target, fallback ? evaluate(fallback, *this) : error_at(prop->span));
      continue;
    }

    if (!result) {
      bind_pattern(target, result);
      continue;
    }
    const MacroValue& v = result.value();
    const Node* key = prop->key;
    // Starts out as a failure at the key, so a branch below only has to act when its read
    // succeeds.
    EvalResult chosen = error_at(key->span);
    if (prop->computed) {
      EvalResult k = evaluate(key, *this);
      if (!k) {
        bind_pattern(target, k);
        continue;
      }
      // Number keys are noted by their text form, the same form `index_access` uses to look them
      // up in an object. For `{ [1]: x, ...r }` on `{ "1": 5, "2": 6 }`, `x` is 5 and `r` keeps
      // only "2".
      std::string text;
      if (k.value().is_string() || k.value().is_number()) {
        append_text_form(text, k.value());
        used.insert(std::move(text));
      }
      if (auto got = index_access(v, k.value())) chosen = std::move(*got);
    } else if (key->kind == NodeKind::Ident || key->kind == NodeKind::StrLit) {
      std::string text(key->kind == NodeKind::Ident ? key->as<js::Ident>()->name.view()
                                                    : key->as<js::StrLit>()->value);
      if (v.is_object()) {
        if (const MacroValue* entry = v.as_object().find(text)) chosen = *entry;
      } else if (v.is_string() && text == "length") {
        chosen = MacroValue::number(static_cast<double>(v.as_string().size()));
      }
      // Must follow the lookup above, since the move gives up `text`.
      used.insert(std::move(text));
    } else if (key->kind == NodeKind::NumLit) {
      double n = key->as<js::NumLit>()->value;
      // The text comes from the numeric value, not the spelling, so a key written `0x10` is noted
      // as "16".
      used.insert(number_text(n));
      if (v.is_array()) {
        std::uint64_t i = index_from_number(n);
        if (i < v.as_array().size()) chosen = v.as_array()[i];
      }
    }
    // Big-integer keys keep the error at the key.
    if (!chosen && fallback != nullptr) chosen = evaluate(fallback, *this);
    bind_pattern(target, chosen);
  }
}

// Drops a stored array or object, whose contents could be changed through a reference to it. A
// string or number stays usable, as it cannot change in place.
void ConstantTable::invalidate_identifier(const js::Ident& ident) {
  auto it = entries_.find(BindingKey::of(ident));
  // An entry that has already failed is left alone, so the first blamed span survives.
  if (it == entries_.end() || !it->second) return;
  const MacroValue& v = it->second.value();
  if (v.is_array() || v.is_object()) it->second = error_at(ident.span);
}

// Marks the binding whose member is written as unknown, blaming `blame`. Unlike
// `invalidate_identifier`, it does so whatever kind of value is stored.
void ConstantTable::invalidate_member_object(const js::MemberExpr& member, Span blame) {
  // `(o).a = 1`, `o!.a = 1` and `(o as T).a = 1` write into `o` just the same.
  const Node* object = js::skip_type_wrappers(member.object);
  // Parentheses and type wrappers can alternate, as in `((o as T)!).a`, so wrappers are skipped
  // again after each parenthesis until `o` itself is reached.
  while (object != nullptr && object->kind == NodeKind::ParenExpr) {
    object = js::skip_type_wrappers(object->as<js::ParenExpr>()->expr);
  }
  if (object == nullptr || object->kind != NodeKind::Ident) return;
  auto it = entries_.find(BindingKey::of(*object->as<js::Ident>()));
  if (it == entries_.end() || !it->second) return;
  it->second = error_at(blame);
}

}  // namespace varlo::macros
