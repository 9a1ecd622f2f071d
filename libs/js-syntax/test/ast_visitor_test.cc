// The syntax tree: shapes and spans the parser builds, and the mutable visitor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varlo/js/parser.h"
#include "varlo/js/visitor.h"

namespace varlo::js {
namespace {

// Prints a tree as Kind(children...), names of identifiers after a colon.
class Dumper : public Visitor {
 public:
  // Holds the dump so far. Each visited node and each printed hole adds one trailing space, which
  // the enclosing node or `dump` removes.
  std::string out;
  void visit(Node*& slot) override {
    out += node_kind_name(slot->kind);
    if (slot->kind == NodeKind::Ident) {
      out += ":";
      out += slot->as<Ident>()->name.view();
    }
    // The length before the parenthesis tells whether the walk printed children. If only "(" was
    // added, it is popped again, so a leaf prints as `NumLit` and not as `NumLit()`.
    std::size_t before = out.size();
    out += "(";
    walk_children(slot, *this);
    if (out.size() == before + 1) {
      out.pop_back();
    } else {
      if (out.back() == ' ') out.pop_back();
      out += ")";
    }
    out += " ";
  }
  // Null entries must be caught here, because `visit` dereferences its slot. Where the caller says
  // that holes count, as in `[a, , ...b]`, a null prints as `_`; in other lists it is skipped.
  void visit_list(NodeList& list, bool holes) override {
    for (Node*& n : list) {
      if (n)
        visit(n);
      else if (holes)
        out += "_ ";
    }
  }
};

// Keeps the context alive together with the tree parsed into it, so a test must hold on to this
// struct while it follows `program`. The context is on the heap and keeps its address when the
// struct moves. A null `program` means that parsing failed and `error` has the message.
struct Parsed {
  std::unique_ptr<AstContext> cx = std::make_unique<AstContext>();
  Program* program = nullptr;
  std::string error;
};

Parsed parse(std::string_view code, SourceType type = SourceType::Js) {
  Parsed p;
  // The source base is 1, so the byte at offset i has position i + 1.
  auto r = parse_program(code, 1, *p.cx, ParseOptions::for_type(type));
  if (r)
    p.program = r.value();
  else
    p.error = r.error().message;
  return p;
}

std::string dump(std::string_view code, SourceType type = SourceType::Js) {
  Parsed p = parse(code, type);
  // A failed parse comes back as text, so the comparison in the calling test prints the parser's
  // message.
  if (!p.program) return "error: " + p.error;
  Dumper d;
  d.visit_list(p.program->body, false);
  // Drops the space after the last statement. An empty program has none, hence the check.
  if (!d.out.empty()) d.out.pop_back();
  return d.out;
}

TEST(AstShape, ExpressionsKeepParenthesesAndChains) {
  // Parentheses end an optional chain: the outer `.c` lies outside ChainExpr here, whereas in
  // `a?.b.c()` one ChainExpr wraps the whole call.
  EXPECT_EQ(dump("(a?.b).c"),
            "ExprStmt(MemberExpr(ParenExpr(ChainExpr(MemberExpr(Ident:a Ident:b))) Ident:c))");
  EXPECT_EQ(dump("a?.b.c()"),
            "ExprStmt(ChainExpr(CallExpr(MemberExpr(MemberExpr(Ident:a Ident:b) Ident:c))))");
  // Operators are not printed, so precedence shows only in the nesting: `c * d` is the inner
  // BinaryExpr. Likewise `**` groups to the right, with `b ** c` as the right operand.
  EXPECT_EQ(dump("a = b + c * d"),
            "ExprStmt(AssignExpr(Ident:a BinaryExpr(Ident:b BinaryExpr(Ident:c Ident:d))))");
  EXPECT_EQ(dump("a ** b ** c"), "ExprStmt(BinaryExpr(Ident:a BinaryExpr(Ident:b Ident:c)))");
  // The left side of `=` becomes a pattern: ArrayPattern with a RestElement, and the hole is kept.
  EXPECT_EQ(dump("[a, , ...b] = c"),
            "ExprStmt(AssignExpr(ArrayPattern(Ident:a _ RestElement(Ident:b)) Ident:c))");
}

TEST(AstShape, ShorthandPropertiesHaveDistinctKeyAndValue) {
  Parsed p = parse("({ a })");
  ASSERT_TRUE(p.program) << p.error;
  Node* obj = p.program->body[0]->as<ExprStmt>()->expr->as<ParenExpr>()->expr;
  Property* prop = obj->as<ObjectExpr>()->properties[0]->as<Property>();
  EXPECT_TRUE(prop->shorthand);
  // Key and value are two nodes with one name, so a visitor that replaces the value leaves the
  // property's key as it was.
  EXPECT_NE(prop->key, prop->value);
  EXPECT_EQ(prop->key->as<Ident>()->name, prop->value->as<Ident>()->name);
  // A shorthand with a default keeps `a` as the key, and the value becomes an AssignPattern
  // holding a second `a` and the 1.
  EXPECT_EQ(dump("({ a = 1 } = b)"),
            "ExprStmt(ParenExpr(AssignExpr(ObjectPattern(Property(Ident:a AssignPattern(Ident:a "
            "NumLit))) Ident:b)))");
}

TEST(AstShape, ModuleItems) {
  // A specifier without `as` prints one name, and one with `as` prints two, imported name first. A
  // string name such as 'x y' gives a StrLit. The attributes follow the source as an ObjectExpr.
  EXPECT_EQ(dump("import d, { a, b as c, 'x y' as z } from 'm' with { type: 'macro' }"),
            "ImportDecl(ImportDefaultSpecifier(Ident:d) ImportSpecifier(Ident:a) "
            "ImportSpecifier(Ident:b Ident:c) ImportSpecifier(StrLit Ident:z) StrLit "
            "ObjectExpr(Property(Ident:type StrLit)))");
  EXPECT_EQ(dump("var a, b; export { a, b as default }; export * as ns from 'm'"),
            "VarDecl(VarDeclarator(Ident:a) VarDeclarator(Ident:b)) "
            "ExportNamedDecl(ExportSpecifier(Ident:a) ExportSpecifier(Ident:b Ident:default)) "
            "ExportAllDecl(Ident:ns StrLit)");
  Parsed p = parse("import x from 'm' assert { type: 'json' }");
  ASSERT_TRUE(p.program) << p.error;
  ImportDecl* d = p.program->body[0]->as<ImportDecl>();
  // The flag records that the source said `assert` and not `with`.
  EXPECT_TRUE(d->attributes_assert);
  EXPECT_EQ(d->source->as<StrLit>()->value, "m");
  // `value` is the string without quotes, while `raw` is the literal as written.
  EXPECT_EQ(d->source->as<StrLit>()->raw, "'m'");
}

TEST(AstShape, TypeScriptForms) {
  // `as const` has its own node with no type child, and the annotation prints between the declared
  // name and the initializer.
  EXPECT_EQ(dump("let x: A<B>[] = y as const", SourceType::Ts),
            "VarDecl(VarDeclarator(Ident:x TsArrayType(TsTypeRef(Ident:A "
            "TsTypeArgs(TsTypeRef(Ident:B)))) TsConstAssertion(Ident:y)))");
  EXPECT_EQ(dump("f<T>(x)!", SourceType::Ts),
            "ExprStmt(TsNonNullExpr(CallExpr(Ident:f TsTypeArgs(TsTypeRef(Ident:T)) Ident:x)))");
  // A dotted name nests: the body of A is the declaration of B, which holds the block.
  EXPECT_EQ(dump("namespace A.B {}", SourceType::Ts),
            "TsModuleDecl(Ident:A TsModuleDecl(Ident:B TsModuleBlock))");
  // Here `<` and `>` are two comparisons grouped to the left, because a name follows the `>`. In
  // `f<T>(x)` above, the parenthesis after it makes `<T>` type arguments.
  EXPECT_EQ(dump("a < b > c", SourceType::Ts),
            "ExprStmt(BinaryExpr(BinaryExpr(Ident:a Ident:b) Ident:c))");
}

TEST(AstSpans, EveryNodeCoversItsSourceText) {
  //                     0123456789012345678901234567890
  std::string_view code = "let a = f(b, c) + `x${d}y`;";
  Parsed p = parse(code);
  ASSERT_TRUE(p.program) << p.error;
  // Collect (kind, text) for every node.
  struct Collector : Visitor {
    std::string_view code;
    std::vector<std::pair<std::string, std::string>> seen;
    void visit(Node*& n) override {
      // Positions start at 1, so subtracting 1 gives the index into `code`. The end is exclusive,
      // which makes the span's size the text length.
      seen.emplace_back(std::string(node_kind_name(n->kind)),
                        std::string(code.substr(n->span.start - 1, n->span.size())));
      walk_children(n, *this);
    }
  } c;
  c.code = code;
  c.visit_list(p.program->body, false);
  // Parents come before children. Both TemplateElements come before `d`, although `d` stands
  // between them in the source, and their spans leave out the backticks, `${` and `}`.
  std::vector<std::pair<std::string, std::string>> want = {
      {"VarDecl", "let a = f(b, c) + `x${d}y`;"},
      {"VarDeclarator", "a = f(b, c) + `x${d}y`"},
      {"Ident", "a"},
      {"BinaryExpr", "f(b, c) + `x${d}y`"},
      {"CallExpr", "f(b, c)"},
      {"Ident", "f"},
      {"Ident", "b"},
      {"Ident", "c"},
      {"TemplateLit", "`x${d}y`"},
      {"TemplateElement", "x"},
      {"TemplateElement", "y"},
      {"Ident", "d"},
  };
  EXPECT_EQ(c.seen, want);
  // The text has 27 bytes, so the program spans 1 to 28.
  EXPECT_EQ(p.program->span, (Span{1, 1 + static_cast<Pos>(code.size())}));
}

TEST(AstSpans, PositionsStartAtTheSourceBase) {
  AstContext cx;
  auto r = parse_program("x", 1000, cx, ParseOptions{});
  ASSERT_TRUE(r);
  // The base is added to the offset: one byte at offset 0 with base 1000 spans 1000 to 1001, end
  // exclusive.
  EXPECT_EQ(r.value()->body[0]->span, (Span{1000, 1001}));
}

// Replaces every identifier `x` by the number 42 and removes `debugger` statements.
class Rewriter : public Visitor {
 public:
  explicit Rewriter(AstContext& cx) : cx_(cx) {}
  void visit(Node*& slot) override {
    if (slot->kind == NodeKind::Ident && slot->as<Ident>()->name.is("x")) {
      // The slot is a reference to the parent's pointer, so assigning to it replaces the child in
      // the tree. The new number has no children to walk.
      slot = make_number(cx_.arena, 42);
      return;
    }
    if (slot->kind == NodeKind::DebuggerStmt) {
      // A null slot means removal. It must return at once, since there is no node left for
      // `walk_children`.
      slot = nullptr;
      return;
    }
    walk_children(slot, *this);
  }

