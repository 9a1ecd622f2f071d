// Expressions, literals and patterns.
#include <algorithm>

#include "parser_impl.h"
#include "regex_validator.h"
#include "varlo/js/stack_guard.h"

namespace varlo::js::detail {

namespace {

// Translates an assignment token into its AssignOp and reports whether there was one. On false,
// *op is left unwritten, so parse_assign_inner can declare its op without a value and must read it
// only after a true result.
bool assign_op_of(Tok t, AssignOp* op) {
  switch (t) {
    case Tok::Eq:
      *op = AssignOp::Assign;
      return true;
    case Tok::PlusEq:
      *op = AssignOp::Add;
      return true;
    case Tok::MinusEq:
      *op = AssignOp::Sub;
      return true;
    case Tok::StarEq:
      *op = AssignOp::Mul;
      return true;
    case Tok::SlashEq:
      *op = AssignOp::Div;
      return true;
    case Tok::PercentEq:
      *op = AssignOp::Mod;
      return true;
    case Tok::StarStarEq:
      *op = AssignOp::Exp;
      return true;
    case Tok::ShlEq:
      *op = AssignOp::Shl;
      return true;
    case Tok::ShrEq:
      *op = AssignOp::Shr;
      return true;
    case Tok::UShrEq:
      *op = AssignOp::UShr;
      return true;
    case Tok::PipeEq:
      *op = AssignOp::BitOr;
      return true;
    case Tok::CaretEq:
      *op = AssignOp::BitXor;
      return true;
    case Tok::AmpEq:
      *op = AssignOp::BitAnd;
      return true;
    case Tok::PipePipeEq:
      *op = AssignOp::LogicalOr;
      return true;
    case Tok::AmpAmpEq:
      *op = AssignOp::LogicalAnd;
      return true;
    case Tok::QQEq:
      *op = AssignOp::Nullish;
      return true;
    default:
      return false;
  }
}

// Takes the whole token instead of its type because `in` and `instanceof` arrive as Name tokens
// told apart by kw, and a spelling with escapes does not count as the operator. With no_in set,
// `in` gives false, so parse_binary stops in front of it and leaves it to the caller, as the head
// of `for (a in b)` needs.
bool binary_op_of(const Token& t, bool no_in, BinaryOp* op) {
  switch (t.type) {
    case Tok::EqEq:
      *op = BinaryOp::Eq;
      return true;
    case Tok::NotEq:
      *op = BinaryOp::NotEq;
      return true;
    case Tok::EqEqEq:
      *op = BinaryOp::StrictEq;
      return true;
    case Tok::NotEqEq:
      *op = BinaryOp::StrictNotEq;
      return true;
    case Tok::Lt:
      *op = BinaryOp::Lt;
      return true;
    case Tok::LtEq:
      *op = BinaryOp::LtEq;
      return true;
    case Tok::Gt:
      *op = BinaryOp::Gt;
      return true;
    case Tok::GtEq:
      *op = BinaryOp::GtEq;
      return true;
    case Tok::Shl:
      *op = BinaryOp::Shl;
      return true;
    case Tok::Shr:
      *op = BinaryOp::Shr;
      return true;
    case Tok::UShr:
      *op = BinaryOp::UShr;
      return true;
    case Tok::Plus:
      *op = BinaryOp::Add;
      return true;
    case Tok::Minus:
      *op = BinaryOp::Sub;
      return true;
    case Tok::Star:
      *op = BinaryOp::Mul;
      return true;
    case Tok::Slash:
      *op = BinaryOp::Div;
      return true;
    case Tok::Percent:
      *op = BinaryOp::Mod;
      return true;
    case Tok::StarStar:
      *op = BinaryOp::Exp;
      return true;
    case Tok::Pipe:
      *op = BinaryOp::BitOr;
      return true;
    case Tok::Caret:
      *op = BinaryOp::BitXor;
      return true;
    case Tok::Amp:
      *op = BinaryOp::BitAnd;
      return true;
    case Tok::PipePipe:
      *op = BinaryOp::LogicalOr;
      return true;
    case Tok::AmpAmp:
      *op = BinaryOp::LogicalAnd;
      return true;
    case Tok::QQ:
      *op = BinaryOp::Nullish;
      return true;
    case Tok::Name:
      if (t.escaped) return false;
      if (t.kw == Kw::In && !no_in) {
        *op = BinaryOp::In;
        return true;
      }
      if (t.kw == Kw::InstanceOf) {
        *op = BinaryOp::InstanceOf;
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool is_logical_or_and(Node* n) {
  if (n->kind != NodeKind::BinaryExpr) return false;
  BinaryOp op = n->as<BinaryExpr>()->op;
  return op == BinaryOp::LogicalOr || op == BinaryOp::LogicalAnd;
}

bool is_nullish(Node* n) {
  return n->kind == NodeKind::BinaryExpr && n->as<BinaryExpr>()->op == BinaryOp::Nullish;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Identifiers

void Parser::check_ident_reference(std::string_view name, Kw kw, bool escaped, Span span) {
  // The tests below run from the general to the specific and return after the first hit, so one
  // name yields at most one error. An earlier failure makes the whole check a no-op.
  if (failed_) return;
  // A name with no keyword value cannot break a rule below, so ordinary identifiers leave here.
  if (kw == Kw::None) return;
  if (is_reserved_word(kw)) {
    // A reserved word is refused with or without escapes; the flag only selects the message.
    if (escaped)
      fail("Keyword must not contain escaped characters", span);
    else
      fail("Unexpected reserved word '" + std::string(name) + "'", span);
    return;
  }
  if (ctx_.strict && is_strict_reserved_word(kw)) {
    fail("'" + std::string(name) + "' is a reserved word in strict mode", span);
    return;
  }
  // `yield` and `await` are identifiers in some places and not in others, so the answer comes from
  // ctx_ and module_. For example, `yield` passes in sloppy code outside a generator but fails in
  // strict code anywhere.
  if (kw == Kw::Yield && (ctx_.in_generator || ctx_.strict)) {
    fail("'yield' is not a valid identifier here", span);
    return;
  }
  if (kw == Kw::Await && (ctx_.in_async || module_ || ctx_.in_static_block)) {
    fail("'await' is not a valid identifier here", span);
    return;
  }
  // Arrow functions do not reset `in_class_field`: only ordinary functions and methods do.
  if (kw == Kw::Arguments && ctx_.in_class_field) {
    fail("'arguments' is not allowed in class field initializers or static blocks", span);
    return;
  }
}

// Rules for a name being declared: strict mode also refuses `eval` and `arguments` here, and
// whatever is left goes through the rules for references.
void Parser::check_binding_name(std::string_view name, Kw kw, bool escaped, Span span) {
  if (failed_) return;
  if (kw == Kw::None) return;
  if (ctx_.strict && (kw == Kw::Eval || kw == Kw::Arguments)) {
    fail("Binding '" + std::string(name) + "' in strict mode", span);
    return;
  }
  // The class field rule for `arguments` in check_ident_reference is about reading it, not
  // declaring it. Passing Kw::None keeps that rule from firing on a binding.
  Kw ref_kw = kw == Kw::Arguments ? Kw::None : kw;
  check_ident_reference(name, ref_kw, escaped, span);
}

// Reads a name used as a value. The check runs while the name is still the current token, because
// its keyword and escape flags belong to the token and are not passed to the Ident.
Node* Parser::parse_ident_reference() {
  const Token& tk = t();
  if (!at(Tok::Name)) {
    unexpected();
    return invalid();
  }
  check_ident_reference(tk.value, tk.kw, tk.escaped, Span{start(), tok_end()});
  return make_ident_from_token();
}

// Same steps as parse_ident_reference, but with the stricter declaration rules, so `eval` is
// refused here in strict mode and accepted there.
Node* Parser::parse_binding_ident() {
  const Token& tk = t();
  if (!at(Tok::Name)) {
    unexpected();
    return invalid();
  }
  check_binding_name(tk.value, tk.kw, tk.escaped, Span{start(), tok_end()});
  return make_ident_from_token();
}

// ---------------------------------------------------------------------------------------------
// Patterns

Node* Parser::parse_binding_pattern() {
  // Nested patterns come back through this method, directly or by way of parse_binding_element, so
  // each level of `[[[a]]]` passes through with_stack_room before it recurses.
  return with_stack_room([&]() -> Node* {
    if (at(Tok::LBracket)) return parse_array_pattern();
    if (at(Tok::LBrace)) return parse_object_pattern();
    if (at(Tok::Name)) return parse_binding_ident();
    // Testing failed_ first keeps this message from being raised on top of an earlier one. The
    // same guard appears before the other hand-built "Expected ..." errors.
    if (!failed_)
      fail("Expected a binding pattern, got '" + describe_current() + "'",
           Span{start(), tok_end()});
    return invalid();
  });
}

// Parses one pattern with an optional default. The start is taken before the pattern, so for `a =
// 1` the AssignPattern covers the target as well as the value.
Node* Parser::parse_binding_element() {
  Pos s = start();
  Node* p = parse_binding_pattern();
  if (at(Tok::Eq)) {
    next();
    AssignPattern* a = mk<AssignPattern>(s);
    a->left = p;
    // A default is a full expression in which `in` is an operator again, even if the surrounding
    // declaration sits in a `for` head. The old flag has to come back afterwards, or the rest of
    // that head would swallow its own `in`.
    bool saved = no_in_;
    no_in_ = false;
    a->right = parse_assign();
    no_in_ = saved;
    return done(a);
  }
  return p;
}

Node* Parser::parse_array_pattern() {
  Pos s = start();
  ArrayPattern* p = mk<ArrayPattern>(s);
  next();
  // Elements collect on a scratch stack shared with nested lists. mark() remembers the height and
  // take(m) removes what was pushed since, so an inner list must be taken before the outer one
  // pushes its next element.
  std::size_t m = mark();
  while (!at(Tok::RBracket) && !at(Tok::Eof)) {
    // A comma seen at this point has no element before it, so it stands for a hole, stored as
    // null. `[a, , b]` gives a, null, b; `[a,]` gives only a, because its comma is consumed after
    // the element and the loop then meets the bracket.
    if (at(Tok::Comma)) {
      next();
      push(nullptr);
      continue;
    }
    if (at(Tok::Ellipsis)) {
      Pos rs = start();
      next();
      RestElement* r = mk<RestElement>(rs);
      // The rest of an array may itself be destructured, as in `[...[a, b]]`, so any pattern is
      // accepted. A default is not: the pattern is read without looking for `=`.
      r->argument = parse_binding_pattern();
      push(done(r));
      if (at(Tok::Comma)) {
        fail_here("A rest element must be last in a destructuring pattern");
        break;
      }
      break;
    }
    push(parse_binding_element());
    if (!at(Tok::RBracket)) expect(Tok::Comma);
  }
  p->elements = take(m);
  expect(Tok::RBracket);
  return done(p);
}

Node* Parser::parse_object_pattern() {
  Pos s = start();
  ObjectPattern* p = mk<ObjectPattern>(s);
  next();
  std::size_t m = mark();
  while (!at(Tok::RBrace) && !at(Tok::Eof)) {
    Pos ps = start();
    if (at(Tok::Ellipsis)) {
      next();
      RestElement* r = mk<RestElement>(ps);
      // The rest of an object binding must be a plain name, unlike the array form, so
      // parse_binding_ident is called directly and `{...{a}}` fails.
      r->argument = parse_binding_ident();
      push(done(r));
      if (at(Tok::Comma)) {
        fail_here("A rest element must be last in a destructuring pattern");
        break;
      }
      break;
    }
    Property* prop = mk<Property>(ps);
    bool computed = false;
    bool was_name = at(Tok::Name);
    // A copy, not a reference: parse_property_name moves past the key, and the shorthand branch
    // still needs its text, keyword and escape flag.
    Token key_tok = t();
    prop->key = parse_property_name(&computed, false);
    prop->computed = computed;
    if (eat(Tok::Colon)) {
      prop->value = parse_binding_element();
    } else {
      // Only a plain name can do without a colon, since it doubles as the variable. `{ "a" }`, `{
      // 1 }` and `{ [a] }` end here.
      if (!was_name || computed) {
        if (!failed_)
          fail("Expected ':', got '" + describe_current() + "'", Span{start(), tok_end()});
        break;
      }
      // With a colon the key may be any word, but in shorthand it also declares a variable, so the
      // binding rules apply: `{ if: x }` is fine and `{ if }` is not.
      check_binding_name(key_tok.value, key_tok.kw, key_tok.escaped, prop->key->span);
      prop->shorthand = true;
      // The value gets an Ident of its own with the key's name and span, so key and value are two
      // nodes over the same source text.
      Ident* value = mk<Ident>(prop->key->span.start);
      value->name = prop->key->as<Ident>()->name;
      value->span = prop->key->span;
      Node* v = value;
      if (at(Tok::Eq)) {
        next();
        AssignPattern* a = mk<AssignPattern>(ps);
        a->left = value;
        bool saved = no_in_;
        no_in_ = false;
        a->right = parse_assign();
        no_in_ = saved;
        v = done(a);
      }
      prop->value = v;
    }
    push(done(prop));
    if (!at(Tok::RBrace)) expect(Tok::Comma);
  }
  p->properties = take(m);
  expect(Tok::RBrace);
  return done(p);
}

// Tells whether an expression, once parentheses and TypeScript wrappers are peeled off, is a name
// or a member access. A ChainExpr is neither, so `a?.b = 1` is refused. The wrapper kinds count
// only when the typescript option is on.
bool Parser::is_simple_target(Node* e) {
  // A loop, not recursion: wrappers such as `((((a))))` or `a!!!!` nest without bound.
  for (;;) {
    switch (e->kind) {
      case NodeKind::Ident:
      case NodeKind::MemberExpr:
        return true;
      case NodeKind::ParenExpr:
        e = e->as<ParenExpr>()->expr;
        break;
      case NodeKind::TsAsExpr:
        if (!opt_.typescript) return false;
        e = e->as<TsAsExpr>()->expr;
        break;
      case NodeKind::TsSatisfiesExpr:
        if (!opt_.typescript) return false;
        e = e->as<TsSatisfiesExpr>()->expr;
        break;
      case NodeKind::TsNonNullExpr:
        if (!opt_.typescript) return false;
        e = e->as<TsNonNullExpr>()->expr;
        break;
      case NodeKind::TsTypeAssertion:
        if (!opt_.typescript) return false;
        e = e->as<TsTypeAssertion>()->expr;
        break;
        // There is no default label. A node kind missing from both the cases above and this list
        // would leave the switch with e unchanged and spin in the loop forever, so a new kind has
        // to be added to one of them.
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, PrivateName, ThisExpr, SuperExpr,
            NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement,
            TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
            ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
            ConditionalExpr, CallExpr, NewExpr, ChainExpr, SequenceExpr, YieldExpr, AwaitExpr,
            MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef, PropertyDef,
            StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement, JSXElement,
            JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute, JSXSpreadAttribute,
            JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer, JSXEmptyExpr,
            JSXSpreadChild, TsConstAssertion, TsInstantiation, TsInterfaceDecl, TsInterfaceBody,
            TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
            TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
            TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
            TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
            TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
            TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
            TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
            TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
            TsIndexSignature, TsExprWithTypeArgs, Invalid)
        return false;
    }
  }
}

namespace {

// `f()`, `(f())`: a call other than `super(...)`, the one kind of call that can stand where an
// assignment target is expected.
bool is_call_target(Node* e) {
  while (e->kind == NodeKind::ParenExpr) e = e->as<ParenExpr>()->expr;
  return e->kind == NodeKind::CallExpr && e->as<CallExpr>()->callee->kind != NodeKind::SuperExpr;
}

}  // namespace

// Consulted for plain assignment, for compound assignment other than the logical operators, and
// for `++` and `--`. The pattern code below calls is_call_target directly, so that it can refuse
// calls even in sloppy mode.
bool Parser::is_sloppy_call_target(Node* e) {
  // Annex B: sloppy code may assign to a call (not inside a pattern); it throws when it runs.
  return !ctx_.strict && is_call_target(e);
}

// Parentheses are removed first, so `(eval) = 1` fails in strict mode just as `eval = 1` does, and
// the error points at the name itself. Anything other than a name passes.
void Parser::check_strict_assign_target(Node* e) {
  while (e->kind == NodeKind::ParenExpr) e = e->as<ParenExpr>()->expr;
  if (e->kind == NodeKind::Ident && ctx_.strict) {
    Ident* id = e->as<Ident>();
    if (id->name.is("eval") || id->name.is("arguments")) {
      fail("Assigning to '" + std::string(id->name.view()) + "' in strict mode", id->span);
    }
  }
}

Node* Parser::to_assign_target(Node* e, bool allow_pattern) {
  // Array and object literals become patterns level by level, as deep as they were parsed.
  return with_stack_room([&]() -> Node* { return to_assign_target_inner(e, allow_pattern); });
}

// Reinterprets an expression as an assignment target, which is needed because `[a, b]` can only be
// recognised as a pattern once the `=` after it is seen. Names and member accesses come back as
// they are, literals are rebuilt as pattern nodes. After an error the original node is returned,
// so callers must look at failed_, not at the result.
Node* Parser::to_assign_target_inner(Node* e, bool allow_pattern) {
  if (failed_) return e;
  switch (e->kind) {
    case NodeKind::Ident:
      check_strict_assign_target(e);
      return e;
    case NodeKind::MemberExpr:
      return e;
    case NodeKind::ParenExpr:
    case NodeKind::TsAsExpr:
    case NodeKind::TsSatisfiesExpr:
    case NodeKind::TsNonNullExpr:
    case NodeKind::TsTypeAssertion:
      // Parentheses are fine around a simple target but not around a pattern: `[(a)] = x` is
      // accepted here, while in `[([a])] = x` the wrapped array falls through to the error at the
      // end.
      if (is_simple_target(e)) {
        check_strict_assign_target(e);
        return e;
      }
      break;
    case NodeKind::ArrayExpr: {
      if (!allow_pattern) break;
      ArrayExpr* a = e->as<ArrayExpr>();
      ArrayPattern* p = mk<ArrayPattern>(e->span.start);
      p->span = e->span;
      // The scratch stack may already hold entries of an enclosing pattern. Each early return
      // below resizes it to m, since leftovers would otherwise end up in that outer list.
      std::size_t m = mark();
      for (std::uint32_t i = 0; i < a->elements.size(); ++i) {
        Node* el = a->elements[i];
        if (el == nullptr) {
          push(nullptr);
          continue;
        }
        if (el->kind == NodeKind::SpreadElement) {
          // Being last in the list is not enough, because a trailing comma leaves no element
          // behind. For `[...a, b]` i is 0 and 1 differs from the size 2; for `[...a,]` 1 equals
          // the size 1, and only the entry made by parse_array_literal in spread_with_comma_ gives
          // the comma away.
          if (i + 1 != a->elements.size() ||
              std::find(spread_with_comma_.begin(), spread_with_comma_.end(), el) !=
                  spread_with_comma_.end()) {
            fail("A rest element must be last in a destructuring pattern", el->span);
            scratch_.resize(m);
            return e;
          }
          Node* arg = el->as<SpreadElement>()->argument;
          // `[...a = 1]` was read as a spread of an assignment, which would give the rest element
          // a default.
          if (arg->kind == NodeKind::AssignExpr) {
            fail("A rest element cannot have an initializer", arg->span);
            scratch_.resize(m);
            return e;
          }
          RestElement* r = mk<RestElement>(el->span.start);
          r->span = el->span;
          r->argument = to_assign_target(arg, true);
          push(r);
          continue;
        }
        // In an expression `a = 1` is an assignment; inside a pattern it is a target with a
        // default. Only plain `=` qualifies: `[a += 1] = x` goes on to to_assign_target, which has
        // no conversion for an AssignExpr and fails.
        if (el->kind == NodeKind::AssignExpr && el->as<AssignExpr>()->op == AssignOp::Assign) {
          AssignExpr* ae = el->as<AssignExpr>();
          // parse_assign_inner lets sloppy code assign to a call and leaves the call node as it
          // is, so `[f() = 1] = x` gets this far and has to be stopped here.
          if (is_call_target(ae->left)) {
            fail("Invalid destructuring assignment target", ae->left->span);
            scratch_.resize(m);
            return e;
          }
          AssignPattern* ap = mk<AssignPattern>(el->span.start);
          ap->span = el->span;
          ap->left = ae->left;  // already a target
          ap->right = ae->right;
          push(ap);
          continue;
        }
        push(to_assign_target(el, true));
      }
      p->elements = take(m);
      return p;
    }
    case NodeKind::ObjectExpr: {
      if (!allow_pattern) break;
      ObjectExpr* o = e->as<ObjectExpr>();
      ObjectPattern* p = mk<ObjectPattern>(e->span.start);
      p->span = e->span;
      std::size_t m = mark();
      for (std::uint32_t i = 0; i < o->properties.size(); ++i) {
        Node* el = o->properties[i];
        if (el->kind == NodeKind::SpreadElement) {
          Node* arg = el->as<SpreadElement>()->argument;
          // Same trailing comma test as for arrays; parse_object_member makes the entries for
          // objects.
          if (i + 1 != o->properties.size() ||
              std::find(spread_with_comma_.begin(), spread_with_comma_.end(), el) !=
                  spread_with_comma_.end()) {
            fail("A rest element must be last in a destructuring pattern", el->span);
            scratch_.resize(m);
            return e;
          }
          // An object rest takes no nested pattern, so `({...{b}} = x)` stops here although
          // `[...[b]] = x` is accepted above.
          if (!(arg->kind == NodeKind::Ident || arg->kind == NodeKind::MemberExpr ||
                (is_simple_target(arg) && arg->kind != NodeKind::ParenExpr))) {
            fail("Invalid rest element", arg->span);
            scratch_.resize(m);
            return e;
          }
          RestElement* r = mk<RestElement>(el->span.start);
          r->span = el->span;
          r->argument = to_assign_target(arg, false);
          push(r);
          continue;
        }
        Property* prop = el->as<Property>();
        // Getters, setters and methods have no value that could serve as a target.
        if (prop->prop_kind != PropKind::Init) {
          fail("Invalid destructuring assignment target", prop->span);
          scratch_.resize(m);
          return e;
        }
        // cover_inits_ lists members that are legal only if their object turns out to be a
        // pattern: `{ a = 1 }` from parse_object_member and a repeated `__proto__: v` from
        // parse_object_literal. This object is now a pattern, so its members come off the list.
        auto it = std::find(cover_inits_.begin(), cover_inits_.end(), el);
        if (it != cover_inits_.end()) cover_inits_.erase(it);
        // The property is copied so that key, flags and span carry over while the node of the
        // original expression keeps its old value. Only np->value is replaced below.
        Property* np = mk<Property>(prop->span.start);
        *np = *prop;
        Node* v = prop->value;
        // A shorthand default such as `{ a = 1 }` was built as an AssignPattern from the start.
        // Its name has only been checked as a reference, so the strict rule for `eval` and
        // `arguments` is still due.
        if (prop->shorthand && v->kind == NodeKind::AssignPattern) {
          check_strict_assign_target(v->as<AssignPattern>()->left);
        } else if (v->kind == NodeKind::AssignExpr && v->as<AssignExpr>()->op == AssignOp::Assign) {
          AssignExpr* ae = v->as<AssignExpr>();
          if (is_call_target(ae->left)) {
            fail("Invalid destructuring assignment target", ae->left->span);
            scratch_.resize(m);
            return e;
          }
          AssignPattern* ap = mk<AssignPattern>(v->span.start);
          ap->span = v->span;
          ap->left = ae->left;
          ap->right = ae->right;
          v = ap;
        } else {
          v = to_assign_target(v, true);
        }
        np->value = v;
        push(np);
      }
      p->properties = take(m);
      return p;
    }
    // Already in pattern form, so a second conversion changes nothing.
    case NodeKind::AssignPattern:
    case NodeKind::ArrayPattern:
    case NodeKind::ObjectPattern:
      return e;
      VARLO_JS_CASES(
          Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt, LabeledStmt,
          BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt, TryStmt, CatchClause,
          WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl, VarDeclarator,
          FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier, ImportDefaultSpecifier,
          ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier, ExportDefaultDecl,
          ExportDefaultExpr, ExportAllDecl, PrivateName, ThisExpr, SuperExpr, NullLit, BoolLit,
          NumLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement, TaggedTemplate,
          Property, SpreadElement, FunctionExpr, ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr,
          BinaryExpr, AssignExpr, ConditionalExpr, CallExpr, NewExpr, ChainExpr, SequenceExpr,
          YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef,
          PropertyDef, StaticBlock, RestElement, JSXElement, JSXOpeningElement, JSXClosingElement,
          JSXFragment, JSXAttribute, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText,
          JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsConstAssertion, TsInstantiation,
          TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl,
          TsModuleBlock, TsImportEquals, TsExternalModuleRef, TsExportAssignment, TsNamespaceExport,
          TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl,
          TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType,
          TsUnionType, TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType,
          TsFunctionType, TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType,
          TsMappedType, TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType,
          TsTypePredicate, TsPropertySignature, TsMethodSignature, TsCallSignature,
          TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
      break;
  }
  // Reached by every break above: a wrapped non-target, a literal where allow_pattern is false, or
  // a kind that can never be assigned to.
  fail("Invalid assignment target", e->span);
  return e;
}

// ---------------------------------------------------------------------------------------------
// Expressions

Node* Parser::parse_expression() {
  Pos s = start();
  Node* first = parse_assign();
  // A lone expression is returned without a wrapper. With commas, the operands go into one flat
  // SequenceExpr, so `a, b, c` gives one node with three entries instead of nested pairs.
  if (!at(Tok::Comma)) return first;
  SequenceExpr* seq = mk<SequenceExpr>(s);
  std::size_t m = mark();
  push(first);
  while (eat(Tok::Comma)) push(parse_assign());
  seq->exprs = take(m);
  return done(seq);
}

// Right-hand sides, arguments, array elements and both arms of a conditional all recurse through
// here, which makes it the place to ask for stack room.
Node* Parser::parse_assign() {
  return with_stack_room([&]() -> Node* { return parse_assign_inner(); });
}

// Called with `yield` as the current token and only inside a generator. s is where the expression
// began, so the node covers the keyword.
Node* Parser::parse_yield(Pos s) {
  if (ctx_.in_params) {
    fail_here("Yield expression not allowed in formal parameter");
    return invalid();
  }
  next();
  YieldExpr* y = mk<YieldExpr>(s);
  // A line break after `yield` ends the expression, and whatever is on the next line is not its
  // operand.
  if (!t().nl_before) {
    if (at(Tok::Star)) {
      next();
      y->delegate = true;
      y->argument = parse_assign();
    } else {
      switch (ty()) {
        // These tokens close or continue the surrounding construct and cannot begin an operand, so
        // `f(yield)` and `yield ? a : b` produce a node without an argument.
        case Tok::RParen:
        case Tok::RBracket:
        case Tok::RBrace:
        case Tok::Comma:
        case Tok::Colon:
        case Tok::Semi:
        case Tok::Eof:
        case Tok::Question:
          break;
        case Tok::Gt:
          break;
        case Tok::Name:
          // An unescaped `in` cannot begin an operand either. Any other name can, including
          // keywords such as `typeof` or `new`.
          if (t().kw == Kw::In && !t().escaped) break;
          y->argument = parse_assign();
          break;
        default:
          y->argument = parse_assign();
      }
    }
  }
  return done(y);
}

// Tries the forms that start like something else first: `yield`, then the arrow functions. Only
// when none applies does it parse operand, binary operators and conditional, and finally look for
// an assignment operator. An arrow must be tried first because its parameters could otherwise be
// read as a name, a call or a parenthesised expression.
Node* Parser::parse_assign_inner() {
  Pos s = start();
  if (at_kw(Kw::Yield) && ctx_.in_generator) return parse_yield(s);
  if (at(Tok::Name)) {
    const Token& tk = t();
    if (tk.kw == Kw::Async && !tk.escaped) {
      Token n = peek();
      // `async` counts as a modifier only with a name on the same line. `async function` is
      // excluded because parse_primary handles it.
      if (!n.nl_before && n.type == Tok::Name && !(n.kw == Kw::Function && !n.escaped)) {
        // `async x => ...`
        Speculation sp(*this);
        next();
        if (at(Tok::Name)) {
          Ident* param = make_ident_from_token();
          if (at(Tok::Arrow) && !t().nl_before && !failed_) {
            Context saved = ctx_;
            ctx_.in_async = true;
            // The parameter is checked as though already inside the async function, so `async
            // await => 1` fails. The token is gone by now, hence the keyword lookup by name. The
            // context is put back before the arrow is parsed.
            check_binding_name(param->name.view(), keyword_of(param->name.view()), false,
                               param->span);
            ctx_ = saved;
            return parse_arrow_from_ident(param, true, s);
          }
        }
        // No arrow followed, so go back to `async` and let it be parsed as an ordinary name.
        sp.rollback();
      } else if (!n.nl_before &&
                 (n.type == Tok::LParen || (opt_.typescript && n.type == Tok::Lt))) {
        Speculation sp(*this);
        next();
        Node* r = try_parse_arrow(true, s);
        if (r) return r;
        // A null result has two meanings. With failed_ set, it was an arrow containing an error,
        // and that error stands. Otherwise it was no arrow at all, and `async(a)` is parsed again
        // from the start as a call.
        if (failed_) return invalid();
        sp.rollback();
      }
    }
    char after = lx_.next_plain_char();
    // The peek for `=>` happens only when next_plain_char returns one of these two values, which
    // saves a full token lookahead on other names. Reserved words are left out, so they go on to
    // the normal expression path.
    if (!(tk.kw != Kw::None && is_reserved_word(tk.kw)) && (after == '\0' || after == '>')) {
      Token n = peek();
      if (n.type == Tok::Arrow) {
        // A name followed by `=>` cannot be anything but an arrow function, so a line break
        // between them is reported at once instead of trying another reading.
        if (n.nl_before) {
          fail("Line terminator not permitted before arrow",
               Span{lx_.pos_of(n.start), lx_.pos_of(n.end)});
          return invalid();
        }
        const Token& pt = t();
        check_binding_name(pt.value, pt.kw, pt.escaped, Span{start(), tok_end()});
        Ident* param = make_ident_from_token();
        return parse_arrow_from_ident(param, false, s);
      }
    }
  } else if (at(Tok::LParen)) {
    Tri tri = is_paren_arrow_ahead();
    // Only a definite no skips the attempt. If the attempt returns null without an error, parsing
    // goes on from the `(` below, so it depends on try_parse_arrow having restored the position.
    if (tri != Tri::False) {
      Node* r = try_parse_arrow(false, s);
      if (r) return r;
      if (failed_) return invalid();
    }
  } else if (at(Tok::Lt) && opt_.typescript) {
    // Without JSX a leading `<` may open a generic arrow or a type assertion; the arrow is tried
    // first and parse_unary_inner handles the assertion. With JSX it usually opens an element, so
    // further evidence is required.
    bool try_generic = !opt_.jsx;
    if (opt_.jsx) {
      // This lookahead drives the lexer directly, so the saved state has to be restored on every
      // path before parsing resumes. It accepts `<T,`, `<const T,` and `<T extends U`, which are
      // signs of a type parameter list.
      Lexer::State st = lx_.save();
      lx_.next();
      if (lx_.type() == Tok::Name) {
        if (lx_.token().kw == Kw::Const) lx_.next();
        lx_.next();
        try_generic =
            lx_.type() == Tok::Comma ||
            (lx_.type() == Tok::Name && lx_.token().kw == Kw::Extends && [&] {
              // `extends` can also be a JSX attribute name. `<T extends={1}>`, `<T extends>` and
              // `<T extends/>` therefore count as elements, and anything else after it as a type
              // constraint.
              lx_.next();
              return lx_.type() != Tok::Eq && lx_.type() != Tok::Gt && !(lx_.type() == Tok::Slash);
            }());
      }
      lx_.restore(st);
    }
    if (try_generic) {
      Node* r = try_parse_arrow(false, s);
      if (r) return r;
      if (failed_) return invalid();
    }
  }
  bool starts_with_paren = at(Tok::LParen);
  // Only an arrow that is the conditional's consequent itself (or its body, or an assigned
  // value) is limited; arrows nested in arguments, literals or brackets are not.
  bool saved_cond = in_cond_consequent_;
  in_cond_consequent_ = false;
  Node* left = parse_unary();
  // A minimum of 0 marks the outermost level, which parse_binary also relies on to reject a `#x`
  // left standing alone. s is handed on so that every node built on the left starts at the first
  // operand.
  left = parse_binary(0, left, s);
  in_cond_consequent_ = saved_cond;
  if (at(Tok::Question)) left = parse_conditional(left, s);
  AssignOp op;
  if (assign_op_of(ty(), &op)) {
    if (op == AssignOp::Assign) {
      if (starts_with_paren && left->kind == NodeKind::ParenExpr) {
        Node* inner = left->as<ParenExpr>()->expr;
        if (inner->kind == NodeKind::ObjectExpr || inner->kind == NodeKind::ArrayExpr) {
          fail("Invalid assignment target", left->span);
          return invalid();
        }
      }
      // A call in sloppy mode stays as it is, because to_assign_target would refuse it. Everything
      // else is converted here, which is where `[a, b] = c` becomes a pattern.
      if (!is_sloppy_call_target(left)) left = to_assign_target(left, true);
    } else {
      // Compound operators take no patterns, so `[a] += 1` fails. The logical ones are stricter
      // still: sloppy `f() += 1` is accepted, `f() ||= 1` is not.
      bool logical =
          op == AssignOp::LogicalOr || op == AssignOp::LogicalAnd || op == AssignOp::Nullish;
      if (!is_simple_target(left) && (logical || !is_sloppy_call_target(left))) {
        fail("Invalid assignment target", left->span);
        return invalid();
      }
      check_strict_assign_target(left);
    }
    next();
    AssignExpr* a = mk<AssignExpr>(s);
    a->op = op;
    a->left = left;
    // Recursing on the right groups to the right: `a = b = c` becomes `a = (b = c)`.
    a->right = parse_assign();
    return done(a);
  }
  return left;
}

// Receives the condition already parsed, with `?` as the current token.
Node* Parser::parse_conditional(Node* test, Pos s) {
  next();  // ?
  ConditionalExpr* c = mk<ConditionalExpr>(s);
  c->test = test;
  bool saved_no_in = no_in_;
  // Between `?` and `:` an `in` cannot be mistaken for the one in a `for` head, so it is allowed
  // there. The alternate has no closing token, and is parsed with the caller's setting restored.
  no_in_ = false;
  bool saved_cond = in_cond_consequent_;
  in_cond_consequent_ = true;
  c->consequent = parse_assign();
  in_cond_consequent_ = saved_cond;
  no_in_ = saved_no_in;
  expect(Tok::Colon);
  c->alternate = parse_assign();
  return done(c);
}

// Precedence climbing: left is a finished operand, and the loop takes operators that bind tighter
// than min_prec. In `a + b * c`, after `+` the recursive call starts with b, takes the tighter
// `*`, and returns `b * c` as the right side. In `a - b - c` that call stops at the second `-`,
// and the loop here then groups to the left.
Node* Parser::parse_binary(int min_prec, Node* left, Pos s) {
  while (!failed_) {
    // In operator position a `>` may be the start of a longer operator such as `>=` or `>>`, while
    // in type arguments each one closes a list. The rescan must come before t() is read, so that
    // the lookup sees the final token.
    if (at(Tok::Gt)) lx_.rescan_greater();
    const Token& tk = t();
    if (opt_.typescript && tk.type == Tok::Name && !tk.escaped && !tk.nl_before &&
        (tk.kw == Kw::As || tk.kw == Kw::Satisfies)) {
      // `as` and `satisfies` are not known to binary_op_of, so their precedence is the literal 8.
      // When min_prec is 8 or more the loop ends and an outer call takes them. They also have to
      // be on the same line as what precedes them.
      if (8 <= min_prec) break;
      left = parse_ts_as(left, s);
      continue;
    }
    BinaryOp op;
    if (!binary_op_of(tk, no_in_, &op)) break;
    int prec = binary_op_precedence(op);
    if (prec <= min_prec) break;
    if (left->kind == NodeKind::PrivateName && op != BinaryOp::In) {
      fail("Private names are only allowed in property accesses and 'in' expressions", left->span);
      return invalid();
    }
    // `-a ** b` is ambiguous and refused. `(-a) ** b` passes because its left side is a ParenExpr,
    // and `a ** -b` passes because only the left operand is tested.
    if (op == BinaryOp::Exp &&
        (left->kind == NodeKind::UnaryExpr || left->kind == NodeKind::AwaitExpr ||
         left->kind == NodeKind::TsTypeAssertion)) {
      fail(
          "Unary operator used immediately before exponentiation expression; parentheses must "
          "be used to disambiguate operator precedence",
          left->span);
      return invalid();
    }
    next();
    Pos rs = start();
    Node* right;
    if (at(Tok::PrivateName) && op != BinaryOp::In) {
      // `#x in o` may not be an operand of a tighter operator
      right = parse_unary();
    } else {
      right = parse_unary();
    }
    // A chain of right-associative `**` recurses once per operator.
    right = with_stack_room(
        [&]() -> Node* { return parse_binary(op == BinaryOp::Exp ? prec - 1 : prec, right, rs); });
    // A `#x` that comes back bare was not followed by an `in` this operand could take. In `1 + #x
    // in o` the `+` binds tighter than `in`, so the right operand is `#x` alone and fails; in `a
    // && #x in o` it is the complete `in` expression.
    if (right->kind == NodeKind::PrivateName) {
      fail("Private names are only allowed in property accesses and 'in' expressions", right->span);
      return invalid();
    }
    if ((op == BinaryOp::Nullish && (is_logical_or_and(left) || is_logical_or_and(right))) ||
        ((op == BinaryOp::LogicalOr || op == BinaryOp::LogicalAnd) &&
         (is_nullish(left) || is_nullish(right)))) {
      fail("Nullish coalescing operator(?\?) requires parens when mixing with logical operators",
           Span{s, last_end()});
      return invalid();
    }
    BinaryExpr* b = mk<BinaryExpr>(s);
    b->op = op;
    b->left = left;
    b->right = right;
    left = done(b);
  }
  // Only the outermost call may complain here. Inner calls return the bare name to the check on
  // the right operand above.
  if (left->kind == NodeKind::PrivateName && min_prec == 0) {
    fail("Private names are only allowed in property accesses and 'in' expressions", left->span);
    return invalid();
  }
  return left;
}

// Prefix operators nest by recursion, so a long run such as `!!!!a` passes through with_stack_room
// once per operator.
Node* Parser::parse_unary() {
  return with_stack_room([&]() -> Node* { return parse_unary_inner(); });
}

Node* Parser::parse_unary_inner() {
  Pos s = start();
  UnaryOp uop;
  bool is_unary = true;
  switch (ty()) {
    case Tok::Plus:
      uop = UnaryOp::Plus;
      break;
    case Tok::Minus:
      uop = UnaryOp::Minus;
      break;
    case Tok::Bang:
      uop = UnaryOp::Not;
      break;
    case Tok::Tilde:
      uop = UnaryOp::BitNot;
      break;
    case Tok::Name:
      // A keyword written with escapes is not an operator; it goes on as an identifier and is
      // judged by check_ident_reference.
      if (t().escaped) {
        is_unary = false;
        break;
      }
      if (t().kw == Kw::Typeof)
        uop = UnaryOp::Typeof;
      else if (t().kw == Kw::Void)
        uop = UnaryOp::Void;
      else if (t().kw == Kw::Delete)
        uop = UnaryOp::Delete;
      else
        is_unary = false;
      break;
    default:
      is_unary = false;
  }
  if (is_unary) {
    next();
    UnaryExpr* u = mk<UnaryExpr>(s);
    u->op = uop;
    u->argument = parse_unary();
    // `delete` restricts its operand. Parentheses are stripped first, so `delete (x)` counts as
    // deleting a variable in strict mode.
    if (uop == UnaryOp::Delete && !failed_) {
      Node* a = u->argument;
      while (a->kind == NodeKind::ParenExpr) a = a->as<ParenExpr>()->expr;
      if (ctx_.strict && a->kind == NodeKind::Ident) {
        fail("Deleting local variable in strict mode", u->argument->span);
        return invalid();
      }
      if (a->kind == NodeKind::MemberExpr &&
          a->as<MemberExpr>()->property->kind == NodeKind::PrivateName) {
        fail("Private fields can not be deleted", a->span);
        return invalid();
      }
      // With optional chaining the member access sits inside a ChainExpr, so `delete a?.#x` needs
      // this second look to be caught.
      if (a->kind == NodeKind::ChainExpr) {
        Node* inner = a->as<ChainExpr>()->expr;
        if (inner->kind == NodeKind::MemberExpr &&
            inner->as<MemberExpr>()->property->kind == NodeKind::PrivateName) {
          fail("Private fields can not be deleted", a->span);
          return invalid();
        }
      }
    }
    return done(u);
  }
  if (at(Tok::PlusPlus) || at(Tok::MinusMinus)) {
    UpdateOp op = at(Tok::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
    next();
    UpdateExpr* u = mk<UpdateExpr>(s);
    u->op = op;
    u->prefix = true;
    u->argument = parse_unary();
    // The operand is parsed as any unary expression and judged afterwards, so `++-a` is read in
    // full and then refused with the span of `-a`.
    if (!failed_ && !is_simple_target(u->argument) && !is_sloppy_call_target(u->argument)) {
      fail("Invalid left-hand side expression in prefix operation", u->argument->span);
      return invalid();
    }
    check_strict_assign_target(u->argument);
    return done(u);
  }
  if (at_kw(Kw::Await)) {
    // `await` is an operator in async functions, and at the top level of a module if the context
    // permits it there. Elsewhere it falls through to parse_postfix as a name, and
    // check_ident_reference decides whether it may be one.
    bool is_await = ctx_.in_async || (module_ && ctx_.top_level_await && !ctx_.in_function);
    if (ctx_.in_static_block) {
      fail_here("'await' is not allowed in class static blocks");
      return invalid();
    }
    if (is_await) {
      if (ctx_.in_params) {
        fail_here("'await' expressions are not allowed in formal parameters");
        return invalid();
      }
      next();
      AwaitExpr* a = mk<AwaitExpr>(s);
      a->argument = parse_unary();
      return done(a);
    }
  }
  // `<T>x` is a type assertion only without JSX, where the same text would open an element.
  if (opt_.typescript && !opt_.jsx && at(Tok::Lt)) {
    next();
    TsTypeAssertion* a = mk<TsTypeAssertion>(s);
    a->type = parse_type();
    expect_gt();
    a->expr = parse_unary();
    return done(a);
  }
  return parse_postfix();
}

Node* Parser::parse_postfix() {
  Pos s = start();
  Node* e = parse_lhs(false);
  // A `++` on the next line does not belong to this expression: in `a` newline `++b` it is the
  // prefix operator of the following statement.
  if ((at(Tok::PlusPlus) || at(Tok::MinusMinus)) && !t().nl_before) {
    if (!is_simple_target(e) && !is_sloppy_call_target(e)) {
      fail("Invalid left-hand side expression in postfix operation", e->span);
      return invalid();
    }
    check_strict_assign_target(e);
    UpdateExpr* u = mk<UpdateExpr>(s);
    // The operator has to be read before next() replaces the current token.
    u->op = at(Tok::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
    u->argument = e;
    next();
    return done(u);
  }
  return e;
}

// Covers `new.target` and constructor calls. The callee is gathered without calls, so that the
// first argument list goes to `new`: in `new a.b(c)` the callee is `a.b`.
Node* Parser::parse_new() {
  Pos s = start();
  next();  // new
  if (at(Tok::Dot)) {
    next();
    if (!at_kw(Kw::Target)) {
      if (!failed_)
        fail("Expected 'target', got '" + describe_current() + "'", Span{start(), tok_end()});
      return invalid();
    }
    // Arrow functions take `new.target` from where they stand.
    if (!ctx_.allow_new_target) {
      fail("'new.target' can only be used in functions and class static blocks",
           Span{s, tok_end()});
      return invalid();
    }
    MetaProperty* mp = mk<MetaProperty>(s);
    Ident* meta = mk<Ident>(s);
    meta->name = intern("new");
    // The keyword is three characters long, so its span is [s, s + 3); with s at 10 it ends at 13.
    meta->span = Span{s, s + 3};
    mp->meta = meta;
    mp->property = make_ident_from_token();
    return done(mp);
  }
  NewExpr* n = mk<NewExpr>(s);
  Node* callee;
  Pos cs = start();
  if (at_kw(Kw::New)) {
    // In `new new X(1)(2)` the inner call takes `(1)` and the outer one takes `(2)`.
    callee = with_stack_room([&]() -> Node* { return parse_new(); });
  } else if (at_kw(Kw::Import)) {
    // Only the call form is refused. `new import.meta.X()` is fine, since parse_primary reads
    // `import.meta` as an ordinary operand.
    Token p = peek();
    if (p.type == Tok::LParen) {
      fail_here("Cannot use new with import(...)");
      return invalid();
    }
    callee = parse_primary();
  } else {
    callee = parse_primary();
  }
  callee = parse_call_tail(callee, cs, true);
  if (callee->kind == NodeKind::ChainExpr) {
    fail("Invalid optional chain from new expression", callee->span);
    return invalid();
  }
  n->callee = callee;
  if (opt_.typescript && at_type_args()) {
    Node* ta = try_parse_type_args_in_expression();
    if (ta) n->type_args = ta;
  }
  // The argument list is optional. has_arguments records the difference between `new X` and `new
  // X()`, which both leave an empty list.
  if (at(Tok::LParen)) {
    n->has_arguments = true;
    parse_arguments(&n->arguments);
  }
  return done(n);
}

// Reads what follows a dot. A word is taken without any keyword check, so `a.class` is valid.
// Failure is reported as null, not as invalid(), and the caller has to test for that before using
// the result.
Node* Parser::parse_dot_property() {
  if (at(Tok::PrivateName)) {
    PrivateName* pn = mk<PrivateName>(start());
    pn->name = intern(t().value);
    next();
    done(pn);
    reference_private_name(pn);
    return pn;
  }
  if (at(Tok::Name)) return make_ident_from_token();
  if (!failed_)
    fail("Expected a property name, got '" + describe_current() + "'", Span{start(), tok_end()});
  return nullptr;
}

// Parses a parenthesised argument list into *out. Inside the parentheses `in` is an operator
// again, and the old setting is restored at the end.
void Parser::parse_arguments(NodeList* out) {
  expect(Tok::LParen);
  bool saved_no_in = no_in_;
  no_in_ = false;
  std::size_t m = mark();
  while (!at(Tok::RParen) && !at(Tok::Eof)) {
    if (at(Tok::Ellipsis)) {
      Pos s = start();
      next();
      SpreadElement* sp = mk<SpreadElement>(s);
      sp->argument = parse_assign();
      push(done(sp));
    } else {
      push(parse_assign());
    }
    // The comma is consumed before the loop looks for `)`, so `f(a,)` has one argument. Without a
    // comma the list is over, and expect reports anything but `)`.
    if (!eat(Tok::Comma)) break;
  }
  *out = take(m);
  no_in_ = saved_no_in;
  expect(Tok::RParen);
}

Node* Parser::parse_lhs(bool no_call) {
  Pos s = start();
  Node* e;
  if (at_kw(Kw::New)) {
    e = parse_new();
  } else {
    e = parse_primary();
  }
  return parse_call_tail(e, s, no_call);
}

// Extends e with member accesses, calls and templates, wrapping it in a larger node on each round:
// `a.b(c)` becomes a member, then a call around it. Being a loop, it does not use more stack on
// long chains. no_call leaves a `(` for parse_new.
Node* Parser::parse_call_tail(Node* e, Pos s, bool no_call) {
  bool chain = false;
  // `super` is not a value by itself and must be followed by a call or a property access, each
  // with its own permission in ctx_. With no_call set, `new super()` lands in the last branch.
  if (e->kind == NodeKind::SuperExpr) {
    if (at(Tok::LParen) && !no_call) {
      if (!ctx_.allow_super_call) {
        fail("'super' call is only allowed in constructors of derived classes", e->span);
        return invalid();
      }
    } else if (at(Tok::Dot) || at(Tok::LBracket)) {
      if (!ctx_.allow_super_prop) {
        fail("'super' property access is only allowed in methods", e->span);
        return invalid();
      }
    } else {
      fail("'super' keyword unexpected here", e->span);
      return invalid();
    }
  }
  while (!failed_) {
    switch (ty()) {
      case Tok::Dot: {
        next();
        MemberExpr* m = mk<MemberExpr>(s);
        m->object = e;
        m->property = parse_dot_property();
        if (m->property == nullptr) return invalid();
        if (m->property->kind == NodeKind::PrivateName && e->kind == NodeKind::SuperExpr) {
          fail("Unexpected private field after 'super'", m->property->span);
          return invalid();
        }
        e = done(m);
        continue;
      }
      case Tok::QDot: {
        if (no_call) {
          fail_here("Invalid optional chain from new expression");
          return invalid();
        }
        next();
        // One `?.` marks the whole remaining tail. `a?.b.c` becomes a single ChainExpr around both
        // accesses, with only the inner one flagged optional.
        chain = true;
        if (at(Tok::LParen)) {
          CallExpr* c = mk<CallExpr>(s);
          c->callee = e;
          c->optional = true;
          parse_arguments(&c->arguments);
          e = done(c);
        } else if (at(Tok::LBracket)) {
          next();
          MemberExpr* m = mk<MemberExpr>(s);
          m->object = e;
          m->computed = true;
          m->optional = true;
          bool saved = no_in_;
          no_in_ = false;
          m->property = parse_expression();
          no_in_ = saved;
          expect(Tok::RBracket);
          e = done(m);
        } else if (at(Tok::Template)) {
          fail_here("Tagged template expressions are not permitted in an optional chain");
          return invalid();
        } else if (opt_.typescript && at_type_args()) {
          CallExpr* c = mk<CallExpr>(s);
          c->callee = e;
          c->optional = true;
          c->type_args = parse_type_args();
          parse_arguments(&c->arguments);
          e = done(c);
        } else {
          MemberExpr* m = mk<MemberExpr>(s);
          m->object = e;
          m->optional = true;
          if (at(Tok::PrivateName)) {
            PrivateName* pn = mk<PrivateName>(start());
            pn->name = intern(t().value);
            next();
            m->property = done(pn);
            reference_private_name(pn);
          } else if (at(Tok::Name)) {
            m->property = make_ident_from_token();
          } else {
            if (!failed_)
              fail("Expected a property name, got '" + describe_current() + "'",
                   Span{start(), tok_end()});
            return invalid();
          }
          e = done(m);
        }
        continue;
      }
      case Tok::LBracket: {
        next();
        MemberExpr* m = mk<MemberExpr>(s);
        m->object = e;
        m->computed = true;
        bool saved = no_in_;
        no_in_ = false;
        m->property = parse_expression();
        no_in_ = saved;
        expect(Tok::RBracket);
        e = done(m);
        continue;
      }
      case Tok::LParen: {
        if (no_call) break;
        CallExpr* c = mk<CallExpr>(s);
        c->callee = e;
        parse_arguments(&c->arguments);
        e = done(c);
        continue;
      }
      case Tok::Template: {
        // The restriction holds for the rest of the chain, not just right after `?.`, so a
        // template following `a?.b` is refused too.
        if (chain) {
          fail_here("Tagged template expressions are not permitted in an optional chain");
          return invalid();
        }
        e = parse_template(e, s, nullptr);
        continue;
      }
      case Tok::Bang:
        // A postfix `!` must be on the same line; after a line break it is the prefix operator of
        // the next statement.
        if (opt_.typescript && !t().nl_before) {
          next();
          TsNonNullExpr* nn = mk<TsNonNullExpr>(s);
          nn->expr = e;
          e = done(nn);
          continue;
        }
        break;
      // `<` may also be a comparison. If no type arguments can be read, the tail ends here and
      // parse_binary sees the `<` as an operator. `<<` is included because a type argument can
      // itself begin with `<`, as in `f<<T>(x: T) => T>()`.
      case Tok::Lt:
      case Tok::Shl:
        if (opt_.typescript) {
          Node* ta = try_parse_type_args_in_expression();
          if (ta) {
            if (at(Tok::LParen) && !no_call) {
              CallExpr* c = mk<CallExpr>(s);
              c->callee = e;
              c->type_args = ta;
              parse_arguments(&c->arguments);
              e = done(c);
            } else if (at(Tok::Template)) {
              e = parse_template(e, s, ta);
            } else {
              TsInstantiation* inst = mk<TsInstantiation>(s);
              inst->expr = e;
              inst->type_args = ta;
              e = done(inst);
            }
            continue;
          }
        }
        break;
      default:
        break;
    }
    // Reached when a case leaves the switch with break, meaning the token does not extend the
    // expression. Cases that did extend it use continue and skip this line.
    break;
  }
  if (chain) {
    ChainExpr* c = mk<ChainExpr>(s);
    c->expr = e;
    e = done(c);
  }
  return e;
}

Node* Parser::parse_import_expr(Pos s) {
  next();  // import
  if (at(Tok::Dot)) {
    next();
    if (!at_kw(Kw::Meta)) {
      if (!failed_)
        fail("Expected 'meta', got '" + describe_current() + "'", Span{start(), tok_end()});
      return invalid();
    }
    if (!module_) {
      // Both flags are set before the error is raised, and a restart is requested only when the
      // goal was left at Auto. With a fixed script goal the error is final.
      saw_module_syntax_ = true;
      restart_as_module_ = opt_.goal == ParseGoal::Auto;
      fail("Cannot use 'import.meta' outside a module", Span{s, tok_end()});
      return invalid();
    }
    MetaProperty* mp = mk<MetaProperty>(s);
    Ident* meta = mk<Ident>(s);
    meta->name = intern("import");
    // `import` is six characters long, so its span is [s, s + 6).
    meta->span = Span{s, s + 6};
    mp->meta = meta;
    mp->property = make_ident_from_token();
    return done(mp);
  }
  if (!at(Tok::LParen)) {
    if (!failed_) fail("Expected '(', got '" + describe_current() + "'", Span{start(), tok_end()});
    return invalid();
  }
  next();
  ImportExpr* ie = mk<ImportExpr>(s);
  bool saved = no_in_;
  no_in_ = false;
  if (at(Tok::RParen)) {
    fail_here("import() requires a specifier");
    return invalid();
  }
  ie->source = parse_assign();
  // A second argument is optional, and a trailing comma is allowed after either one: `import(a,)`
  // and `import(a, b,)` both pass.
  if (eat(Tok::Comma)) {
    if (!at(Tok::RParen)) {
      ie->options = parse_assign();
      eat(Tok::Comma);
    }
  }
  no_in_ = saved;
  expect(Tok::RParen);
  return done(ie);
}

Node* Parser::parse_number_literal() {
  const Token& tk = t();
  // Whether a form such as `010` is legal depends on the mode, which the parser tracks, so the
  // token only carries a flag and the decision is made here.
  if (tk.legacy_octal && ctx_.strict) {
    fail_here("Octal literals are not allowed in strict mode");
    return invalid();
  }
  NumLit* n = mk<NumLit>(start());
  n->value = tk.number;
  n->raw = tk.value;
  next();
  return done(n);
}

Node* Parser::parse_string_literal() {
  const Token& tk = t();
  if (tk.legacy_octal && ctx_.strict) {
    fail_here("Octal escape sequences are not allowed in strict mode");
    return invalid();
  }
  StrLit* n = mk<StrLit>(start());
  n->value = tk.value;
  // raw is the source slice with its quotes, while value is the decoded text. tk.start and tk.end
  // are offsets into the lexer's text, so they index it directly; spans need pos_of.
  n->raw = lx_.text().substr(tk.start, tk.end - tk.start);
  next();
  return done(n);
}

Node* Parser::parse_regex_literal() {
  // The lexer has delivered `/` or `/=` as an operator. Only here, where an operand is expected,
  // is it known to begin a regular expression, so the token is read again.
  lx_.rescan_regex();
  if (lx_.type() == Tok::Error) {
    const Token& tk = t();
    fail(lx_.error_message(), Span{lx_.pos_of(tk.start), lx_.pos_of(tk.end)});
    return invalid();
  }
  RegexLit* r = mk<RegexLit>(start());
  r->pattern = t().value;
  r->flags = t().aux;
  RegexError rerr;
  if (!validate_regex(r->pattern, r->flags, &rerr)) {
    // The validator counts from the first pattern character, so the opening slash adds one. A
    // literal at 10 with offset 3 gives the span [14, 15).
    Pos at = start() + 1 + rerr.offset;
    fail(rerr.message, Span{at, at + 1});
    return invalid();
  }
  next();
  return done(r);
}

// Builds one text piece from the current token without consuming it, because the caller still
// needs template_tail.
TemplateElement* Parser::make_template_element(bool tagged) {
  const Token& tk = t();
  // A malformed escape is an error only in an untagged template. A tagged one keeps the raw text
  // and has has_cooked set to false, so consumers must check that before using cooked.
  if (tk.invalid_escape && !tagged) {
    fail_here("Invalid escape sequence in template");
  }
  // The element covers the raw text between the delimiters.
  Pos raw_start = lx_.pos_of(tk.start + 1);
  TemplateElement* el = mk<TemplateElement>(raw_start);
  el->raw = tk.aux;
  el->cooked = tk.value;
  el->has_cooked = !tk.invalid_escape;
  el->tail = tk.template_tail;
  el->span.end = raw_start + static_cast<Pos>(tk.aux.size());
  return el;
}

// Alternates text pieces and expressions. A finished template has one more piece than expressions:
// `x${a}y` gives the pieces x and y and the expression a, and empty pieces are kept.
Node* Parser::parse_template_literal(bool tagged) {
  Pos s = start();
  TemplateLit* tl = mk<TemplateLit>(s);
  std::size_t qm = mark();
  // Two lists grow in turn, but the scratch stack can hold only one contiguous run per mark. The
  // pieces use the stack and the expressions this vector.
  std::vector<Node*> exprs;
  while (!failed_) {
    TemplateElement* el = make_template_element(tagged);
    push(el);
    // Must be read before next(), which replaces the token.
    bool tail = t().template_tail;
    next();
    if (tail) break;
    bool saved = no_in_;
    no_in_ = false;
    exprs.push_back(parse_expression());
    no_in_ = saved;
    if (!at(Tok::RBrace)) {
      if (!failed_)
        fail("Expected '}', got '" + describe_current() + "'", Span{start(), tok_end()});
      break;
    }
    // The `}` closing a substitution was lexed as an ordinary brace. Reading it again as template
    // text yields the next piece, which the following round turns into an element.
    lx_.rescan_template();
    if (lx_.type() == Tok::Error) {
      const Token& tk = t();
      fail(lx_.error_message(), Span{lx_.pos_of(tk.start), lx_.pos_of(tk.end)});
      break;
    }
  }
  tl->quasis = take(qm);
  tl->exprs = make_list(cx_.arena, exprs.data(), static_cast<std::uint32_t>(exprs.size()));
  return done(tl);
}

Node* Parser::parse_template(Node* tag, Pos s, Node* type_args) {
  TaggedTemplate* tt = mk<TaggedTemplate>(s);
  tt->tag = tag;
  tt->type_args = type_args;
  // Passing true permits malformed escapes, which a tag function can still inspect through the raw
  // text.
  tt->quasi = parse_template_literal(true);
  return done(tt);
}

Node* Parser::parse_paren_expr() {
  Pos s = start();
  next();
  // `()` means something only as arrow parameters, and parse_assign_inner has already tried that.
  if (at(Tok::RParen)) {
    unexpected();
    return invalid();
  }
  ParenExpr* p = mk<ParenExpr>(s);
  bool saved = no_in_;
  no_in_ = false;
  bool saved_cond = in_cond_consequent_;
  in_cond_consequent_ = false;
  p->expr = parse_expression();
  in_cond_consequent_ = saved_cond;
  no_in_ = saved;
  expect(Tok::RParen);
  return done(p);
}

Node* Parser::parse_array_literal() {
  Pos s = start();
  ArrayExpr* a = mk<ArrayExpr>(s);
  next();
  bool saved = no_in_;
  no_in_ = false;
  std::size_t m = mark();
  while (!at(Tok::RBracket) && !at(Tok::Eof)) {
    // Same treatment of holes as in parse_array_pattern: `[,]` has one empty entry, and `[a,,]`
    // has two entries, a and a hole.
    if (at(Tok::Comma)) {
      next();
      push(nullptr);
      continue;
    }
    Node* el;
    if (at(Tok::Ellipsis)) {
      Pos es = start();
      next();
      SpreadElement* sp = mk<SpreadElement>(es);
      sp->argument = parse_assign();
      el = done(sp);
      // Harmless in an array, but a rest element may not be followed by a comma. The element list
      // cannot show a trailing comma, so it is noted here in case to_assign_target_inner converts
      // this array later.
      if (at(Tok::Comma)) spread_with_comma_.push_back(el);
    } else {
      el = parse_assign();
    }
    push(el);
    if (!at(Tok::RBracket)) expect(Tok::Comma);
  }
  a->elements = take(m);
  no_in_ = saved;
  expect(Tok::RBracket);
  return done(a);
}

// Returns the key node and sets *computed on every path. Names are not checked against keywords,
// since `{ if: 1 }` is valid; callers that treat the key as a shorthand variable do the check
// themselves.
Node* Parser::parse_property_name(bool* computed, bool allow_private) {
  *computed = false;
  switch (ty()) {
    case Tok::Name: {
      Ident* id = mk<Ident>(start());
      id->name = intern(t().value);
      next();
      return done(id);
    }
    case Tok::Str:
      return parse_string_literal();
    case Tok::Num:
      return parse_number_literal();
    case Tok::BigInt: {
      BigIntLit* b = mk<BigIntLit>(start());
      b->raw = t().value;
      next();
      return done(b);
    }
    case Tok::LBracket: {
      next();
      *computed = true;
      bool saved = no_in_;
      no_in_ = false;
      Node* e = parse_assign();
      no_in_ = saved;
      expect(Tok::RBracket);
      return e;
    }
    case Tok::PrivateName:
      if (allow_private) {
        PrivateName* pn = mk<PrivateName>(start());
        pn->name = intern(t().value);
        next();
        return done(pn);
      }
      // A private name is not a valid key where allow_private is false, so it gets the ordinary
      // error.
      [[fallthrough]];
    default:
      if (!failed_)
        fail("Expected a property name, got '" + describe_current() + "'",
             Span{start(), tok_end()});
      return invalid();
  }
}

Node* Parser::parse_method(Pos s, bool is_async, bool is_generator, MethodKind kind) {
  FunctionExpr* fn = mk<FunctionExpr>(s);
  bool saved_no_in = no_in_;
  no_in_ = false;
  Context saved = ctx_;
  // Without this, a method of an object literal written inside a derived constructor would inherit
  // the permission to call `super(...)`.
  ctx_.allow_super_call = false;
  parse_function_rest(fn, is_async, is_generator, true, false, false, kind);
  ctx_ = saved;
  no_in_ = saved_no_in;
  return done(fn);
}

// Parses one member: spread, accessor, method, `key: value` or shorthand. Modifiers are recognised
// by looking ahead, because `get`, `set` and `async` are also valid keys.
Node* Parser::parse_object_member() {
  Pos s = start();
  if (at(Tok::Ellipsis)) {
    next();
    SpreadElement* sp = mk<SpreadElement>(s);
    sp->argument = parse_assign();
    Node* r = done(sp);
    if (at(Tok::Comma)) spread_with_comma_.push_back(r);
    return r;
  }
  Property* p = mk<Property>(s);
  bool is_async = false;
  bool is_gen = false;
  // A modifier must be followed by a key. In `{ get: 1 }`, `{ async }` and `{ set() {} }` the next
  // token is `:`, `}` or `(`, so the word is the key itself. `*` is counted for the sake of `async
  // *m() {}`.
  auto next_is_key = [&]() {
    Token n = peek();
    return n.type == Tok::Name || n.type == Tok::Str || n.type == Tok::Num ||
           n.type == Tok::BigInt || n.type == Tok::LBracket || n.type == Tok::PrivateName ||
           n.type == Tok::Star;
  };
  if (at_kw(Kw::Async) && next_is_key() && !peek().nl_before) {
    next();
    is_async = true;
  }
  if (at(Tok::Star)) {
    next();
    is_gen = true;
  }
  PropKind kind = PropKind::Init;
  // Accessors cannot be generators, so the `*` that next_is_key accepts is ruled out again here.
  if (!is_async && !is_gen && (at_kw(Kw::Get) || at_kw(Kw::Set)) && next_is_key() &&
      peek().type != Tok::Star) {
    kind = at_kw(Kw::Get) ? PropKind::Get : PropKind::Set;
    next();
  }
  Token key_tok = t();
  bool computed = false;
  p->key = parse_property_name(&computed, false);
  p->computed = computed;
  if (failed_) return invalid();
  if (at(Tok::LParen) || (opt_.typescript && at(Tok::Lt))) {
    p->prop_kind = kind == PropKind::Init ? PropKind::Method : kind;
    MethodKind mk_kind = kind == PropKind::Get   ? MethodKind::Get
                         : kind == PropKind::Set ? MethodKind::Set
                                                 : MethodKind::Method;
    p->value = parse_method(start(), is_async, is_gen, mk_kind);
    return done(p);
  }
  // After a modifier or `*` only a method can follow, so `{ get a: 1 }` fails.
  if (kind != PropKind::Init || is_async || is_gen) {
    if (!failed_) fail("Expected '(', got '" + describe_current() + "'", Span{start(), tok_end()});
    return invalid();
  }
  if (eat(Tok::Colon)) {
    p->value = parse_assign();
    return done(p);
  }
  // Shorthand `{ a }` or cover-grammar `{ a = 1 }`.
  if (key_tok.type != Tok::Name || computed) {
    if (!failed_) fail("Expected ':', got '" + describe_current() + "'", Span{start(), tok_end()});
    return invalid();
  }
  // In shorthand the key is also a variable being read, so keyword rules apply that do not apply
  // to a key with a colon.
  check_ident_reference(key_tok.value, key_tok.kw, key_tok.escaped, p->key->span);
  if (key_tok.kw == Kw::Await && !key_tok.escaped && ctx_.in_params) {
    fail("'await' is not a valid identifier here", p->key->span);
    return invalid();
  }
  p->shorthand = true;
  Ident* value = mk<Ident>(p->key->span.start);
  value->name = p->key->as<Ident>()->name;
  value->span = p->key->span;
  if (at(Tok::Eq)) {
    next();
    // `{ a = 1 }` is not a valid object, but it may turn out to be a pattern. It is parsed as one
    // now and noted in cover_inits_, from which to_assign_target_inner removes it on conversion.
    AssignPattern* a = mk<AssignPattern>(s);
    a->left = value;
    a->right = parse_assign();
    p->value = done(a);
    done(p);
    cover_inits_.push_back(p);
    return p;
  }
  p->value = value;
  return done(p);
}

Node* Parser::parse_object_literal() {
  Pos s = start();
  ObjectExpr* o = mk<ObjectExpr>(s);
  next();
  bool saved = no_in_;
  no_in_ = false;
  std::size_t m = mark();
  Node* first_proto = nullptr;
  while (!at(Tok::RBrace) && !at(Tok::Eof)) {
    Node* member = parse_object_member();
    if (failed_) break;
    if (member->kind == NodeKind::Property) {
      Property* p = member->as<Property>();
      // An object literal may set its prototype this way only once, while a pattern may repeat the
      // key. In `{ __proto__: a, "__proto__": b }` the second member goes to cover_inits_, to be
      // removed if the object becomes a pattern. Computed, shorthand and method forms do not
      // count.
      if (p->prop_kind == PropKind::Init && !p->computed && !p->shorthand &&
          ((p->key->kind == NodeKind::Ident && p->key->as<Ident>()->name.is("__proto__")) ||
           (p->key->kind == NodeKind::StrLit && p->key->as<StrLit>()->value == "__proto__"))) {
        if (first_proto)
          cover_inits_.push_back(member);
        else
          first_proto = member;
      }
    }
    push(member);
    if (!at(Tok::RBrace)) expect(Tok::Comma);
  }
  o->properties = take(m);
  no_in_ = saved;
  expect(Tok::RBrace);
  return done(o);
}

// Chooses the parser for an operand by its first token. Breaks from the inner keyword switch
// continue to parse_ident_reference, while breaks from the outer switch end in the
// unexpected-token error at the bottom.
Node* Parser::parse_primary() {
  Pos s = start();
  const Token& tk = t();
  switch (tk.type) {
    case Tok::Name: {
      // Keywords have their meaning only when spelled plainly. An escaped one goes straight to
      // parse_ident_reference, which refuses it if it is reserved.
      if (!tk.escaped) {
        switch (tk.kw) {
          case Kw::This:
            next();
            return done(mk<ThisExpr>(s));
          case Kw::Null:
            next();
            return done(mk<NullLit>(s));
          case Kw::True:
          case Kw::False: {
            BoolLit* b = mk<BoolLit>(s);
            b->value = tk.kw == Kw::True;
            next();
            return done(b);
          }
          case Kw::Function:
            return parse_function_expr(s, false);
          case Kw::Class:
            return parse_class(s, false, false, false, true);
          case Kw::Super:
            next();
            return done(mk<SuperExpr>(s));
          case Kw::Import:
            return parse_import_expr(s);
          case Kw::New:
            return parse_new();
          case Kw::Async: {
            Token n = peek();
            // `function` must be on the same line as `async`; otherwise `async` is read as a
            // variable name.
            if (n.type == Tok::Name && n.kw == Kw::Function && !n.escaped && !n.nl_before) {
              next();
              return parse_function_expr(s, true);
            }
            break;
          }
          case Kw::Let:
            if (ctx_.strict) {
              fail_here("'let' is a reserved word in strict mode");
              return invalid();
            }
            break;
          default:
            break;
        }
      }
      return parse_ident_reference();
    }
    case Tok::Num:
      return parse_number_literal();
    case Tok::BigInt: {
      BigIntLit* b = mk<BigIntLit>(s);
      b->raw = tk.value;
      next();
      return done(b);
    }
    case Tok::Str:
      return parse_string_literal();
    case Tok::Template:
      return parse_template_literal(false);
    case Tok::Slash:
    // An operand cannot begin with a division, so both tokens start a regular expression here;
    // `/=x/` is the case where the lexer has produced `/=`.
    case Tok::SlashEq:
      return parse_regex_literal();
    case Tok::LParen:
      return parse_paren_expr();
    case Tok::LBracket:
      return parse_array_literal();
    case Tok::LBrace:
      return parse_object_literal();
    case Tok::Lt:
      if (opt_.jsx) return parse_jsx_element_or_fragment(s, false);
      break;
    case Tok::PrivateName: {
      Token n = peek();
      // A private name is an operand only directly before `in`, as in `#x in o`. Whether that `in`
      // really belongs to it is settled by parse_binary.
      if (n.type == Tok::Name && n.kw == Kw::In && !n.escaped) {
        PrivateName* pn = mk<PrivateName>(s);
        pn->name = intern(tk.value);
        next();
        reference_private_name(pn);
        return done(pn);
      }
      break;
    }
    case Tok::At: {
      // `@dec class {}` as an expression.
      NodeList decorators = parse_decorators();
      if (failed_) return invalid();
      if (!at_kw(Kw::Class)) {
        fail("Decorators are not valid here", decorators[0]->span);
        return invalid();
      }
      // The decorators are handed over before the class is parsed and checked afterwards, so this
      // order matters. The class is parsed from its own keyword.
      set_pending_decorators(decorators, start(), false);
      Node* c = parse_class(start(), false, false, false, true);
      check_pending_decorators();
      if (failed_) return invalid();
      // Moves the start back to the `@`, so that the span of the expression includes its
      // decorators.
      c->span.start = s;
      return c;
    }
    default:
      break;
  }
  unexpected();
  return invalid();
}

}  // namespace varlo::js::detail
