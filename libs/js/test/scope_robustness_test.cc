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

// Builds `n` openers, the middle and `n` closers; an empty `close` gives prefix-only nesting such
// as a chain of `if (a) `.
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
std::string first_and_last(const std::string& code, SourceType type = SourceType::JS) {
  scope_test::Resolved r = scope_test::resolve(code, type);
  if (!r.parse_error.empty()) return "parse error: " + r.parse_error;
  // With a single identifier, front and back would be the same element and the answer would be
  // "same" without proving anything.
  if (r.idents.size() < 2) return "too few identifiers";
  return r.idents.front().ctxt == r.idents.back().ctxt ? "same" : "other";
}

TEST(ScopeDeepNesting, StatementsPatternsFunctionsAndNamespaces) {
  // Runs `fn` on a thread of its own rather than the test's main thread. The join comes before
  // `out` is read, so capturing by reference is sound.
  auto on_small_stack = [](auto fn) {
    std::string out;
    std::thread t([&] { out = fn(); });
    t.join();
    return out;
  };
  EXPECT_EQ(on_small_stack([] { return first_and_last("let x; " + nest("{", "x;", "}", DEPTH)); }),
            "same");
  // `var` ignores the statements around it, so the innermost `y` must share its context with the
  // first one.
  EXPECT_EQ(on_small_stack(
                [] { return first_and_last("var y; " + nest("if (a) ", "var y;", "", DEPTH)); }),
            "same");
  EXPECT_EQ(
      on_small_stack([] { return first_and_last("let x; f = " + nest("() => ", "x", "", DEPTH)); }),
      "same");
  // The names compared are the first and last `z`, on either side of the deep pattern; walking the
  // pattern must not change what they refer to.
  EXPECT_EQ(on_small_stack([] {
              return first_and_last("let z; var " + nest("[", "z", "]", DEPTH) + " = 1; z");
            }),
            "same");
  // The first identifier belongs to the dotted namespace name and the last is the `q` declared in
  // its body, so their contexts must differ.
  EXPECT_EQ(on_small_stack([] {
              return first_and_last("namespace " + nest("A.", "B", "", DEPTH) + " { let q; q }",
                                    SourceType::TS);
            }),
            "other");
}

// The length check has to come first: for a name shorter than the suffix, the unsigned subtraction
// would wrap around.
bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every identifier below a type-only node must keep the empty context.
struct TypeNamesStayUnbound : Visitor {
  // Counts the type nodes currently open rather than holding a flag, so leaving an inner type does
  // not end the outer one.
  int type_depth = 0;
  std::size_t type_names = 0;
  std::vector<std::string> bad;
  // The range test relies on the order of `NodeKind`: type node kinds must stay contiguous between
  // these two enumerators. Interface and alias declarations are listed separately because their
  // own names are type names too.
  static bool is_type(NodeKind k) {
    return (k >= NodeKind::TsKeywordType && k <= NodeKind::TsExprWithTypeArgs) ||
           k == NodeKind::TsInterfaceDecl || k == NodeKind::TsTypeAliasDecl;
  }
  void visit(Node*& slot) override {
    // `import x = A.B` reads the value A: its entity name is no type position.
    if (slot->kind == NodeKind::TsImportEquals) return;
    bool type = is_type(slot->kind);
    if (type) ++type_depth;
    if (slot->kind == NodeKind::Ident && type_depth > 0) {
      ++type_names;
      // At most ten offenders are kept per file to bound the output, while `type_names` goes on
      // counting. Sources are parsed with a base position of 1, so subtracting 1 from the span
      // start gives the byte offset.
      if (slot->as<Ident>()->ctxt != 0 && bad.size() < 10)
        bad.push_back(std::string(slot->as<Ident>()->name.view()) + " at byte " +
                      std::to_string(slot->span.start - 1));
    }
    // Each level of the tree adds native stack frames, so the descent goes through the stack
    // guard.
    with_stack_room([&] { walk_children(slot, *this); });
    // Uses the answer taken on entry, so the increment and decrement stay paired whatever the walk
    // did below.
    if (type) --type_depth;
  }
};

TEST(ScopeRealCode, EveryInstalledSourceResolvesAndTypesStayUnbound) {
  const fs::path root = fs::path(VARLO_SOURCE_DIR) / "test/corpus/node_modules";
  ASSERT_TRUE(fs::is_directory(root)) << "the test corpus is missing: run scripts/setup.sh";
  std::size_t files = 0, ts_files = 0, type_names = 0;
  for (auto it =
           fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink);
       it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && it->path().filename() == "test262-parser-tests") {
      // Skipping the entry alone would still let the iterator enter the directory; this keeps it
      // out of the whole subtree.
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string name = it->path().filename().string();
    ParseOptions o;
    // Declaration endings must be tested before the plain ones, since `x.d.ts` also ends with
    // `.ts` and would otherwise be parsed without `declaration_file`.
    if (ends_with(name, ".d.ts") || ends_with(name, ".d.mts") || ends_with(name, ".d.cts")) {
      o = ParseOptions::for_type(SourceType::TS);
      o.declaration_file = true;
    } else if (ends_with(name, ".ts") || ends_with(name, ".mts") || ends_with(name, ".cts")) {
      o = ParseOptions::for_type(SourceType::TS);
    } else if (ends_with(name, ".tsx")) {
      o = ParseOptions::for_type(SourceType::TSX);
    } else if (ends_with(name, ".js") || ends_with(name, ".mjs") || ends_with(name, ".cjs") ||
               ends_with(name, ".jsx")) {
      o = ParseOptions::for_type(SourceType::JS);
    } else {
      continue;
    }
    // Binary mode keeps the bytes as they are on disk, so reported offsets match the file.
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    AstContext cx;
    auto parsed = parse_program(text, 1, cx, o);
    if (!parsed) continue;  // the parser's own tests report these
    // A new table for each file, so marks do not pile up across the corpus. It has to exist before
    // the two `Mark::fresh()` calls.
    HygieneScope hygiene;
    resolve_scopes(*parsed.value(), cx.atoms, ScopeOptions{Mark::fresh(), Mark::fresh()});
    ++files;
    // Only files parsed as TypeScript get the type-name check; for the others, it is enough that
    // resolution finishes.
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
  // Lower bounds against an empty success: if the corpus were nearly empty, most files failed to
  // parse or the visitor stopped finding type names, the loop above would report nothing.
  EXPECT_GT(files, 1000u);
  EXPECT_GT(ts_files, 100u);
  EXPECT_GT(type_names, 10000u);
}

}  // namespace
}  // namespace varlo::js
