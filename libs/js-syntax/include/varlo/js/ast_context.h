// The storage of one or more syntax trees: their arena and the table of interned names.
#pragma once

#include "varlo/js/arena.h"
#include "varlo/js/atom.h"

namespace varlo::js {

// Owns every node and name of the trees parsed or built with it. Not movable (the name table
// points into the arena); hold it by unique_ptr to pass it around.
class AstContext {
 public:
  AstContext() : atoms(arena) {}
  AstContext(const AstContext&) = delete;
  AstContext& operator=(const AstContext&) = delete;

  Atom intern(std::string_view text) { return atoms.intern(text); }

  Arena arena;
  AtomTable atoms;
};

}  // namespace varlo::js
