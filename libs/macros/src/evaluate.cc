/*
 * Works out the value of an expression without running it, using a table of known constants, or
 * returns the span to blame when it cannot. Both entry points build an Evaluator, whose eval
 * dispatches on the node kind to handlers that call eval again for their operands. Results travel
 * as Held, which can point into the table, so a chain of member reads over a large constant copies
 * nothing until the end. An operand that fails makes the expression using it fail; some handlers
 * pass on the inner span, others blame the whole expression.
 */
#include "varlo/macros/evaluate.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "stack_room.h"
#include "varlo/macros/text_form.h"
#include "varlo/macros/value_access.h"

namespace varlo::macros {

namespace {

using js::Node;
using js::NodeKind;
using js::Span;

// An intermediate value: borrowed from the constant table (or from a borrowed value) while
// member reads walk into it, owned once something new is built. Copies happen only at the end.
class Held {
 public:
  // Keeps only the address, so the value must outlive this object and stay unchanged. The table is
  // held by const reference during evaluation, which meets that need for its entries.
  static Held borrow(const MacroValue& v) {
    Held h;
    h.ref_ = &v;
    return h;
  }
  static Held own(MacroValue v) {
    Held h;
    h.owned_ = std::move(v);
    return h;
  }
  // For an owned value the reference points into this object, so it is good only while the Held
  // lives and has not been moved from.
  const MacroValue& get() const { return ref_ ? *ref_ : owned_; }
  MacroValue take() && {
    // Not a conditional expression: its common type would copy the owned value too.
    if (ref_) return *ref_;
    return std::move(owned_);
  }
  bool is_borrowed() const { return ref_ != nullptr; }

