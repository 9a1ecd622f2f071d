// Walking and rewriting the syntax tree.
//
// `walk_children` calls the visitor for every child slot of a node in field order (source
// order). A visitor replaces a node by assigning to the slot it receives, and removes an element
// of a list by erasing it in `visit_list` (or by setting the slot to nullptr in a list that has
// no holes: `walk_list` compacts such lists afterwards).
#pragma once

#include "varlo/js/ast.h"

namespace varlo::js {

class Visitor {
 public:
  virtual ~Visitor() = default;
  // Called for every non-null child slot. The default walks the node's children.
  virtual void visit(Node*& slot);
  // Called for every list; the default visits each element (see walk_list).
  virtual void visit_list(NodeList& list, bool may_have_holes);
};

// Calls `visitor.visit` on each child slot of `node` and `visitor.visit_list` on each list.
void walk_children(Node* node, Visitor& visitor);
// Visits each non-null element by index (so a visitor may change the list as it goes); when the
// list has no holes, elements set to nullptr are removed afterwards.
void walk_list(NodeList& list, bool may_have_holes, Visitor& visitor);

inline void Visitor::visit(Node*& slot) {
  walk_children(slot, *this);
}
inline void Visitor::visit_list(NodeList& list, bool may_have_holes) {
  walk_list(list, may_have_holes, *this);
}

}  // namespace varlo::js
