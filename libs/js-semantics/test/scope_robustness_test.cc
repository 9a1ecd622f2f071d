// Deep nesting and every installed source file: the pass finishes, and no name in a type
// position gets a value binding's identity.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scope_test_support.h"
#include "varlo/js/stack_guard.h"

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

// Repeats open and close n times around middle, so "{", "x;", "}" with n = 2 gives "{{x;}}". An
// empty close suits forms that nest only to the right, such as "() => () => x".
std::string nest(std::string_view open, std::string_view middle, std::string_view close, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += middle;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

constexpr int DEPTH = 50000;

// Resolves `code` and returns the context of its last identifier relative to the first one:
// "same", "other", or an error.
std::string first_and_last(const std::string& code, SourceType type = SourceType::Js) {
  // Failures come back as text too, so a caller comparing with "same" sees the reason in the test
  // output.
  scope_test::Resolved r = scope_test::resolve(code, type);
  if (!r.parse_error.empty()) return "parse error: " + r.parse_error;
  if (r.idents.size() < 2) return "too few identifiers";
  return r.idents.front().ctxt == r.idents.back().ctxt ? "same" : "other";
}

TEST(ScopeDeepNesting, StatementsAndFunctions) {
  // A new std::thread gets the platform's default thread stack, which on some systems is much
  // smaller than the main thread's. The join has to come before the return, since the thread
  // writes to out by reference.
  auto on_small_stack = [](auto fn) {
    std::string out;
    std::thread t([&] { out = fn(); });
    t.join();
    return out;
  };
  // The innermost x has to find the let outside all 50000 blocks.
  EXPECT_EQ(on_small_stack([] { return first_and_last("let x; " + nest("{", "x;", "}", DEPTH)); }),
            "same");
  // An if statement opens no scope for var, so the innermost declaration must be the same variable
  // as the first y.
  EXPECT_EQ(on_small_stack(
                [] { return first_and_last("var y; " + nest("if (a) ", "var y;", "", DEPTH)); }),
            "same");
  // Here each level is a function scope, and the lookup of x has to pass through all of them.
  EXPECT_EQ(
      on_small_stack([] { return first_and_last("let x; f = " + nest("() => ", "x", "", DEPTH)); }),
      "same");
}

// A binding pattern nested deeper than the parser's own pattern checks go, built by hand:
// `var [[[...[z]...]]] = 1; z`.
TEST(ScopeDeepNesting, DeeplyNestedBindingPattern) {
  std::string out;
  std::thread t([&] {
    AstContext cx;
    Atom z = cx.intern("z");
    Ident* binding = make_ident(cx.arena, z, Span{1, 2});
    Node* pattern = binding;
    // Builds from the inside out: each round wraps the pattern so far in one more array pattern,
    // which leaves z at the bottom of 50000 levels.
    for (int i = 0; i < DEPTH; ++i) {
      ArrayPattern* p = cx.arena.make<ArrayPattern>(Span{1, 2});
      p->elements.push_back(cx.arena, pattern);
      pattern = p;
    }
    VarDeclarator* d = cx.arena.make<VarDeclarator>(Span{1, 3});
    d->id = pattern;
    d->init = make_number(cx.arena, 1);
    VarDecl* decl = cx.arena.make<VarDecl>(Span{1, 3});
    decl->declarations.push_back(cx.arena, d);
    ExprStmt* use = cx.arena.make<ExprStmt>(Span{4, 5});
    Ident* ref = make_ident(cx.arena, z, Span{4, 5});
    use->expr = ref;
    Program* program = cx.arena.make<Program>(Span{1, 5});
    program->body.push_back(cx.arena, decl);
    program->body.push_back(cx.arena, use);
    HygieneScope hygiene;
    ScopeOptions options{Mark::fresh(), Mark::fresh()};
    resolve_scopes(*program, cx.atoms, options);
    // Both identifiers belong to the program's top level, so the expected context is the top-level
    // mark applied to the empty context. The comparison happens inside the thread, while the arena
    // that owns the nodes and the hygiene table still exist.
    std::uint32_t top = SyntaxContext::empty().apply_mark(options.top_level_mark).as_u32();
    out = binding->ctxt == top && ref->ctxt == top ? "same" : "other";
  });
  t.join();
  EXPECT_EQ(out, "same");
}

// `namespace A.A.A...A { let q; q }` nested deeper than the parser's own recursion goes.
TEST(ScopeDeepNesting, DeeplyDottedNamespace) {
  std::string out;
  std::thread t([&] {
    AstContext cx;
    Atom a = cx.intern("A");
    Atom q = cx.intern("q");
    TsModuleBlock* block = cx.arena.make<TsModuleBlock>(Span{1, 2});
    VarDeclarator* d = cx.arena.make<VarDeclarator>(Span{1, 2});
    Ident* binding = make_ident(cx.arena, q, Span{1, 2});
    d->id = binding;
    VarDecl* decl = cx.arena.make<VarDecl>(Span{1, 2});
    decl->var_kind = VarKind::Let;
    decl->declarations.push_back(cx.arena, d);
    ExprStmt* use = cx.arena.make<ExprStmt>(Span{3, 4});
    Ident* ref = make_ident(cx.arena, q, Span{3, 4});
    use->expr = ref;
    block->body.push_back(cx.arena, decl);
    block->body.push_back(cx.arena, use);
    Node* body = block;
    Ident* outermost = nullptr;
    // Each round makes the module built so far the body of a new one. After the last round,
    // outermost is therefore the name on the declaration that goes directly into the program.
    for (int i = 0; i < DEPTH; ++i) {
      TsModuleDecl* m = cx.arena.make<TsModuleDecl>(Span{1, 4});
      outermost = make_ident(cx.arena, a, Span{1, 2});
      m->id = outermost;
      m->body = body;
      body = m;
    }
    Program* program = cx.arena.make<Program>(Span{1, 5});
    program->body.push_back(cx.arena, body);
    HygieneScope hygiene;
    ScopeOptions options{Mark::fresh(), Mark::fresh()};
    resolve_scopes(*program, cx.atoms, options);
    std::uint32_t top = SyntaxContext::empty().apply_mark(options.top_level_mark).as_u32();
    // The outermost A is a top-level binding. The two q must share one context that is neither the
    // top-level one nor empty, because the let belongs to the innermost block.
    bool ok =
        outermost->ctxt == top && binding->ctxt == ref->ctxt && ref->ctxt != top && ref->ctxt != 0;
    out = ok ? "ok" : "wrong bindings";
  });
  t.join();
  EXPECT_EQ(out, "ok");
}

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every identifier below a type-only node must keep the empty context.
struct TypeNamesStayUnbound : Visitor {
  // Number of type nodes around the current position, including the current node. A counter is
  // needed rather than a flag because types nest, and leaving an inner type must not end the outer
  // one.
  int type_depth = 0;
  std::size_t type_names = 0;
  std::vector<std::string> bad;
  // Relies on the order of the NodeKind enumerators: kinds from TsKeywordType to
  // TsExprWithTypeArgs count as types. A type kind placed outside that range is missed unless it
  // is named here, as the interface and alias declarations are.
  static bool is_type(NodeKind k) {
    return (k >= NodeKind::TsKeywordType && k <= NodeKind::TsExprWithTypeArgs) ||
           k == NodeKind::TsInterfaceDecl || k == NodeKind::TsTypeAliasDecl;
  }
  void visit(Node*& slot) override {
    // `import x = A.B` reads the value A: its entity name is no type position.
    if (slot->kind == NodeKind::TsImportEquals) return;
    // Kept in a local so that the decrement after the walk matches the increment, even if the slot
    // were changed in between.
    bool type = is_type(slot->kind);
    if (type) ++type_depth;
    if (slot->kind == NodeKind::Ident && type_depth > 0) {
      ++type_names;
      // Stores at most ten reports per file, while type_names counts on.
      if (slot->as<Ident>()->ctxt != 0 && bad.size() < 10)
        bad.push_back(std::string(slot->as<Ident>()->name.view()) + " at byte " +
                      std::to_string(slot->span.start - 1));
    }
    with_stack_room([&] { walk_children(slot, *this); });
    if (type) --type_depth;
  }
};

TEST(ScopeRealCode, EveryInstalledSourceResolvesAndTypesStayUnbound) {
  const fs::path root = fs::path(VARLO_SOURCE_DIR) / "test/corpus/node_modules";
  ASSERT_TRUE(fs::is_directory(root)) << "the test corpus is missing: run scripts/setup.sh";
  std::size_t files = 0, ts_files = 0, type_names = 0;
  // The loop keeps the iterator itself, because disable_recursion_pending() is called on it to
  // stay out of a directory.
  for (auto it =
           fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink);
       it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && it->path().filename() == "test262-parser-tests") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string name = it->path().filename().string();
    ParseOptions o;
    // Has to come before the plain TypeScript test, since "a.d.ts" also ends in ".ts" and would
    // then be parsed without declaration_file.
    if (ends_with(name, ".d.ts") || ends_with(name, ".d.mts") || ends_with(name, ".d.cts")) {
      o = ParseOptions::for_type(SourceType::Ts);
      o.declaration_file = true;
    } else if (ends_with(name, ".ts") || ends_with(name, ".mts") || ends_with(name, ".cts")) {
      o = ParseOptions::for_type(SourceType::Ts);
    } else if (ends_with(name, ".tsx")) {
      o = ParseOptions::for_type(SourceType::Tsx);
    } else if (ends_with(name, ".js") || ends_with(name, ".mjs") || ends_with(name, ".cjs") ||
               ends_with(name, ".jsx")) {
      o = ParseOptions::for_type(SourceType::Js);
    } else {
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    AstContext cx;
    auto parsed = parse_program(text, 1, cx, o);
    if (!parsed) continue;  // the parser's own tests report these
    // A new table for each file, so marks and contexts don't pile up over the whole corpus.
    HygieneScope hygiene;
    resolve_scopes(*parsed.value(), cx.atoms, ScopeOptions{Mark::fresh(), Mark::fresh()});
    ++files;
    // For other files it is enough that the pass finishes; the check of type names applies to
    // TypeScript only.
    if (o.typescript) {
      ++ts_files;
      TypeNamesStayUnbound check;
      Node* root_node = parsed.value();
      check.visit(root_node);
      type_names += check.type_names;
      for (const std::string& b : check.bad)
        ADD_FAILURE() << it->path().string() << ": type name with a binding: " << b;
    }
  }
  // The lower bounds make sure that the walk really reached files, TypeScript and type names. Only
  // sources that parsed are counted in files.
  EXPECT_GT(files, 1000u);
  EXPECT_GT(ts_files, 100u);
  EXPECT_GT(type_names, 10000u);
}

}  // namespace
}  // namespace varlo::js
