// Marks and syntax contexts, and their per-thread tables.
#include <gtest/gtest.h>

#include <string>
#include <thread>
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
  // A mark made without a parent argument hangs directly below the root.
  EXPECT_EQ(a.parent(), Mark::root());
  EXPECT_TRUE(b.is_descendant_of(a));
  EXPECT_TRUE(b.is_descendant_of(Mark::root()));
  EXPECT_FALSE(a.is_descendant_of(b));
}

TEST(Hygiene, ApplyingAMarkIsInterned) {
  HygieneScope scope;
  Mark a = Mark::fresh();
  Mark b = Mark::fresh();
  SyntaxContext ca = SyntaxContext::empty().apply_mark(a);
  EXPECT_NE(ca, SyntaxContext::empty());
  // Applying the same mark to the same context again must give back the same context, which lets
  // contexts be compared by plain equality.
  EXPECT_EQ(ca, SyntaxContext::empty().apply_mark(a));
  SyntaxContext cab = ca.apply_mark(b);
  EXPECT_EQ(cab, ca.apply_mark(b));
  // A context stands for its whole chain of marks: a then b differs from b alone, although both
  // have b as the outer mark.
  EXPECT_NE(cab, SyntaxContext::empty().apply_mark(b));
  EXPECT_EQ(cab.outer(), b);
  EXPECT_EQ(cab.parent(), ca);
  EXPECT_TRUE(cab.has_mark(a));
  EXPECT_TRUE(cab.has_mark(b));
  EXPECT_FALSE(ca.has_mark(b));
  EXPECT_EQ(SyntaxContext::empty().outer(), Mark::root());
}

TEST(Hygiene, ScopesNestAndRestoreTheOuterTable) {
  // Holds only while no scope is installed on the running thread, so an earlier test that left one
  // behind would fail here.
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
  // The two marks made in the inner scope went into its own table, so numbering in the outer one
  // continues right after `a`.
  EXPECT_EQ(Mark::fresh().as_u32(), a.as_u32() + 1);
}

// The same program resolved on many threads at once gives every thread the same contexts as a
// run alone: each thread allocates its marks in its own table.
TEST(HygieneConcurrency, TransformsOnDifferentThreadsDoNotShareMarks) {
  const char* code =
      "import { m } from 'm'; function f(a, b = m) { { let m; m(a); } return () => m(b); }\n"
      "class C { static { var v = m; } x = m; } for (let i of m) { const m = i; m; }";
  std::string alone = scope_test::describe(scope_test::resolve(code, SourceType::JS));
  ASSERT_FALSE(alone.empty());
  constexpr int THREADS = 8;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<std::string> results(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        std::string r = scope_test::describe(scope_test::resolve(code, SourceType::JS));
        // Round 0 stores a result; later rounds overwrite it only on a mismatch. A deviation in
        // any round therefore survives to the final comparison, since matching rounds after it
        // write nothing.
        if (round == 0 || r != alone) results[t] = r;
      }
      // Resolving must not leave a table installed on the thread once it returns.
      EXPECT_EQ(current_hygiene(), nullptr);
    });
  }
  for (auto& th : threads) th.join();
  for (const std::string& r : results) EXPECT_EQ(r, alone);
}

TEST(Hygiene, ResolvingWithoutAnInstalledTableStillGivesConsistentBindings) {
  AstContext cx;
  auto parsed = parse_program("let x; { let x; x; } x;", 1, cx, ParseOptions{});
  ASSERT_TRUE(parsed);
  resolve_scopes(*parsed.value(), cx.atoms, ScopeOptions{});
  auto ids = scope_test::collect_idents(parsed.value());
  // In source order: the outer declaration, the inner declaration, the use inside the block and
  // the use after it. The outer pair must share one context and the inner pair another.
  ASSERT_EQ(ids.size(), 4u);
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
  // Installed before the `Mark::fresh()` calls below so that both marks are allocated in this
  // table.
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
        // Only plain identifier callees count, so `o.m(7)` is passed over whatever `m` means
        // there. Every matching call in this program has a number as its first argument, which the
        // cast below relies on.
        if (c->callee->kind == NodeKind::Ident && BindingKey::of(*c->callee->as<Ident>()) == key &&
            !c->arguments.empty())
          hits.push_back(c->arguments[0]->as<NumLit>()->value);
      }
      // Descends after the check, so calls nested in callees, arguments and function bodies are
      // reached, in source order here.
      walk_children(slot, *this);
    }
  } calls;
  calls.key = import_key;
  // `visit` takes a reference to a `Node*`, which a `Program*` variable cannot bind to, hence the
  // separate pointer.
  Node* root = p;
  calls.visit(root);
  // Calls 4, 5 and 8 see a parameter, a block `const` and a function-level `var` that shadow the
  // import. Call 6 does count: a class method named `m` creates no binding visible in its body.
  EXPECT_EQ(calls.hits, (std::vector<double>{1, 2, 3, 6}));
}

}  // namespace
}  // namespace varlo::js
