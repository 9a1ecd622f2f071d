/*
 * Maps syntax-tree enums to their source text and precedence, and walks the tree one level at a
 * time. The text functions index constant tables by enum value without a bounds check, so table
 * order must follow enum order. A full traversal is mutual recursion: walk_children passes child
 * slots to the visitor, whose default visit calls walk_children again and whose default visit_list
 * goes through walk_list. Slots travel by reference, so a visitor's assignment lands in the parent
 * node.
 */
#include "varlo/js/ast.h"

#include <iterator>

#include "varlo/js/visitor.h"

namespace varlo::js {

std::string_view node_kind_name(NodeKind kind) {
  static constexpr std::string_view NAMES[] = {
#define NODE(Kind, Trait, Children) #Kind,
#define NODE_OF(Kind, Shape, Trait) #Kind,
#include "varlo/js/nodes.def"
  };
  // This checks only how many names there are; matching each name to its kind still relies on the
  // order in nodes.def.
  static_assert(std::size(NAMES) == NODE_KIND_COUNT);
  return NAMES[static_cast<int>(kind)];
}

std::string_view unary_op_text(UnaryOp op) {
  static constexpr std::string_view T[] = {"-", "+", "!", "~", "typeof", "void", "delete"};
  return T[static_cast<int>(op)];
}

std::string_view binary_op_text(BinaryOp op) {
  static constexpr std::string_view T[] = {
      "==", "!=", "===", "!==", "<", "<=", ">", ">=", "<<",         ">>", ">>>", "+",  "-",
      "*",  "/",  "%",   "**",  "|", "^",  "&", "in", "instanceof", "||", "&&",  "?\?"};
  return T[static_cast<int>(op)];
}

std::string_view assign_op_text(AssignOp op) {
  static constexpr std::string_view T[] = {"=",   "+=",   "-=", "*=", "/=", "%=",  "**=", "<<=",
                                           ">>=", ">>>=", "|=", "^=", "&=", "||=", "&&=", "?\?="};
  return T[static_cast<int>(op)];
}

// Higher numbers bind tighter: in a + b * c, Mul gives 11 and Add 10, so the product groups first.
// Associativity, which differs for **, is not expressed here.
int binary_op_precedence(BinaryOp op) {
  switch (op) {
    case BinaryOp::Nullish:
      return 1;
    case BinaryOp::LogicalOr:
      return 2;
    case BinaryOp::LogicalAnd:
      return 3;
    case BinaryOp::BitOr:
      return 4;
    case BinaryOp::BitXor:
      return 5;
    case BinaryOp::BitAnd:
      return 6;
    case BinaryOp::Eq:
    case BinaryOp::NotEq:
    case BinaryOp::StrictEq:
    case BinaryOp::StrictNotEq:
      return 7;
    case BinaryOp::Lt:
    case BinaryOp::LtEq:
    case BinaryOp::Gt:
    case BinaryOp::GtEq:
    case BinaryOp::In:
    case BinaryOp::InstanceOf:
      return 8;
    case BinaryOp::Shl:
    case BinaryOp::Shr:
    case BinaryOp::UShr:
      return 9;
    case BinaryOp::Add:
    case BinaryOp::Sub:
      return 10;
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod:
      return 11;
    case BinaryOp::Exp:
      return 12;
  }
  return 0;
}

std::string_view ts_keyword_text(TsKeyword k) {
  static constexpr std::string_view T[] = {"any",    "unknown", "number",   "bigint",    "boolean",
                                           "string", "symbol",  "void",     "undefined", "null",
                                           "never",  "object",  "intrinsic"};
  return T[static_cast<int>(k)];
}

void walk_list(NodeList& list, bool may_have_holes, Visitor& v) {
  bool removed = false;
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    if (list[i] == nullptr) continue;
    v.visit(list[i]);
    // Only a slot emptied during this walk triggers compaction: [a, b, c] with b cleared becomes
    // [a, c], while a list that may have holes keeps the gap.
    if (list[i] == nullptr) removed = true;
  }
  if (removed && !may_have_holes) list.compact();
}

namespace {

#define ONE(field) \
  if (n->field) v.visit(n->field);
#define LIST(field) v.visit_list(n->field, false);
#define HOLEY_LIST(field) v.visit_list(n->field, true);
#define SHAPE(Shape, Children)                               \
  void walk_##Shape([[maybe_unused]] Shape* n, Visitor& v) { \
    Children                                                 \
  }
#include "varlo/js/nodes.def"

}  // namespace

void walk_children(Node* node, Visitor& v) {
  switch (node->kind) {
#define ONE(field) \
  if (n->field) v.visit(n->field);
#define LIST(field) v.visit_list(n->field, false);
#define HOLEY_LIST(field) v.visit_list(n->field, true);
#define NODE(Kind, Trait, Children)                      \
  case NodeKind::Kind: {                                 \
    [[maybe_unused]] auto* n = static_cast<Kind*>(node); \
    Children break;                                      \
  }
// Kinds that share a shape go through one walk_ function, so their child order is written once.
#define NODE_OF(Kind, Shape, Trait)            \
  case NodeKind::Kind:                         \
    walk_##Shape(static_cast<Kind*>(node), v); \
    break;
#include "varlo/js/nodes.def"
  }
}

}  // namespace varlo::js