 private:
  // Null means that owned_ holds the value; otherwise owned_ is ignored.
  const MacroValue* ref_ = nullptr;
  MacroValue owned_;
};

using Out = Result<Held, Span>;

Out fail(Span span) {
  return unexpected(span);
}
// For nodes that give no useful place to point at; the caller receives an empty span.
Out fail_no_position() {
  return unexpected(Span{});
}
Out value(MacroValue v) {
  return Held::own(std::move(v));
}

// Covers the two spellings of a non-computed key, `__proto__` and `"__proto__"`. The key must not
// be null. The caller leaves computed keys out, since `["__proto__"]: v` makes an ordinary entry.
bool is_proto_key(const Node* key) {
  if (key->kind == NodeKind::Ident) return key->as<js::Ident>()->name.is("__proto__");
  if (key->kind == NodeKind::StrLit) return key->as<js::StrLit>()->value == "__proto__";
  return false;
}

// Conversion to a signed 32-bit integer: truncation toward zero, saturating, NaN to 0.
std::int32_t to_int32(double d) {
  // NaN and both limits are dealt with before the cast, because converting a double that does not
  // fit the integer type is undefined in C++. In range, 3.9 gives 3 and -3.9 gives -3.
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

// Conversion to an unsigned 32-bit integer: truncation toward zero, saturating, negative and
// NaN to 0.
std::uint32_t to_uint32(double d) {
  // Written as a negated comparison so that NaN, for which `d > 0` is false, leaves here as well.
  if (!(d > 0)) return 0;
  if (d >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(d);
}

// Holds no state but the table reference. What a chain needs to remember is passed down through
// arguments, so nested evaluations cannot disturb one another.
class Evaluator {
 public:
  explicit Evaluator(const ConstantTable& table) : table_(table) {}

  Out eval(const Node* n) {
    // Handlers recurse through this method and not eval_here directly, so the stack check is
    // repeated at each nested expression.
    return with_stack_room([&]() -> Out { return eval_here(n); });
  }

 private:
  Out eval_here(const Node* n) {
    if (n == nullptr) return fail_no_position();
    switch (n->kind) {
      case NodeKind::ParenExpr:
        return eval(n->as<js::ParenExpr>()->expr);
      case NodeKind::TsAsExpr:
      case NodeKind::TsSatisfiesExpr:
      case NodeKind::TsNonNullExpr:
      case NodeKind::TsConstAssertion:
      case NodeKind::TsTypeAssertion:
      case NodeKind::TsInstantiation:
        // Type syntax has no effect at run time, so `x as T` has the value of x.
        return eval(js::skip_type_wrappers(n));

      case NodeKind::StrLit:
        return value(MacroValue::string(std::string(n->as<js::StrLit>()->value)));
      case NodeKind::BoolLit:
        return value(MacroValue::boolean(n->as<js::BoolLit>()->value));
      case NodeKind::NullLit:
        return value(MacroValue::null());
      case NodeKind::NumLit:
        return value(MacroValue::number(n->as<js::NumLit>()->value));
      case NodeKind::RegexLit: {
        const auto* r = n->as<js::RegexLit>();
        return value(MacroValue::regex(std::string(r->pattern), std::string(r->flags)));
      }
      case NodeKind::JSXText:
        return value(MacroValue::string(std::string(n->as<js::JSXText>()->value)));
      case NodeKind::BigIntLit:
        // A big integer fails instead of becoming a number, since a double cannot hold all of them
        // exactly.
        return fail(n->span);

      case NodeKind::Ident:
        return eval_ident(*n->as<js::Ident>());
      case NodeKind::ArrayExpr:
        return eval_array(*n->as<js::ArrayExpr>());
      case NodeKind::ObjectExpr:
        return eval_object(*n->as<js::ObjectExpr>());
      case NodeKind::TemplateLit:
        return eval_template(*n->as<js::TemplateLit>());
      case NodeKind::UnaryExpr:
        return eval_unary(*n->as<js::UnaryExpr>());
      case NodeKind::BinaryExpr:
        return eval_binary(*n->as<js::BinaryExpr>());
      case NodeKind::ConditionalExpr:
        return eval_conditional(*n->as<js::ConditionalExpr>());
      case NodeKind::MemberExpr:
        // Outside an optional chain there is no outer chain to cut short, so no flag is passed;
        // eval_member tests for that.
        return eval_member(*n->as<js::MemberExpr>(), nullptr, nullptr);
      case NodeKind::ChainExpr:
        return eval_chain(*n->as<js::ChainExpr>());

      case NodeKind::JSXMemberExpr:
      case NodeKind::JSXNamespacedName:
      case NodeKind::JSXEmptyExpr:
      case NodeKind::Invalid:
        return fail_no_position();
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, PrivateName, ThisExpr, SuperExpr,
            TemplateElement, TaggedTemplate, Property, SpreadElement, FunctionExpr, ArrowFunction,
            ClassExpr, UpdateExpr, AssignExpr, CallExpr, NewExpr, SequenceExpr, YieldExpr,
            AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef,
            PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement,
            JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute,
            JSXSpreadAttribute, JSXExprContainer, JSXSpreadChild, TsInterfaceDecl, TsInterfaceBody,
            TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
            TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
            TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
            TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
            TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
            TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
            TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
            TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
            TsIndexSignature, TsExprWithTypeArgs)
        // this, new.target, import.meta, functions, classes, calls, new, tagged templates,
        // sequences, assignments, updates, await, yield, JSX elements, ...
        return fail(n->span);
    }
    // Each case above returns, so this is reached only for a kind that no case names.
    return fail(n->span);
  }

  Out eval_ident(const js::Ident& id) {
    // In JavaScript `undefined` is an identifier, not a literal, so it is recognised by name
    // before the table is asked.
    if (id.name.is("undefined")) return value(MacroValue::undefined());
    const EvalResult* entry = table_.lookup(BindingKey::of(id));
    if (entry == nullptr) return fail(id.span);
    // The name is known but its value is unusable. The span stored in the table is passed on, not
    // this use, so the report points at the recorded cause.
    if (!*entry) return fail(entry->error());
    // Borrowing matters most here: `config.a.b` walks two levels into the entry without copying
    // config.
    return Held::borrow(entry->value());
  }

  // Builds the elements in order, flattening spreads: `[1, ...[2, 3], , 4]` becomes 1, 2, 3,
  // Undefined, 4. The first failing element ends the work with its own span.
  Out eval_array(const js::ArrayExpr& a) {
    MacroValue::Array out;
    // Only a starting size: a spread may add more elements than its single place in the source.
    out.reserve(a.elements.size());
    for (const Node* e : a.elements) {
      if (e == nullptr) {
        out.push_back(MacroValue::undefined());
      } else if (e->kind == NodeKind::SpreadElement) {
        Out s = eval(e->as<js::SpreadElement>()->argument);
        if (!s) return s;
        // Only arrays can be spread; a string, for example, fails here and the whole literal is
        // blamed.
        if (!s->get().is_array()) return fail(a.span);
        // Elements of a borrowed array still belong to the table and must be copied; those of a
        // freshly built array can be moved out.
        if (s->is_borrowed()) {
          for (const MacroValue& v : s->get().as_array()) out.push_back(v);
        } else {
          MacroValue owned = std::move(*s).take();
          for (MacroValue& v : owned.as_array()) out.push_back(std::move(v));
        }
      } else {
        Out v = eval(e);
        if (!v) return v;
        out.push_back(std::move(*v).take());
      }
    }
    return value(MacroValue::array(std::move(out)));
  }

  // Adds properties in source order, and a later key replaces an earlier one: `{a: 1, ...{a: 2, b:
  // 3}, b: 4}` ends with a = 2 and b = 4. Getters, setters and other members that are not plain
  // values make the whole literal fail.
  Out eval_object(const js::ObjectExpr& o) {
    MacroObject out;
    for (const Node* p : o.properties) {
      if (p->kind == NodeKind::SpreadElement) {
        Out s = eval(p->as<js::SpreadElement>()->argument);
        if (!s) return s;
        if (!s->get().is_object()) return fail(o.span);
        // Goes through the same insert as written properties, so a spread overrides what stands
        // before it and is overridden by what follows.
        for (const auto& entry : s->get().as_object()) out.insert_or_assign(entry.key, entry.value);
        continue;
      }
      if (p->kind != NodeKind::Property) return fail(o.span);
      const auto* prop = p->as<js::Property>();
      if (prop->prop_kind != js::PropKind::Init) return fail(o.span);
      // This branch must stay ahead of the `__proto__` check: by the language rules the shorthand
      // `{__proto__}` makes an ordinary entry, and only the form with a colon sets the prototype.
      if (prop->shorthand) {
        if (prop->value == nullptr || prop->value->kind != NodeKind::Ident) return fail(o.span);
        const auto* id = prop->value->as<js::Ident>();
        Out v = eval_ident(*id);
        if (!v) return v;
        out.insert_or_assign(std::string(id->name.view()), std::move(*v).take());
        continue;
      }
      if (!prop->computed && is_proto_key(prop->key)) {
        // `__proto__: v` sets the prototype instead of making an entry; no value models that.
        return fail(o.span);
      }
      // The value is evaluated before a computed key, so when both would fail, the value's span is
      // the one reported.
      Out v = eval(prop->value);
      if (!v) return v;
      std::string key;
      if (prop->computed) {
        Out k = eval(prop->key);
        if (!k) return k;
        // The key is the text of the value, and a value that has no text form fails with the key's
        // span.
        if (!append_text_form(key, k->get())) return fail(prop->key->span);
      } else {
        switch (prop->key->kind) {
          case NodeKind::Ident:
            key = prop->key->as<js::Ident>()->name.view();
            break;
          case NodeKind::StrLit:
            key = prop->key->as<js::StrLit>()->value;
            break;
          case NodeKind::NumLit:
            // Built from the numeric value, not from the source spelling, so `0x10` and `16` name
            // the same entry.
            append_number_text(key, prop->key->as<js::NumLit>()->value);
            break;
            VARLO_JS_CASES(
                Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
                LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
                TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt,
                VarDecl, VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
                ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
                ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, PrivateName, ThisExpr,
                SuperExpr, NullLit, BoolLit, BigIntLit, RegexLit, TemplateLit, TemplateElement,
                TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
                ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
                ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
                YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator,
                MethodDef, PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern,
                RestElement, JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment,
                JSXAttribute, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText,
                JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr,
                TsConstAssertion, TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl,
                TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl,
                TsModuleBlock, TsImportEquals, TsExternalModuleRef, TsExportAssignment,
                TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName,
                TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType,
                TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType, TsIntersectionType,
                TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
                TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
                TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
                TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
                TsIndexSignature, TsExprWithTypeArgs,
                Invalid)  // big-integer keys and anything else
            return fail(prop->key->span);
        }
      }
      out.insert_or_assign(std::move(key), std::move(*v).take());
    }
    return value(MacroValue::object(std::move(out)));
  }

  // Evaluates the expressions first, then joins them with the fixed pieces. Whichever expression
  // fails, or lacks a text form, the whole template is blamed.
  Out eval_template(const js::TemplateLit& t) {
    std::vector<Held> parts;
    // Held values are kept, not copies, so a large constant is not duplicated just to be turned
    // into text.
    parts.reserve(t.exprs.size());
    for (const Node* e : t.exprs) {
      Out v = eval(e);
      if (!v) return fail(t.span);
      parts.push_back(std::move(*v));
    }
    std::string text;
    for (std::uint32_t i = 0; i < t.quasis.size(); ++i) {
      text += t.quasis[i]->as<js::TemplateElement>()->raw;
      // There is one more fixed piece than there are expressions, so the last piece has no
      // partner. For `a${1}b` the order is "a", the text of 1, "b".
      if (i < parts.size() && !append_text_form(text, parts[i].get())) return fail(t.span);
    }
    return value(MacroValue::string(std::move(text)));
  }

  Out eval_unary(const js::UnaryExpr& u) {
    // Rejected before the operand is evaluated, since delete acts on a place and not on a value.
    if (u.op == js::UnaryOp::Delete) return fail(u.span);
    // The operand has to evaluate for the remaining operators, even where its value is unused:
    // `void f()` fails because the call does.
    Out operand = eval(u.argument);
    if (!operand) return fail(u.span);
    const MacroValue& v = operand->get();
    switch (u.op) {
      case js::UnaryOp::Minus:
        if (v.is_number()) return value(MacroValue::number(-v.as_number()));
        // Leaving the switch means the operator does not cover this operand type, which ends in
        // the failure at the bottom.
        break;
      case js::UnaryOp::Plus:
        if (v.is_number()) return value(MacroValue::number(v.as_number()));
        if (v.is_string()) {
          // Text that does not parse as a number leads to failure, not to a NaN result.
          if (auto d = parse_decimal_number(v.as_string())) return value(MacroValue::number(*d));
        }
        break;
      case js::UnaryOp::Not:
        // No truthiness conversion is made here, so `!0` fails, whereas eval_conditional accepts a
        // number as its test.
        if (v.is_bool()) return value(MacroValue::boolean(!v.as_bool()));
        break;
      case js::UnaryOp::BitNot:
        if (v.is_number()) return value(MacroValue::number(~to_int32(v.as_number())));
        break;
      case js::UnaryOp::Typeof:
        if (auto text = v.typeof_text()) return value(MacroValue::string(std::string(*text)));
        break;
      case js::UnaryOp::Void:
        return value(MacroValue::undefined());
      // Already answered before the operand was read; the case keeps the switch complete.
      case js::UnaryOp::Delete:
        break;
    }
    return fail(u.span);
  }

  // Evaluates both sides before looking at the operator, logical ones included, so `true || f()`
  // fails on the call. Operand types are then matched without coercion except in Add, and a pair
  // that is not covered blames the whole expression.
  Out eval_binary(const js::BinaryExpr& b) {
    using js::BinaryOp;
    Out left = eval(b.left);
    if (!left) return fail(b.span);
    Out right = eval(b.right);
    if (!right) return fail(b.span);
    // These refer into left and right, which must not be moved from while l and r are still in
    // use.
    const MacroValue& l = left->get();
    const MacroValue& r = right->get();
    const bool numbers = l.is_number() && r.is_number();
    // The 0 only fills the gap for other types; x and y are used solely where both sides are
    // numbers.
    const double x = l.is_number() ? l.as_number() : 0;
    const double y = r.is_number() ? r.as_number() : 0;
    auto num = [](double d) { return value(MacroValue::number(d)); };
    auto boolean = [](bool v) { return value(MacroValue::boolean(v)); };

    switch (b.op) {
      case BinaryOp::Eq:
      case BinaryOp::StrictEq:
      case BinaryOp::NotEq:
      case BinaryOp::StrictNotEq: {
        // One flag serves all four operators: for `1 !== 2` the comparison gives false, and false
        // != true gives true. Mixed types such as `1 == "1"` match no test below and fail.
        const bool negate = b.op == BinaryOp::NotEq || b.op == BinaryOp::StrictNotEq;
        if (numbers) return boolean((x == y) != negate);
        if (l.is_bool() && r.is_bool()) return boolean((l.as_bool() == r.as_bool()) != negate);
        if (l.is_string() && r.is_string())
          return boolean((l.as_string() == r.as_string()) != negate);
        break;
      }
      case BinaryOp::Lt:
        if (numbers) return boolean(x < y);
        break;
      case BinaryOp::LtEq:
        if (numbers) return boolean(x <= y);
        break;
      case BinaryOp::Gt:
        if (numbers) return boolean(x > y);
        break;
      case BinaryOp::GtEq:
        if (numbers) return boolean(x >= y);
        break;
      case BinaryOp::Add:
        if (numbers) return num(x + y);
        // Two numbers were summed above, so at least one side is a string here and the result is
        // joined text: `"a" + 1` gives "a1".
        if ((l.is_string() || l.is_number()) && (r.is_string() || r.is_number())) {
          std::string text;
          append_text_form(text, l);
          append_text_form(text, r);
          return value(MacroValue::string(std::move(text)));
        }
        break;
      case BinaryOp::Sub:
        if (numbers) return num(x - y);
        break;
      case BinaryOp::Mul:
        if (numbers) return num(x * y);
        break;
      case BinaryOp::Div:
        if (numbers) return num(x / y);
        break;
      case BinaryOp::Mod:
        // fmod keeps the sign of the left operand, as JavaScript's `%` does: -5 % 3 is -2.
        if (numbers) return num(std::fmod(x, y));
        break;
      case BinaryOp::Exp:
        if (numbers) return num(std::pow(x, y));
        break;
      case BinaryOp::BitAnd:
        if (numbers) return num(to_int32(x) & to_int32(y));
        break;
      case BinaryOp::BitOr:
        if (numbers) return num(to_int32(x) | to_int32(y));
        break;
      case BinaryOp::BitXor:
        if (numbers) return num(to_int32(x) ^ to_int32(y));
        break;
      case BinaryOp::Shl:
        if (numbers) {
          // The shift is done on unsigned bits, so running into the sign bit is well defined, and
          // the cast then restores the sign: `1 << 31` gives -2147483648. The mask keeps the count
          // within 0 to 31, so `1 << 33` shifts by 1 and gives 2.
          auto bits = static_cast<std::uint32_t>(to_int32(x)) << (to_int32(y) & 31);
          return num(static_cast<std::int32_t>(bits));
        }
        break;
      case BinaryOp::Shr:
        // Shifts the signed value, so the sign is kept: `-8 >> 1` is -4.
        if (numbers) return num(to_int32(x) >> (to_int32(y) & 31));
        break;
      case BinaryOp::UShr:
        // A negative left side goes through the signed conversion to keep its bit pattern, as
        // to_uint32 would turn it into 0. So -1 becomes 4294967295, and `-1 >>> 28` gives 15.
        if (numbers) return num(static_cast<std::uint32_t>(to_int32(x)) >> (to_uint32(y) & 31));
        break;
      case BinaryOp::LogicalAnd:
        if (l.is_bool() && r.is_bool()) return boolean(l.as_bool() && r.as_bool());
        break;
      case BinaryOp::LogicalOr:
        if (l.is_bool() && r.is_bool()) return boolean(l.as_bool() || r.as_bool());
        break;
      case BinaryOp::Nullish:
        if (!l.is_undefined() && !l.is_null()) return std::move(*left);
        return std::move(*right);
      case BinaryOp::In:
      case BinaryOp::InstanceOf:
        break;
    }
    return fail(b.span);
  }

  Out eval_conditional(const js::ConditionalExpr& c) {
    Out test = eval(c.test);
    if (!test) return test;
    // Only the chosen branch is evaluated, so the other one may hold anything: `true ? 1 : f()`
    // gives 1.
    return eval(test->get().is_truthy() ? c.consequent : c.alternate);
  }

  // Where the `[` of a computed member read stands: the first `[` after the object, skipping
  // blanks, comments and `?.`.
  Span bracket_span(const js::MemberExpr& m) const {
    // The position just before the property, which is exact when nothing stands between bracket
    // and key: in `list[0]`, counted from 1, the key is at 6 and the bracket at 5. The test keeps
    // a start of 0 from wrapping round.
    Span fallback{m.property->span.start > 0 ? m.property->span.start - 1 : 0, m.span.end};
    const js::SourceRegistry* sources = table_.sources();
    if (sources == nullptr || !m.object->span.has_position() || !m.property->span.has_position())
      return fallback;
    const js::SourceFile* file = sources->find(m.object->span.end);
    // Both ends of the gap must lie in one file, otherwise the offsets below would not belong to
    // the same text.
    if (file == nullptr || !file->contains(m.property->span.start)) return fallback;
    std::string_view text = file->text();
    std::size_t i = file->offset_of(m.object->span.end);
    const std::size_t stop = file->offset_of(m.property->span.start);
    while (i < stop) {
      char c = text[i];
      if (c == '[') return Span{file->pos_at(static_cast<std::uint32_t>(i)), m.span.end};
      if (c == '/' && i + 1 < stop && text[i + 1] == '/') {
        while (i < stop && text[i] != '\n' && text[i] != '\r') ++i;
      } else if (c == '/' && i + 1 < stop && text[i + 1] == '*') {
        std::size_t close = text.find("*/", i + 2);
        // A comment without an end sends the scan to the stop position, which leads to the
        // fallback.
        i = close == std::string_view::npos ? stop : close + 2;
      } else {
        ++i;
      }
    }
    return fallback;
  }

  // `chain` is the enclosing optional chain, if any; `short_circuit` is set when an optional
  // link met Undefined or Null, which makes the whole chain Undefined.
  Out eval_member(const js::MemberExpr& m, const js::ChainExpr* chain, bool* short_circuit) {
    // `super` has no value of its own to read from.
    if (m.object->kind == NodeKind::SuperExpr) return fail(m.span);
    // Within a chain the object is evaluated as an earlier link that shares the same flag, so a
    // stop there is seen here.
    Out object = chain ? eval_chain_link(m.object, *chain, short_circuit) : eval(m.object);
    if (!object) return object;
    // In `a?.b.c` with a null, the link `a?.b` sets the flag, and `.c` must return here instead of
    // reading from Undefined.
    if (short_circuit && *short_circuit) return object;
    const MacroValue& o = object->get();
    if (m.optional && (o.is_undefined() || o.is_null())) {
      if (short_circuit) *short_circuit = true;
      return value(MacroValue::undefined());
    }
    if (!m.computed) {
      if (m.property->kind != NodeKind::Ident) return fail(m.span);  // private names
      std::string_view name = m.property->as<js::Ident>()->name.view();
      return read(
          *object, member_ref(o, name), [&] { return member_access(o, name); }, m.span);
    }
    // Evaluated only once the object is known to be present, so `a?.[k]` never looks at k when a
    // is null. A chain inside the key is a separate one with its own flag.
    Out key = eval(m.property);
    if (!key) return key;
    const MacroValue& k = key->get();
    // A computed read blames the part from the bracket on, while a named read blames the whole
    // member expression.
    return read(
        *object, index_ref(o, k), [&] { return index_access(o, k); }, bracket_span(m));
  }

  // A property read: a stored value is borrowed when the object is borrowed, copied out of an
  // owned object; values made by the read (lengths, characters) come from `make`.
  template <class Make>
  Out read(const Held& object, const MacroValue* stored, Make make, Span blame) {
    if (stored != nullptr) {
      // The owned object dies with the caller, so a pointer into it would dangle; only a borrowed
      // object has parts that live on.
      if (object.is_borrowed()) return Held::borrow(*stored);
      return value(*stored);
    }
    // Reached only when nothing is stored under the key. An empty result means there is no such
    // property to read, and the read fails.
    std::optional<MacroValue> made = make();
    if (!made) return fail(blame);
    return value(std::move(*made));
  }

  // Follows the links of one chain towards its head, carrying the flag along. A node that is not a
  // link, such as the identifier at the start, is the head and goes to plain eval. That includes a
  // parenthesised inner chain: in `(a?.b)?.c` it is evaluated with a flag of its own.
  Out eval_chain_link(const Node* n, const js::ChainExpr& chain, bool* short_circuit) {
    switch (n->kind) {
      case NodeKind::MemberExpr:
        return eval_member(*n->as<js::MemberExpr>(), &chain, short_circuit);
      case NodeKind::TsNonNullExpr:
        // `!` is type syntax and does not end the chain, so the flag has to pass through it.
        return eval_chain_link(n->as<js::TsNonNullExpr>()->expr, chain, short_circuit);
      case NodeKind::CallExpr:
        // Calls are not evaluated. An optional call blames the whole chain, an ordinary one just
        // itself.
        return fail(n->as<js::CallExpr>()->optional ? chain.span : n->span);
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, Ident, PrivateName, ThisExpr,
            SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
            TemplateElement, TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement,
            FunctionExpr, ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
            ConditionalExpr, NewExpr, ChainExpr, SequenceExpr, ParenExpr, YieldExpr, AwaitExpr,
            MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef, PropertyDef,
            StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXElement,
            JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute, JSXSpreadAttribute,
            JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer, JSXEmptyExpr,
            JSXSpreadChild, TsAsExpr, TsSatisfiesExpr, TsConstAssertion, TsTypeAssertion,
            TsInstantiation, TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl,
            TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals, TsExternalModuleRef,
            TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef,
            TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType,
            TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType, TsIntersectionType,
            TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType,
            TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType,
            TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature,
            TsMethodSignature, TsCallSignature, TsConstructSignature, TsIndexSignature,
            TsExprWithTypeArgs, Invalid)
        return eval(n);
    }
    return eval(n);
  }

  Out eval_chain(const js::ChainExpr& c) {
    // One flag for each chain, so a stop in a nested chain does not cut short the outer one.
    bool short_circuit = false;
    Out r = eval_chain_link(c.expr, c, &short_circuit);
    if (r && short_circuit) return value(MacroValue::undefined());
    return r;
  }

  // Must outlive the Evaluator and the Held values it hands out, as these may point into its
  // entries.
  const ConstantTable& table_;
};

// For a number text too large or too small for a double: whether its magnitude is below 1 (it
// underflows to zero) rather than at least 1 (it overflows to infinity).
bool decimal_order_is_negative(std::string_view body, std::size_t int_digits) {
  // Without an exponent the search finds nothing, and the substring is then the whole body.
  std::size_t e = body.find_first_of("eE");
  std::string_view mantissa = body.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view x = body.substr(e + 1);
    bool neg = !x.empty() && x.front() == '-';
    if (!x.empty() && (x.front() == '-' || x.front() == '+')) x.remove_prefix(1);
    for (char c : x) {
      exponent = exponent * 10 + (c - '0');
      // Stopping here also keeps a very long run of exponent digits from overflowing the integer.
      if (exponent > 1000000000) break;  // far beyond any double either way
    }
    if (neg) exponent = -exponent;
  }
  long long order = 0;
  bool found = false;
  for (std::size_t i = 0, digit = 0; i < mantissa.size(); ++i) {
    // The point is not counted, so digit numbers the digits across both parts of the mantissa.
    if (mantissa[i] == '.') continue;
    if (mantissa[i] != '0') {
      // The power of ten of the first nonzero digit. For "0.001e-400" that digit has index 3 with
      // one integer digit, so the order is -3; adding the exponent gives -403, which is below 1.
      // For "1e400" the order is 0 and the sum 400, which is not.
      order = digit < int_digits ? static_cast<long long>(int_digits - digit - 1)
                                 : -static_cast<long long>(digit - int_digits + 1);
      found = true;
      break;
    }
    ++digit;
  }
  // A mantissa of zeros is zero whatever its exponent.
  if (!found) return true;
  return order + exponent < 0;
}

}  // namespace

