/*
 * Checks the text the printer gives for syntax trees built by hand, which have no original
 * parentheses or spelling to fall back on. Trees allocates the nodes in its own arena, so it must
 * outlive them, and its print() returns either the code or an error text, letting a test compare
 * one string in both cases. The precedence, hazard, failure and depth tests go through Trees,
 * while the number and string tests call number_to_js and quote_js_string directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "varlo/js/printer.h"

namespace varlo::js {
namespace {

// Builds trees the way a pass does (no positions) and prints them.
class Trees {
 public:
  Trees() : atoms_(arena_) {}

  Ident* id(std::string_view name) { return make_ident(arena_, atoms_.intern(name)); }
  NumLit* num(double v) { return make_number(arena_, v); }
  StrLit* str(std::string_view v) { return make_string(arena_, v); }
  BinaryExpr* bin(BinaryOp op, Node* l, Node* r) {
    auto* n = arena_.make<BinaryExpr>();
    n->op = op;
    n->left = l;
    n->right = r;
    return n;
  }
  UnaryExpr* unary(UnaryOp op, Node* a) {
    auto* n = arena_.make<UnaryExpr>();
    n->op = op;
    n->argument = a;
    return n;
  }
  SequenceExpr* seq(std::initializer_list<Node*> items) {
    auto* n = arena_.make<SequenceExpr>();
    n->exprs = list(items);
    return n;
  }
  CallExpr* call(Node* callee, std::initializer_list<Node*> args = {}) {
    auto* n = arena_.make<CallExpr>();
    n->callee = callee;
    n->arguments = list(args);
    return n;
  }
  // No argument list is filled in, so has_args alone picks between `new X` and `new X()`. With it
  // off, calling the result must print `(new X)()`, because `new X()` would take the parentheses
  // as its own.
  NewExpr* new_(Node* callee, bool has_args) {
    auto* n = arena_.make<NewExpr>();
    n->callee = callee;
    n->has_arguments = has_args;
    return n;
  }
  MemberExpr* member(Node* obj, Node* prop, bool computed = false, bool optional = false) {
    auto* n = arena_.make<MemberExpr>();
    n->object = obj;
    n->property = prop;
    n->computed = computed;
    n->optional = optional;
    return n;
  }
  // Marks where an optional chain ends. A member `.c` around chain(`a?.b`) lies outside it and
  // must print `(a?.b).c`; without the parentheses a null `a` would skip `.c` as well.
  ChainExpr* chain(Node* e) {
    auto* n = arena_.make<ChainExpr>();
    n->expr = e;
    return n;
  }
  ConditionalExpr* cond(Node* t, Node* a, Node* b) {
    auto* n = arena_.make<ConditionalExpr>();
    n->test = t;
    n->consequent = a;
    n->alternate = b;
    return n;
  }
  AssignExpr* assign(Node* l, Node* r) {
    auto* n = arena_.make<AssignExpr>();
    n->left = l;
    n->right = r;
    return n;
  }
  ObjectExpr* object(std::initializer_list<Node*> props = {}) {
    auto* n = arena_.make<ObjectExpr>();
    n->properties = list(props);
    return n;
  }
  Property* prop(Node* key, Node* value) {
    auto* n = arena_.make<Property>();
    n->key = key;
    n->value = value;
    return n;
  }
  ArrayExpr* array(std::initializer_list<Node*> items = {}) {
    auto* n = arena_.make<ArrayExpr>();
    n->elements = list(items);
    return n;
  }
  FunctionExpr* fn() {
    auto* n = arena_.make<FunctionExpr>();
    n->body = arena_.make<BlockStmt>();
    return n;
  }
  // Derives is_expression from the body's kind, so callers cannot make the two disagree. The body
  // must not be null, because its kind is read here.
  ArrowFunction* arrow(Node* body) {
    auto* n = arena_.make<ArrowFunction>();
    n->body = body;
    n->is_expression = body->kind != NodeKind::BlockStmt;
    return n;
  }
  ExprStmt* stmt(Node* e) {
    auto* n = arena_.make<ExprStmt>();
    n->expr = e;
    return n;
  }
  IfStmt* if_(Node* t, Node* c, Node* a = nullptr) {
    auto* n = arena_.make<IfStmt>();
    n->test = t;
    n->consequent = c;
    n->alternate = a;
    return n;
  }
  ForStmt* for_(Node* init) {
    auto* n = arena_.make<ForStmt>();
    n->init = init;
    n->body = arena_.make<EmptyStmt>();
    return n;
  }

  // The third argument is null because hand-built trees have no comment store. A failed print
  // comes back as text starting with `error: `, so a comparison with expected code shows the
  // message, and PrinterFailure looks for that prefix.
  std::string print(std::initializer_list<Node*> stmts) {
    Program p;
    p.body = list(stmts);
    auto r = print_program(p, registry_, nullptr);
    if (!r) return "error: " + r.error().message;
    return r->code;
  }
  std::string print_expr(Node* e) { return print({stmt(e)}); }

  NodeList list(std::initializer_list<Node*> items) {
    return make_list(arena_, items.begin(), static_cast<std::uint32_t>(items.size()));
  }

  // Must stay declared before atoms_: members are built in declaration order, and the constructor
  // hands this arena to atoms_.
  Arena arena_;
  AtomTable atoms_;
  SourceRegistry registry_;
};

TEST(PrinterPrecedence, ParenthesesExactlyWhereNeeded) {
  Trees t;
  auto a = [&] { return t.id("a"); };
  auto b = [&] { return t.id("b"); };
  auto c = [&] { return t.id("c"); };
  // The text must match exactly, so a redundant pair of parentheses fails a case just as a missing
  // one does. Subtraction groups to the left, so `a - (b - c)` keeps its pair and `(a - b) - c`
  // loses it; `**` groups to the right and does the reverse. `- -a` needs its space because `--a`
  // is a decrement, and `[(b, c), ,]` needs its last comma or the hole at the end would vanish.
  struct Case {
    Node* tree;
    const char* text;
  } cases[] = {
      {t.bin(BinaryOp::Add, t.seq({a(), b()}), c()), "(a, b) + c;\n"},
      {t.bin(BinaryOp::Sub, a(), t.bin(BinaryOp::Sub, b(), c())), "a - (b - c);\n"},
      {t.bin(BinaryOp::Sub, t.bin(BinaryOp::Sub, a(), b()), c()), "a - b - c;\n"},
      {t.bin(BinaryOp::Mul, t.bin(BinaryOp::Add, a(), b()), c()), "(a + b) * c;\n"},
      {t.bin(BinaryOp::Add, a(), t.bin(BinaryOp::Mul, b(), c())), "a + b * c;\n"},
      {t.bin(BinaryOp::Exp, t.unary(UnaryOp::Minus, a()), b()), "(-a) ** b;\n"},
      {t.bin(BinaryOp::Exp, a(), t.bin(BinaryOp::Exp, b(), c())), "a ** b ** c;\n"},
      {t.bin(BinaryOp::Exp, t.bin(BinaryOp::Exp, a(), b()), c()), "(a ** b) ** c;\n"},
      {t.bin(BinaryOp::Nullish, t.bin(BinaryOp::LogicalOr, a(), b()), c()), "(a || b) ?? c;\n"},
      {t.bin(BinaryOp::LogicalAnd, t.bin(BinaryOp::Nullish, a(), b()), c()), "(a ?? b) && c;\n"},
      {t.bin(BinaryOp::Nullish, a(), t.bin(BinaryOp::LogicalAnd, b(), c())), "a ?? (b && c);\n"},
      {t.unary(UnaryOp::Minus, t.unary(UnaryOp::Minus, a())), "- -a;\n"},
      {t.unary(UnaryOp::Plus, t.unary(UnaryOp::Plus, a())), "+ +a;\n"},
      {t.unary(UnaryOp::Minus, t.num(-5)), "- -5;\n"},
      {t.unary(UnaryOp::Typeof, t.bin(BinaryOp::Add, a(), b())), "typeof (a + b);\n"},
      {t.member(t.num(1), t.id("toString")), "(1).toString;\n"},
      {t.member(t.num(1.5), t.id("toFixed")), "1.5.toFixed;\n"},
      {t.member(t.num(-5), t.id("x")), "(-5).x;\n"},
      {t.member(t.bin(BinaryOp::Add, a(), b()), c(), true), "(a + b)[c];\n"},
      {t.call(t.new_(t.id("X"), false)), "(new X)();\n"},
      {t.new_(t.call(t.id("f")), true), "new (f())();\n"},
      {t.new_(t.member(t.call(t.id("f")), t.id("g")), false), "new (f().g);\n"},
      {t.new_(t.member(t.id("a"), t.id("B")), true), "new a.B();\n"},
      {t.call(t.chain(t.member(a(), b(), false, true))), "(a?.b)();\n"},
      {t.member(t.chain(t.member(a(), b(), false, true)), c()), "(a?.b).c;\n"},
      {t.cond(t.cond(a(), b(), c()), a(), b()), "(a ? b : c) ? a : b;\n"},
      {t.cond(a(), t.seq({b(), c()}), a()), "a ? (b, c) : a;\n"},
      {t.cond(a(), b(), t.cond(c(), a(), b())), "a ? b : c ? a : b;\n"},
      {t.bin(BinaryOp::LogicalOr, t.arrow(a()), b()), "(() => a) || b;\n"},
      {t.assign(a(), t.assign(b(), c())), "a = b = c;\n"},
      {t.call(t.fn()), "(function() {}());\n"},
      {t.member(t.object(), t.id("x")), "({}.x);\n"},
      {t.object(), "({});\n"},
      {t.arrow(t.object()), "() => ({});\n"},
      {t.arrow(t.seq({a(), b()})), "() => (a, b);\n"},
      {t.member(t.id("let"), a(), true), "(let[a]);\n"},
      {t.call(a(), {t.seq({b(), c()})}), "a((b, c));\n"},
      {t.array({t.seq({b(), c()}), nullptr}), "[(b, c), ,];\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(t.print_expr(c.tree), c.text);
}

TEST(PrinterPrecedence, StatementLevelHazards) {
  Trees t;
  // The dangling `else` would attach to the inner `if`.
  EXPECT_EQ(t.print({t.if_(t.id("a"), t.if_(t.id("b"), t.stmt(t.id("x"))), t.stmt(t.id("y")))}),
            "if (a) {\n    if (b) x;\n}\nelse y;\n");
  // `in` would end a for-statement head.
  EXPECT_EQ(t.print({t.for_(t.bin(BinaryOp::In, t.id("a"), t.id("b")))}), "for ((a in b);;);\n");
  // The restriction reaches into operands: `in` is only the right side of the assignment here and
  // still needs parentheses.
  EXPECT_EQ(t.print({t.for_(t.assign(t.id("x"), t.bin(BinaryOp::In, t.id("a"), t.id("b"))))}),
            "for (x = (a in b);;);\n");
  // The call's own parentheses already shield `in`, so a second pair must not appear.
  EXPECT_EQ(t.print({t.for_(t.assign(
                t.id("x"), t.call(t.id("f"), {t.bin(BinaryOp::In, t.id("a"), t.id("b"))})))}),
            "for (x = f(a in b);;);\n");
  // A string statement at the start of a program would be read as a directive.
  EXPECT_EQ(t.print({t.stmt(t.str("use strict"))}), "(\"use strict\");\n");
  // Directives can only stand before the first other statement, so after `x;` the string needs no
  // parentheses.
  EXPECT_EQ(t.print({t.stmt(t.id("x")), t.stmt(t.str("s"))}), "x;\n\"s\";\n");
}

// The values sit on both sides of the points where JavaScript changes notation: 1e20 is written in
// full but 1e21 with an exponent, 0.000001 as a decimal but 1e-7 with an exponent. Negative zero
// keeps its sign, since a literal `0` would be a different value.
TEST(PrinterLiterals, NumbersAsJavaScriptWritesThem) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {123456789012, "123456789012"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {NAN, "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_to_js(c.v), c.text) << c.v;
}

// Double quotes are the default. Single quotes win when the text holds double quotes and no single
// ones; with both kinds present, double quotes return and the inner ones are escaped. A zero byte
// is `\0` on its own but `\x00` before the digit 1, since `\01` would read as an octal escape.
TEST(PrinterLiterals, StringsGetMinimalEscapes) {
  struct Case {
    std::string v;
    const char* text;
  } cases[] = {
      {"abc", "\"abc\""},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a\"b'c", "\"a\\\"b'c\""},
      {"line\nbreak\ttab\\", "\"line\\nbreak\\ttab\\\\\""},
      {std::string("\0", 1) + "1", "\"\\x001\""},
      {std::string("\0", 1), "\"\\0\""},
      {"\x01\x7F", "\"\\x01\\x7F\""},
      {"\xE2\x80\xA8", "\"\\u2028\""},
      {"\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80", "\"\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80\""},
      {"\xED\xA0\x80", "\"\\uD800\""},
      {"</script>", "\"</script>\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_js_string(c.v), c.text);
}

TEST(PrinterLiterals, CreatedValuesPrintAsLiterals) {
  Trees t;
  auto* o =
      t.object({t.prop(t.id("ok"), t.num(1)), t.prop(t.str("my-key"), t.str("v")),
                t.prop(t.str("class"),
                       t.array({t.num(1e21), make_bool(t.arena_, true), make_null(t.arena_)}))});
  // An empty pattern has to become `/(?:)/`, because `//` would start a comment.
  EXPECT_EQ(
      t.print({t.stmt(t.call(
          t.id("f"), {o, make_regex(t.arena_, "a/b", "gv"), make_regex(t.arena_, "", "")}))}),
      "f({\n    ok: 1,\n    \"my-key\": \"v\",\n    \"class\": [1e+21, true, null]\n}, /a/b/gv, "
      "/(?:)/);\n");
}

TEST(PrinterFailure, MissingChildIsAnError) {
  Trees t;
  auto* b = t.bin(BinaryOp::Add, t.id("a"), nullptr);
  const std::string out = t.print_expr(b);
  // rfind with position 0 can only match at the start, which makes this a prefix test.
  EXPECT_EQ(out.rfind("error: ", 0), 0u) << out;
}

// Printing must not use a stack frame per nesting level without limit, as 100000 levels could
// exhaust an ordinary stack.
TEST(PrinterDepth, VeryDeepTreesPrintWithoutOverflow) {
  Trees t;
  Node* e = t.id("x");
  constexpr int DEPTH = 100000;
  for (int i = 0; i < DEPTH; ++i) e = t.array({e});
  const std::string out = t.print_expr(e);
  // DEPTH opening brackets, `x`, DEPTH closing ones, `;` and a newline make 2 * 100000 + 3 =
  // 200003 characters. This is an assertion because substr below throws if its start lies past the
  // end.
  ASSERT_EQ(out.size(), 2u * DEPTH + 3);
  // `x` sits at index DEPTH, so five characters from DEPTH - 2 show the two innermost brackets on
  // each side.
  EXPECT_EQ(out.substr(DEPTH - 2, 5), "[[x]]");
}

}  // namespace
}  // namespace varlo::js
