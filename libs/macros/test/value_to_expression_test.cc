/*
 * Checks the conversion of macro values into syntax tree expressions, including the way back
 * through evaluate. Plain values become nodes without a source position, while function values
 * carry text that has to be parsed, which registers a further source. The fixture starts with one
 * registered source, so the registry size tells whether a conversion added any. The last test
 * covers the identifier check for object keys on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "macro_test_support.h"
#include "varlo/macros/evaluate.h"
#include "varlo/macros/value_to_expression.h"

namespace varlo::macros {
namespace {

using V = MacroValue;

// The test framework builds a new fixture for each test, so the registry starts with just this one
// file at index 0. The first expansion therefore gets index 1.
class ValueToExpression : public ::testing::Test {
 protected:
  ValueToExpression() {
    auto file = sources.add("input.js", js::SourceNameKind::RealPath, "input");
    EXPECT_TRUE(file);
  }
  js::SourceRegistry sources;
  js::AstContext cx;
};

TEST_F(ValueToExpression, ScalarsBecomeLiteralsWithoutPosition) {
  auto undef = value_to_expression(V::undefined(), sources, cx);
  ASSERT_TRUE(undef);
  // JavaScript has no literal for undefined, so it is written as an identifier.
  ASSERT_EQ((*undef)->kind, js::NodeKind::Ident);
  EXPECT_EQ((*undef)->as<js::Ident>()->name.view(), "undefined");
  EXPECT_EQ((*undef)->as<js::Ident>()->ctxt, 0u);
  EXPECT_FALSE((*undef)->span.has_position());

  auto null = value_to_expression(V::null(), sources, cx);
  EXPECT_EQ((*null)->kind, js::NodeKind::NullLit);
  auto b = value_to_expression(V::boolean(true), sources, cx);
  EXPECT_TRUE((*b)->as<js::BoolLit>()->value);
  auto n = value_to_expression(V::number(-0.0), sources, cx);
  // Negative zero compares equal to 0, so only the sign bit can show that it survived.
  EXPECT_TRUE(std::signbit((*n)->as<js::NumLit>()->value));
  // The raw text stays empty because there is no source spelling behind the value; the same holds
  // for strings below.
  EXPECT_TRUE((*n)->as<js::NumLit>()->raw.empty());
  auto s = value_to_expression(V::string("a\"b"), sources, cx);
  EXPECT_EQ((*s)->as<js::StrLit>()->value, "a\"b");
  EXPECT_TRUE((*s)->as<js::StrLit>()->raw.empty());
  auto r = value_to_expression(V::regex("a+", "gi"), sources, cx);
  EXPECT_EQ((*r)->as<js::RegexLit>()->pattern, "a+");
  EXPECT_EQ((*r)->as<js::RegexLit>()->flags, "gi");
  EXPECT_EQ(sources.size(), 1u);  // nothing registered for plain values
}

TEST_F(ValueToExpression, ObjectKeysAreIdentifiersOnlyWhenValidAndNotReserved) {
  MacroObject o;
  // Covers words reserved in every mode or only in strict or module code, names beyond ASCII, and
  // text that is no name at all. The joiner literal is split in two because a directly following b
  // would be read as another hex digit of the escape. undefined and arguments are not reserved, so
  // they stay identifiers.
  for (const char* key : {"my-key", "ok", "class", "await", "let", "static", "yield", "$", "_x",
                          "caf\xC3\xA9", "1a", "", "a b",
                          "a\xE2\x80\x8D"
                          "b",
                          "undefined", "arguments"}) {
    o.insert_or_assign(key, V::number(1));
  }
  auto e = value_to_expression(V::object(o), sources, cx);
  ASSERT_TRUE(e);
  const auto* obj = (*e)->as<js::ObjectExpr>();
  ASSERT_EQ(obj->properties.size(), o.size());
  // Collecting the keys in property order checks their order along with the choice between
  // identifier and string.
  std::string idents, strings;
  for (const js::Node* p : obj->properties) {
    const auto* prop = p->as<js::Property>();
    EXPECT_EQ(prop->prop_kind, js::PropKind::Init);
    EXPECT_FALSE(prop->computed || prop->shorthand);
    EXPECT_EQ(prop->value->kind, js::NodeKind::NumLit);
    if (prop->key->kind == js::NodeKind::Ident) {
      idents += std::string(prop->key->as<js::Ident>()->name.view()) + " ";
    } else {
      strings += "'" + std::string(prop->key->as<js::StrLit>()->value) + "' ";
    }
  }
  EXPECT_EQ(idents,
            "ok $ _x caf\xC3\xA9 a\xE2\x80\x8D"
            "b undefined arguments ");
  EXPECT_EQ(strings, "'my-key' 'class' 'await' 'let' 'static' 'yield' '1a' '' 'a b' ");
}

TEST_F(ValueToExpression, AProtoKeyStaysAnEntry) {
  MacroObject o;
  o.insert_or_assign("__proto__", V::number(1));
  auto e = value_to_expression(V::object(o), sources, cx);
  ASSERT_TRUE(e);
  const auto* prop = (*e)->as<js::ObjectExpr>()->properties[0]->as<js::Property>();
  // In an object literal, a plain or quoted __proto__ key sets the prototype instead of creating a
  // property. The computed form creates an ordinary entry, so evaluating the expression gives the
  // same object back.
  EXPECT_TRUE(prop->computed);
  EXPECT_EQ(prop->key->as<js::StrLit>()->value, "__proto__");
  ConstantTable empty;
  EXPECT_EQ(evaluate(*e, empty).value(), V::object(o));
}

TEST_F(ValueToExpression, ConvertedValuesEvaluateBackToThemselves) {
  MacroObject inner;
  inner.insert_or_assign("b", V::string("c"));
  inner.insert_or_assign("my key", V::array({V::null(), V::undefined()}));
  MacroObject outer;
  outer.insert_or_assign("a", V::object(inner));
  outer.insert_or_assign(
      "n", V::array({V::number(std::nan("")), V::number(-0.0), V::number(1e300), V::number(-1.5)}));
  outer.insert_or_assign("r", V::regex("x", "y"));
  outer.insert_or_assign("t", V::boolean(false));
  V value = V::object(outer);
  auto e = value_to_expression(value, sources, cx);
  ASSERT_TRUE(e);
  // No constants are needed, since the generated expression refers to no variable of a program;
  // undefined must evaluate without an entry too.
  ConstantTable empty;
  EvalResult back = evaluate(*e, empty);
  ASSERT_TRUE(back);
  // Relies on value equality treating NaN as equal to itself and the two zeros as different, so a
  // lost sign would be noticed.
  EXPECT_EQ(back.value(), value);
}

TEST_F(ValueToExpression, FunctionTextIsParsedFromAMacroExpansionSource) {
  auto e = value_to_expression(V::function("(a) => a + 1"), sources, cx);
  ASSERT_TRUE(e) << e.error().message;
  EXPECT_EQ((*e)->kind, js::NodeKind::ArrowFunction);
  ASSERT_EQ(sources.size(), 2u);
  const js::SourceFile& file = sources.file(1);
  EXPECT_EQ(file.name(), "<macro expansion>");
  EXPECT_EQ(file.text(), "(a) => a + 1");
  // The node's position lies inside the new source, which lets later errors be told apart from
  // those in the input file.
  EXPECT_TRUE(sources.is_macro_expansion((*e)->span.start));

  // Text starting with the function keyword must be read as an expression, not as a declaration.
  auto fn = value_to_expression(V::function("function named(x) { return x }"), sources, cx);
  ASSERT_TRUE(fn);
  EXPECT_EQ((*fn)->kind, js::NodeKind::FunctionExpr);
}

TEST_F(ValueToExpression, FunctionTextThatIsNotOneExpressionIsAParseError) {
  // In order: a method shorthand, two statements, JSX, a type annotation and empty text. The
  // function text is thus held to plain JavaScript, whatever the input file's grammar.
  for (const char* text : {"m() {}", "a; b", "<div/>", "(x: number) => x", ""}) {
    auto e = value_to_expression(V::function(text), sources, cx);
    ASSERT_FALSE(e) << text;
    EXPECT_FALSE(e.error().message.empty());
  }
  // A failure inside a container ends the whole conversion.
  auto nested = value_to_expression(V::array({V::number(1), V::object([] {
                                                MacroObject o;
                                                o.insert_or_assign("f", V::function("m() {}"));
                                                return o;
                                              }())}),
                                    sources, cx);
  // The bad function sits inside an object inside an array, so the error has to pass up through
  // both containers.
  EXPECT_FALSE(nested);
}

// With 100000 nested arrays, a conversion that called itself for each level would risk running out
// of stack.
TEST_F(ValueToExpression, DeepValuesConvert) {
  V value = V::number(1);
  for (int i = 0; i < 100000; ++i) {
    V::Array wrap;
    wrap.push_back(std::move(value));
    value = V::array(std::move(wrap));
  }
  auto e = value_to_expression(value, sources, cx);
  ASSERT_TRUE(e);
  const js::Node* n = *e;
  int depth = 0;
  // Walks down in a loop instead of recursing, and the count proves that no level was dropped or
  // added.
  while (n->kind == js::NodeKind::ArrayExpr) {
    n = n->as<js::ArrayExpr>()->elements[0];
    ++depth;
  }
  EXPECT_EQ(depth, 100000);
  V copy = value;  // deep copies and comparisons hold up too
  EXPECT_EQ(copy, value);
}

TEST(IsIdentifierKey, RejectsMalformedUtf8) {
  // A lead byte whose continuation byte is absent. The next line uses 0xFF, a byte that never
  // occurs in UTF-8, after a valid first letter.
  EXPECT_FALSE(is_identifier_key("\xC3"));
  EXPECT_FALSE(is_identifier_key("a\xFF"));
  EXPECT_TRUE(is_identifier_key("\xE2\x84\x98"));   // U+2118, an Other_ID_Start character
  EXPECT_FALSE(is_identifier_key("\xE2\x80\x8D"));  // ZWJ cannot start a name
  EXPECT_FALSE(is_identifier_key("a-b"));
}

}  // namespace
}  // namespace varlo::macros
