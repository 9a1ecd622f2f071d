// The statically known values of `const` bindings, filled and withdrawn while the macro pass
// walks a program.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "varlo/js/ast.h"
#include "varlo/js/source_registry.h"
#include "varlo/macros/binding_key.h"
#include "varlo/macros/macro_value.h"
#include "varlo/support/result.h"

namespace varlo::macros {

// A value, or the span of the expression to blame for not having one (0..0: no position).
using EvalResult = Result<MacroValue, js::Span>;

class ConstantTable {
 public:
  // `sources`, when given, lets evaluation place errors of computed member reads exactly at
  // their brackets (the tree keeps no position of the `[`).
  explicit ConstantTable(const js::SourceRegistry* sources = nullptr) : sources_(sources) {}

  ConstantTable(const ConstantTable&) = delete;
  ConstantTable& operator=(const ConstantTable&) = delete;
  ConstantTable(ConstantTable&&) = default;
  ConstantTable& operator=(ConstantTable&&) = default;

  const js::SourceRegistry* sources() const { return sources_; }

  // The entry of a binding: a value or a stored error; nullptr when the binding has none.
  const EvalResult* lookup(const BindingKey& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  // Sets or replaces an entry (entries are never removed).
  void set(const BindingKey& key, EvalResult result);
  std::size_t size() const { return entries_.size(); }

  // Records a declaration of kind `const` (any other kind is ignored): each declarator with an
  // initialiser binds its pattern to the initialiser's evaluation.
  void record_const_declaration(const js::VarDecl& decl);

  // Binds every identifier of a binding pattern to (parts of) `result`.
  void bind_pattern(const js::Node* pattern, const EvalResult& result);

  // An identifier handed to an ordinary call: a constant Array or Object it names becomes an
  // error at the identifier (its value may change from now on). Other values stay.
  void invalidate_identifier(const js::Ident& ident);

  // A member expression written to: when its object is an identifier (parentheses and
  // TypeScript wrappers looked through) whose entry is a value,
  // the entry becomes an error at `blame` (the span of the writing expression).
  void invalidate_member_object(const js::MemberExpr& member, js::Span blame);

 private:
  void bind_array_pattern(const js::ArrayPattern& pattern, const EvalResult& result);
  void bind_object_pattern(const js::ObjectPattern& pattern, const EvalResult& result);

  const js::SourceRegistry* sources_;
  std::unordered_map<BindingKey, EvalResult, BindingKeyHash> entries_;
};

}  // namespace varlo::macros
