// Imports of build-time macros: `import { a } from "m" with { type: "macro" }` (or the older
// `assert` keyword). Each local binding of such an import names a macro of module "m".
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "varlo/js/ast.h"
#include "varlo/macros/binding_key.h"

namespace varlo::macros {

// What one local binding of a macro import stands for.
struct MacroImport {
  // The module specifier as the import writes it.
  std::string source;
  // The name of the export: `a` for `import { a }` and `import { a as b }` (also when `a` is a
  // string literal), "default" for a default import; none for a namespace import.
  std::optional<std::string> exported_name;
  // The whole import declaration, where a failure to load the module is reported.
  js::Span import_span;
  friend bool operator==(const MacroImport&, const MacroImport&) = default;
};

using MacroBindings = std::unordered_map<BindingKey, MacroImport, BindingKeyHash>;

// Whether the attributes clause of `decl` holds a plain `type: "macro"` entry (key an identifier
// or a string, value a string literal). Other entries do not matter; whether the import is
// type-only or has bindings does not either.
bool is_macro_import(const js::ImportDecl& decl);

// Registers every binding of every macro import among the top-level items of `program` in
// `bindings` (a later registration of the same binding replaces the earlier one) and removes
// those imports from the program, keeping the other items in order. Returns the number of
// bindings registered.
std::size_t take_macro_imports(js::Program& program, MacroBindings& bindings);

}  // namespace varlo::macros