EvalResult evaluate(const js::Node* expr, const ConstantTable& constants) {
  Out r = Evaluator(constants).eval(expr);
  if (!r) return unexpected(r.error());
  // The result is a value of its own: something borrowed from the table is copied, something built
  // here is moved.
  return std::move(*r).take();
}

Result<MacroValueKind, js::Span> evaluate_kind(const js::Node* expr,
                                               const ConstantTable& constants) {
  Out r = Evaluator(constants).eval(expr);
  if (!r) return unexpected(r.error());
  // Does the same evaluation but reads just the kind, so a large array or object in the table is
  // not copied to answer the question.
  return r->get().kind();
}

// Accepts the text only if all of it is a number: blanks, trailing letters and empty text give no
// value. The sign is split off first, the form is checked by hand, and from_chars then does the
// conversion.
std::optional<double> parse_decimal_number(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  // Takes one sign at most; a second one is left in the body and fails the checks below.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // Compares without regard to ASCII case. The word passed in must be lower case, since only the
  // body is folded.
  auto word = [&](std::string_view w) {
    if (body.size() != w.size()) return false;
    for (std::size_t i = 0; i < w.size(); ++i) {
      char c = body[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != w[i]) return false;
    }
    return true;
  };
  if (word("inf") || word("infinity")) {
    double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (word("nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [. digits?] | . digits, then an optional exponent
  std::size_t i = 0;
  // Moves the shared position past a run of digits and returns its length, so 0 means there was
  // none.
  auto digits = [&] {
    std::size_t start = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    return i - start;
  };
  std::size_t int_digits = digits();
  std::size_t frac_digits = 0;
  if (i < body.size() && body[i] == '.') {
    ++i;
    frac_digits = digits();
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (digits() == 0) return std::nullopt;
  }
  // Anything left over, as in "12px", refuses the whole text. from_chars alone would stop at the
  // "p" and report success.
  if (i != body.size()) return std::nullopt;

  double d = 0;
  // from_chars takes no leading '+'; the sign was already split off.
  auto res = std::from_chars(body.data(), body.data() + body.size(), d);
  // from_chars reports too large and too small with the same code and leaves d unchanged, so the
  // digits have to decide between infinity and zero.
  if (res.ec == std::errc::result_out_of_range) {
    d = decimal_order_is_negative(body, int_digits) ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  // Applied last so that it reaches the special results too: "-0" gives negative zero and "-1e400"
  // negative infinity.
  return negative ? -d : d;
}

}  // namespace varlo::macros
