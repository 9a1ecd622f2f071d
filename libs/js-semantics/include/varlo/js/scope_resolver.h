// Scope resolution: gives every identifier of a program the syntax context of the binding it
// declares or refers to, so that name plus context (`BindingKey`) identifies one binding.
//
// - Bindings of the top-level scope get `top_level_mark`; references that no declaration of the
//   program answers (globals) get `unresolved_mark`; every other scope gets a fresh mark.
// - Identifiers that are neither bindings nor references keep the empty context: property keys
//   and member names, labels, import/export names of other modules, JSX attribute names and
//   lower-case (intrinsic) tags, and every name in a TypeScript type position. Type-only
//   declarations (interfaces, type aliases, `import type`, namespaces holding only types) declare
//   no value binding, so a type never shares a key with a value.
// - Module code is strict. A script, and each function, is strict when its directive prologue
//   holds "use strict"; class bodies are always strict. In sloppy code a function declared in a
//   block also gets a `var` binding in the enclosing function (ECMAScript Annex B.3.3) unless that
//   would clash with a lexical declaration or a parameter of the same name.
// - A `with` statement or a direct `eval` can make a name mean something else at run time; such
//   references are resolved lexically like any other.
//
// Needs a HygieneScope installed on the calling thread (the marks must come from it). The pass
// allocates while it runs (binding tables) but never changes the shape of the tree.
#pragma once

#include "varlo/js/ast.h"
#include "varlo/js/atom.h"
#include "varlo/js/syntax_context.h"

namespace varlo::js {

struct ScopeOptions {
  Mark unresolved_mark;
  Mark top_level_mark;
};

// Fills `Ident::ctxt` of every identifier in `program`. `atoms` is the table the program's names
// were interned in.
void resolve_scopes(Program& program, const AtomTable& atoms, const ScopeOptions& options);

}  // namespace varlo::js
