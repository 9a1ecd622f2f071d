// The macro pass: finds the imports of build-time macros, removes them, and replaces every call
// of an imported macro by the expression of the value JavaScript returns for it.
//
// Runs after scope resolution (identifiers compare by name plus syntax context). Macro calls:
// - `m(...)` where `m` is a named or default binding of a macro import;
// - `ns.name(...)` and `ns[key](...)` where `ns` is a namespace binding of a macro import and
//   `key` evaluates statically to a string (anything else leaves the call an ordinary call).
// `new`, tagged templates, optional calls, `super(...)` and `import(...)` are never macro calls.
//
// Calls are rewritten depth first in source order, arguments before the call, one at a time.
// Every failure is recorded and its call replaced by `null`; the walk always reaches the end, so
// all errors of a program are reported together. A module whose load failed is not asked again:
// later calls of its macros become `null` without a further error.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "varlo/js/ast.h"
#include "varlo/js/ast_context.h"
#include "varlo/js/source_registry.h"
#include "varlo/macros/constant_table.h"
#include "varlo/macros/constant_tracker.h"
#include "varlo/macros/macro_callback.h"
#include "varlo/macros/macro_error.h"
#include "varlo/macros/macro_imports.h"

namespace varlo::macros {

namespace detail {
// Holds the rewriter's constant table so that it exists before the tracker that refers to it.
struct ConstantTableHolder {
  explicit ConstantTableHolder(const js::SourceRegistry* sources) : constants(sources) {}
  ConstantTable constants;
};
}  // namespace detail

// The state of the macro pass over one program: used for one discovery and one rewrite.
class MacroRewriter : private detail::ConstantTableHolder, public ConstantTracker {
 public:
  // `sources` holds the program's text (for call positions) and receives the sources of
  // function values returned by macros; `cx` is where the program lives and the replacement
  // expressions are made.
  MacroRewriter(js::SourceRegistry& sources, js::AstContext& cx, MacroCallback& callback);

  MacroRewriter(const MacroRewriter&) = delete;
  MacroRewriter& operator=(const MacroRewriter&) = delete;

  // Registers the bindings of the program's macro imports and removes those imports. Returns
  // the number of bindings registered.
  std::size_t discover(js::Program& program);

  // Visits every remaining top-level item in order, rewriting macro calls and tracking
  // constants.
  void rewrite(js::Program& program) { visit_program(program); }

  const MacroBindings& macro_bindings() const { return bindings_; }
  const ConstantTable& constants() const { return ConstantTableHolder::constants; }
  bool load_failed(std::string_view source) const { return failed_loads_.contains(source); }
  const MacroErrorList& errors() const { return errors_; }
  std::vector<MacroError> take_errors() { return errors_.take(); }
  // Each replacement of a macro call, with the start of the call it replaced (for the printer,
  // so that the replacement's first token maps to the call).
  std::unordered_map<const js::Node*, js::Pos> take_origins() { return std::move(origins_); }

 protected:
  void visit_call(js::Node*& slot) override;
  // A macro binding met anywhere but as the callee of a macro call is an error.
  void visit_ident(js::Ident& ident) override;

 private:
  struct Target {
    const MacroImport* import;
    std::string exported_name;
  };
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>()(s);
    }
  };

  // The macro `call` stands for, or none for an ordinary call.
  std::optional<Target> macro_target(const js::CallExpr& call) const;
  void rewrite_macro_call(js::Node*& slot, const Target& target);
  // Records `error` and replaces the call in `slot` by `null`.
  void fail(js::Node*& slot, MacroError error);

  js::SourceRegistry& sources_;
  js::AstContext& cx_;
  MacroCallback& callback_;
  MacroBindings bindings_;
  std::unordered_set<std::string, StringHash, std::equal_to<>> failed_loads_;
  MacroErrorList errors_;
  std::unordered_map<const js::Node*, js::Pos> origins_;
};

// Runs the pass over `program`: discovery, then (for a module with at least one macro binding,
// and always for a script) the rewrite. Returns the errors in order of recording, without
// duplicates; the program has every failed call replaced by `null`.
std::vector<MacroError> run_macro_pass(js::Program& program, js::SourceRegistry& sources,
                                       js::AstContext& cx, MacroCallback& callback);

}  // namespace varlo::macros
