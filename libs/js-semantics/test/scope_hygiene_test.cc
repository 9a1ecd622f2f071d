// Marks and syntax contexts, and their per-thread tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scope_test_support.h"
#include "varlo/js/scope_binding_key.h"
#include "varlo/js/syntax_context.h"

namespace varlo::js {
namespace {

TEST(Hygiene, MarksAreFreshAndRememberTheirParent) {
  HygieneScope scope;
  Mark a = Mark::fresh();
  Mark b = Mark::fresh(a);
  EXPECT_NE(a, b);
  EXPECT_NE(a, Mark::root());
  EXPECT_EQ(b.parent(), a);
  EXPECT_EQ(a.parent(), Mark::root());
  EXPECT_TRUE(b.is_descendant_of(a));
  EXPECT_TRUE(b.is_descendant_of(Mark::root()));
  // The parent chain of b is b, a, root, while that of a is a, root, so descent holds in one
  // direction only.
  EXPECT_FALSE(a.is_descendant_of(b));
}

TEST(Hygiene, ApplyingAMarkIsInterned) {
  HygieneScope scope;
  Mark a = Mark::fresh();
  Mark b = Mark::fresh();
  SyntaxContext ca = SyntaxContext::empty().apply_mark(a);
  EXPECT_NE(ca, SyntaxContext::empty());
  EXPECT_EQ(ca, SyntaxContext::empty().apply_mark(a));
  SyntaxContext cab = ca.apply_mark(b);
  EXPECT_EQ(cab, ca.apply_mark(b));
  // A context stands for its whole chain, not just its outer mark. In this new table ca is context
  // 1 and cab is context 2, while b applied to the empty context becomes context 3, though both of
  // the last two have b as outer mark.
  EXPECT_NE(cab, SyntaxContext::empty().apply_mark(b));
  EXPECT_EQ(cab.outer(), b);
  EXPECT_EQ(cab.parent(), ca);
  EXPECT_TRUE(cab.has_mark(a));
  EXPECT_TRUE(cab.has_mark(b));
  EXPECT_FALSE(ca.has_mark(b));
  EXPECT_EQ(SyntaxContext::empty().outer(), Mark::root());
}

TEST(Hygiene, ScopesNestAndRestoreTheOuterTable) {
  EXPECT_EQ(current_hygiene(), nullptr);
  HygieneScope outer;
  Mark a = Mark::fresh();
  std::size_t outer_marks = outer.data().mark_count();
  {
    HygieneScope inner;
    EXPECT_EQ(current_hygiene(), &inner.data());
    Mark::fresh();
    Mark::fresh();
  }
  EXPECT_EQ(current_hygiene(), &outer.data());
  EXPECT_EQ(outer.data().mark_count(), outer_marks);
  // The inner scope numbered its two marks 1 and 2 in its own table. The outer table still holds
  // only root and a, so its next mark is 2, directly after a.
  EXPECT_EQ(Mark::fresh().as_u32(), a.as_u32() + 1);
}

TEST(Hygiene, ResolvingWithoutAnInstalledTableStillGivesConsistentBindings) {
  AstContext cx;
  auto parsed = parse_program("let x; { let x; x; } x;", 1, cx, ParseOptions{});
  ASSERT_TRUE(parsed);
  resolve_scopes(*parsed.value(), cx.atoms, ScopeOptions{});
  auto ids = scope_test::collect_idents(parsed.value());
  ASSERT_EQ(ids.size(), 4u);
  // The identifiers are the outer declaration, the inner declaration, the inner use and the last
  // use, so 0 pairs with 3 and 1 with 2.
  EXPECT_EQ(ids[0].ctxt, ids[3].ctxt);
  EXPECT_EQ(ids[1].ctxt, ids[2].ctxt);
  EXPECT_NE(ids[0].ctxt, ids[1].ctxt);
}

// What the macro pass relies on: a call refers to an import exactly when the callee's key is
// the import's key.
TEST(BindingKey, ReferencesOfAnImportAreFoundByKey) {
  AstContext cx;
  const char* code =
      "import { m } from 'mac' with { type: 'macro' };\n"
      "m(1); { m(2); } function g() { m(3); }\n"
      "function h(m) { m(4); } { const m = 0; m(5); } class K { m() { m(6); } }\n"
      "const o = { m }; o.m(7); (() => { var m; m(8); })();";
  auto parsed = parse_program(code, 1, cx, ParseOptions{});
  ASSERT_TRUE(parsed);
  // Must come before the options below, because Mark::fresh() allocates in the installed table and
  // the keys compared later hold contexts from it.
  HygieneScope hygiene;
  resolve_scopes(*parsed.value(), cx.atoms, ScopeOptions{Mark::fresh(), Mark::fresh()});

  Program* p = parsed.value();
  const Ident* local =
      p->body[0]->as<ImportDecl>()->specifiers[0]->as<ImportSpecifier>()->local->as<Ident>();
  BindingKey import_key = BindingKey::of(*local);

  struct Calls : Visitor {
    BindingKey key;
    std::vector<double> hits;
    void visit(Node*& slot) override {
      if (slot->kind == NodeKind::CallExpr) {
        CallExpr* c = slot->as<CallExpr>();
        // The kind check comes first because as<Ident>() is meant for identifier callees only;
        // o.m(7) drops out here. A matching call must have a number literal as its first argument,
        // which is how the program above labels its calls.
        if (c->callee->kind == NodeKind::Ident && BindingKey::of(*c->callee->as<Ident>()) == key &&
            !c->arguments.empty())
          hits.push_back(c->arguments[0]->as<NumLit>()->value);
      }
      // Goes on below a call as well, since m(8) sits inside the callee of another call.
      walk_children(slot, *this);
    }
  } calls;
  calls.key = import_key;
  Node* root = p;
  calls.visit(root);
  // Calls 4, 5 and 8 reach a parameter, a block const and a function-level var that shadow the
  // import. Call 6 does count, because a method name creates no binding in the scope of its body.
  EXPECT_EQ(calls.hits, (std::vector<double>{1, 2, 3, 6}));
}

}  // namespace
}  // namespace varlo::js