 private:
  AstContext& cx_;
};

TEST(AstVisitor, ReplacesAndRemovesNodes) {
  Parsed p = parse("f(x); debugger; { debugger; g([x, , x]) }");
  ASSERT_TRUE(p.program) << p.error;
  Rewriter r(*p.cx);
  r.visit_list(p.program->body, false);
  Dumper d;
  d.visit_list(p.program->body, false);
  // The hole in `[x, , x]` survives, while `debugger` is gone from both the program and the nested
  // block. The final space stays because the Dumper is used directly here.
  EXPECT_EQ(d.out,
            "ExprStmt(CallExpr(Ident:f NumLit)) BlockStmt(ExprStmt(CallExpr(Ident:g "
            "ArrayExpr(NumLit _ NumLit)))) ");
  Node* call = p.program->body[0]->as<ExprStmt>()->expr;
  NumLit* lit = call->as<CallExpr>()->arguments[0]->as<NumLit>();
  EXPECT_EQ(lit->value, 42);
  // A node built by code has neither a source position nor a source spelling.
  EXPECT_FALSE(lit->span.has_position());
  EXPECT_TRUE(lit->raw.empty());
}

TEST(AstVisitor, ChildrenAreVisitedInSourceOrder) {
  Parsed p = parse(
      "class C extends D { m(a, b = c) { return d ? e : f } } for (const [g, h] of i) j(...k)");
  ASSERT_TRUE(p.program) << p.error;
  struct Names : Visitor {
    std::string out;
    void visit(Node*& n) override {
      // The name is added before the walk. The source names its identifiers so that the right
      // order reads C, D, m and then a to k, and a child visited out of turn shows as a misplaced
      // letter.
      if (n->kind == NodeKind::Ident) out += n->as<Ident>()->name.view();
      walk_children(n, *this);
    }
  } names;
  names.visit_list(p.program->body, false);
  EXPECT_EQ(names.out, "CDmabcdefghijk");
}

TEST(AstTypeWrappers, SkippingStopsAtTheFirstOtherNode) {
  struct Case {
    std::string_view code;
    std::string_view expected;  // kind of the skipped expression (Ident: its name)
  };
  // Wrappers are peeled from the outside in. For `(<T>a!)! as const satisfies U` these are
  // `satisfies`, `as const` and the outer `!`; the parentheses then stop it, although more
  // wrappers lie inside.
  const Case cases[] = {
      {"a", "a"},
      {"a as T", "a"},
      {"a satisfies T", "a"},
      {"a as const", "a"},
      {"<T>a", "a"},
      {"a!", "a"},
      {"f<T>", "f"},
      {"(<T>a!)! as const satisfies U", "ParenExpr"},
      {"a!!!! as T as U", "a"},
      {"(a as T)", "ParenExpr"},
      {"a.b!", "MemberExpr"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.code, SourceType::Ts);
    ASSERT_NE(p.program, nullptr) << c.code << ": " << p.error;
    const Node* e = skip_type_wrappers(p.program->body[0]->as<ExprStmt>()->expr);
    const std::string got = e->kind == NodeKind::Ident ? std::string(e->as<Ident>()->name.view())
                                                       : std::string(node_kind_name(e->kind));
    EXPECT_EQ(got, c.expected) << c.code;
  }
  // A null expression gives null back.
  EXPECT_EQ(skip_type_wrappers(static_cast<const Node*>(nullptr)), nullptr);
}

TEST(AstBuild, NodesCreatedWithoutPosition) {
  AstContext cx;
  Ident* id = make_ident(cx.arena, cx.intern("undefined"));
  EXPECT_FALSE(id->span.has_position());
  EXPECT_EQ(id->ctxt, 0u);
  EXPECT_EQ(id->name, cx.intern("undefined"));
  StrLit* s = make_string(cx.arena, "a\"b");
  EXPECT_EQ(s->value, "a\"b");
  EXPECT_TRUE(s->raw.empty());
  Node* items[] = {make_null(cx.arena), make_bool(cx.arena, true), s};
  ArrayExpr* arr = cx.arena.make<ArrayExpr>();
  // The list starts with null, true and the string. The regex is then appended and the number
  // inserted at index 0, which gives the order expected below.
  arr->elements = make_list(cx.arena, items, 3);
  arr->elements.push_back(cx.arena, make_regex(cx.arena, "a+", "g"));
  arr->elements.insert(cx.arena, 0, make_number(cx.arena, 1));
  Dumper d;
  // `visit` takes a reference to a `Node*`, to which an `ArrayExpr*` variable cannot bind.
  Node* n = arr;
  d.visit(n);
  EXPECT_EQ(d.out, "ArrayExpr(NumLit NullLit BoolLit StrLit RegexLit) ");
}

TEST(AstAtoms, EqualNamesShareOneAtom) {
  Parsed p = parse("a; a; b");
  ASSERT_TRUE(p.program);
  Atom a1 = p.program->body[0]->as<ExprStmt>()->expr->as<Ident>()->name;
  Atom a2 = p.program->body[1]->as<ExprStmt>()->expr->as<Ident>()->name;
  Atom b = p.program->body[2]->as<ExprStmt>()->expr->as<Ident>()->name;
  EXPECT_EQ(a1, a2);
  // Equal atoms share the same characters in memory, not just equal text.
  EXPECT_EQ(a1.data(), a2.data());
  EXPECT_FALSE(a1 == b);
  // Interning after the parse finds the parser's atom, as both use the context's table.
  EXPECT_EQ(a1, p.cx->intern("a"));
}

}  // namespace
}  // namespace varlo::js
