// TypeScript types, type members and declarations.
#include "parser_impl.h"
#include "varlo/js/stack_guard.h"

namespace varlo::js::detail {

namespace {

// Writes `*out` only when it returns true, so a caller must not read the variable after a false
// result. Words such as `this`, `true` and `typeof` fall to the default because parse_primary_type
// builds other nodes for them.
bool keyword_type(Kw kw, TsKeyword* out) {
  switch (kw) {
    case Kw::Any:
      *out = TsKeyword::Any;
      return true;
    case Kw::Unknown:
      *out = TsKeyword::Unknown;
      return true;
    case Kw::Number:
      *out = TsKeyword::Number;
      return true;
    case Kw::BigInt:
      *out = TsKeyword::BigInt;
      return true;
    case Kw::Boolean:
      *out = TsKeyword::Boolean;
      return true;
    case Kw::String:
      *out = TsKeyword::String;
      return true;
    case Kw::Symbol:
      *out = TsKeyword::Symbol;
      return true;
    case Kw::Void:
      *out = TsKeyword::Void;
      return true;
    case Kw::Undefined:
      *out = TsKeyword::Undefined;
      return true;
    case Kw::Null:
      *out = TsKeyword::Null;
      return true;
    case Kw::Never:
      *out = TsKeyword::Never;
      return true;
    case Kw::Object:
      *out = TsKeyword::Object;
      return true;
    default:
      return false;
  }
}

}  // namespace

Node* Parser::parse_type_annotation() {
  return parse_type();
}

// Clears the conditional ban for the nested type and puts the caller's setting back afterwards. In
// `A extends (B extends C ? D : E) ? F : G` the outer extends operand is parsed with the ban on,
// but the parentheses come back through here, so the inner conditional is accepted. Types nest
// through this method recursively, hence the with_stack_room wrapper.
Node* Parser::parse_type() {
  return with_stack_room([&]() -> Node* {
    bool saved = no_conditional_types_;
    no_conditional_types_ = false;
    Node* r = parse_type_inner();
    no_conditional_types_ = saved;
    return r;
  });
}

// Parses the operand after `extends`. With the flag set, parse_type_inner stops after the union
// and leaves a following `extends` or `?` to the caller; parse_type_operator reads the same flag
// to settle `infer U extends C`.
Node* Parser::parse_type_no_conditional() {
  return with_stack_room([&]() -> Node* {
    bool saved = no_conditional_types_;
    no_conditional_types_ = true;
    Node* r = parse_type_inner();
    no_conditional_types_ = saved;
    return r;
  });
}

// Tells `(a: T) => R` from a parenthesized type `(T)` by reading ahead on the lexer itself. Once
// it has moved, it restores the saved state before returning, so the current token is the same
// afterwards whatever the answer. A `<` needs no lookahead, because no other type starts with it.
bool Parser::at_function_type() {
  if (at(Tok::Lt)) return true;
  if (!at(Tok::LParen)) return false;
  Lexer::State st = lx_.save();
  lx_.next();
  bool r = false;
  auto tt = [&] { return lx_.type(); };
  // `()` and `(...` cannot begin a parenthesized type, so the first token settles it.
  if (tt() == Tok::RParen || tt() == Tok::Ellipsis) {
    r = true;
  } else {
    // Skip one parameter start: a name (with modifiers) or a balanced pattern.
    bool skipped = false;
    if (tt() == Tok::Name) {
      while (tt() == Tok::Name &&
             (lx_.token().kw == Kw::Public || lx_.token().kw == Kw::Private ||
              lx_.token().kw == Kw::Protected || lx_.token().kw == Kw::Readonly)) {
        // A modifier word may itself be the parameter's name. In `(readonly: T) => R` the token
        // after `readonly` is `:`, so the lexer steps back, the loop ends and the word is skipped
        // as a name below.
        Lexer::State s2 = lx_.save();
        lx_.next();
        if (tt() != Tok::Name && tt() != Tok::LBrace && tt() != Tok::LBracket) {
          lx_.restore(s2);
          break;
        }
      }
      if (tt() == Tok::Name) {
        lx_.next();
        skipped = true;
      }
    }
    if (!skipped && (tt() == Tok::LBracket || tt() == Tok::LBrace)) {
      // One counter serves the three bracket kinds without checking that they pair up, which is
      // enough to find the end of the pattern. For `{a, b: [c]}` the depth goes 1, 2, 1, 0. End of
      // input or a lexer error leaves it above 0, so the pattern does not count as skipped.
      int depth = 0;
      do {
        Tok k = tt();
        if (k == Tok::LBracket || k == Tok::LBrace || k == Tok::LParen)
          ++depth;
        else if (k == Tok::RBracket || k == Tok::RBrace || k == Tok::RParen)
          --depth;
        else if (k == Tok::Eof || k == Tok::Error)
          break;
        lx_.next();
      } while (depth > 0);
      skipped = depth == 0;
    }
    if (skipped) {
      Tok k = tt();
      // These tokens can follow a parameter but not a type inside parentheses. A closing
      // parenthesis proves nothing yet: `(a) => b` is a function type and `(a)` is not, so the
      // token after it decides.
      if (k == Tok::Colon || k == Tok::Comma || k == Tok::Question || k == Tok::Eq) {
        r = true;
      } else if (k == Tok::RParen) {
        lx_.next();
        r = tt() == Tok::Arrow;
      }
    }
  }
  lx_.restore(st);
  return r;
}

// Function and constructor forms are tried before the union, so that the return type takes in what
// follows: `() => A | B` is a function returning a union, not a union with a function in it.
Node* Parser::parse_type_inner() {
  Pos s = start();
  if (at_function_type()) return parse_function_type(s, false, false);
  if (at_kw(Kw::New)) return parse_function_type(s, true, false);
  // `abstract` is an ordinary type name unless `new` follows. It is consumed here because
  // parse_function_type expects to stand on `new`.
  if (at_kw(Kw::Abstract) && peek().kw == Kw::New) {
    next();
    return parse_function_type(s, true, true);
  }
  Node* type = parse_union_type();
  // An `extends` on a new line does not continue the type, and while the ban is on it is left for
  // the caller to interpret.
  if (!no_conditional_types_ && at_kw(Kw::Extends) && !t().nl_before) {
    next();
    TsConditionalType* c = mk<TsConditionalType>(s);
    c->check = type;
    // The operand is parsed without conditionals so that the next `?` belongs to this node. The
    // branches go through parse_type, so chains nest to the right: in `A extends B ? C : D extends
    // E ? F : G` the second conditional becomes false_type of the first.
    c->extends = parse_type_no_conditional();
    expect(Tok::Question);
    c->true_type = parse_type();
    expect(Tok::Colon);
    c->false_type = parse_type();
    return done(c);
  }
  return type;
}

// For a constructor type the current token must be `new`, with any `abstract` already consumed.
// `s` is the start of the whole type, so the node's span covers those words too.
Node* Parser::parse_function_type(Pos s, bool is_constructor, bool is_abstract) {
  if (is_constructor) next();  // new
  NodeList params;
  Node* tparams = nullptr;
  if (at(Tok::Lt)) tparams = parse_type_params(true);
  bool simple;
  // The changed context covers the parameter list alone. It is put back before the return type,
  // which is parsed under the caller's settings.
  Context saved = ctx_;
  ctx_.in_ambient = true;
  // The parameter names of a type are no bindings: strict code's `arguments` is fine there.
  ctx_.strict = false;
  parse_params(&params, &simple);
  ctx_ = saved;
  expect(Tok::Arrow);
  Node* ret = parse_return_type();
  if (is_constructor) {
    TsConstructorType* f = mk<TsConstructorType>(s);
    f->type_params = tparams;
    f->params = params;
    f->return_type = ret;
    f->is_abstract = is_abstract;
    return done(f);
  }
  TsFunctionType* f = mk<TsFunctionType>(s);
  f->type_params = tparams;
  f->params = params;
  f->return_type = ret;
  return done(f);
}

// Handles the three predicate forms `asserts x`, `asserts x is T` and `x is T`, and hands
// everything else to parse_type. For a bare `asserts x` the predicate's type is not assigned.
Node* Parser::parse_return_type() {
  Pos s = start();
  if (at_kw(Kw::Asserts)) {
    Token n = peek();
    // `asserts` stays a plain type name unless another name follows on the same line; without this
    // test a type called `asserts` could not be used.
    if ((n.type == Tok::Name) && !n.nl_before) {
      next();
      TsTypePredicate* p = mk<TsTypePredicate>(s);
      p->asserts = true;
      if (at_kw(Kw::This)) {
        Pos ts = start();
        next();
        p->param_name = done(mk<TsThisType>(ts));
      } else {
        p->param_name = make_ident_from_token();
      }
      if (at_kw(Kw::Is) && !t().nl_before) {
        next();
        p->type = parse_type();
      }
      return done(p);
    }
  }
  if (at(Tok::Name)) {
    Token n = peek();
    // Both tokens are checked before a node is made, so an ordinary return type such as `string`
    // reaches parse_type with nothing consumed. An escaped or next-line `is` does not form a
    // predicate.
    if (n.type == Tok::Name && n.kw == Kw::Is && !n.escaped && !n.nl_before) {
      TsTypePredicate* p = mk<TsTypePredicate>(s);
      if (at_kw(Kw::This)) {
        Pos ts = start();
        next();
        p->param_name = done(mk<TsThisType>(ts));
      } else {
        p->param_name = make_ident_from_token();
      }
      next();  // is
      p->type = parse_type();
      return done(p);
    }
  }
  return parse_type();
}

// Operands come from parse_intersection_type, so `&` binds tighter than `|`: `A | B & C` is a
// union of A and the intersection of B and C. The operands are pushed after mark() and collected
// by take(m); nested parsers use the same calls in between, so each mark needs its own take.
Node* Parser::parse_union_type() {
  Pos s = start();
  bool leading = eat(Tok::Pipe);
  Node* first = parse_intersection_type();
  if (!at(Tok::Pipe)) {
    // A leading bar is kept in the tree: `| A` yields a union with one member, while plain `A` is
    // returned unwrapped.
    if (leading) {
      TsUnionType* u = mk<TsUnionType>(s);
      std::size_t m = mark();
      push(first);
      u->types = take(m);
      return done(u);
    }
    return first;
  }
  TsUnionType* u = mk<TsUnionType>(s);
  std::size_t m = mark();
  push(first);
  while (eat(Tok::Pipe)) push(parse_intersection_type());
  u->types = take(m);
  return done(u);
}

// Has the same shape as parse_union_type one level down: `& A` gives an intersection of one
// member, and a lone operand passes through unchanged.
Node* Parser::parse_intersection_type() {
  Pos s = start();
  bool leading = eat(Tok::Amp);
  Node* first = parse_type_operator();
  if (!at(Tok::Amp)) {
    if (leading) {
      TsIntersectionType* u = mk<TsIntersectionType>(s);
      std::size_t m = mark();
      push(first);
      u->types = take(m);
      return done(u);
    }
    return first;
  }
  TsIntersectionType* u = mk<TsIntersectionType>(s);
  std::size_t m = mark();
  push(first);
  while (eat(Tok::Amp)) push(parse_type_operator());
  u->types = take(m);
  return done(u);
}

// Prefix operators recurse on themselves, so they nest to the right, and array suffixes bind
// first: `keyof T[]` is keyof applied to the array type. A chain such as `keyof keyof T` never
// passes through parse_type, so this method needs its own stack check.
Node* Parser::parse_type_operator() {
  return with_stack_room([&]() -> Node* {
    Pos s = start();
    if (at(Tok::Name) && !t().escaped) {
      Kw kw = t().kw;
      if (kw == Kw::KeyOf || kw == Kw::Unique || kw == Kw::Readonly) {
        // As in TypeScript, these words always start a type operator in a type position.
        bool operand = true;
        if (operand) {
          next();
          TsTypeOperator* op = mk<TsTypeOperator>(s);
          op->op = kw == Kw::KeyOf    ? TsTypeOp::KeyOf
                   : kw == Kw::Unique ? TsTypeOp::Unique
                                      : TsTypeOp::Readonly;
          op->type = parse_type_operator();
          return done(op);
        }
      }
      if (kw == Kw::Infer) {
        Token n = peek();
        // Without a name after it, `infer` is an ordinary type name and falls through to
        // parse_postfix_type.
        if (n.type == Tok::Name) {
          next();
          TsInferType* inf = mk<TsInferType>(s);
          TsTypeParam* tp = mk<TsTypeParam>(start());
          tp->name = make_ident_from_token();
          if (at_kw(Kw::Extends) && !t().nl_before) {
            // `infer U extends C` inside a conditional's extends clause: the constraint binds
            // to U unless a `?` follows (then `extends` starts a conditional type).
            Speculation sp(*this);
            next();
            Node* c = parse_type_no_conditional();
            // In `T extends infer U extends C ? X : Y` the flag is set, so C stays the constraint
            // and the `?` goes to the outer conditional. In `T extends (infer U extends C ? X : Y)
            // ? P : Q` the parentheses clear the flag, so the `?` causes a rollback and `infer U`
            // becomes the check type of an inner conditional. A failed constraint is rolled back
            // as well.
            if (!failed_ && (no_conditional_types_ || !at(Tok::Question))) {
              tp->constraint = c;
            } else {
              sp.rollback();
            }
          }
          inf->type_param = done(tp);
          return done(inf);
        }
      }
    }
    return parse_postfix_type();
  });
}

Node* Parser::parse_postfix_type() {
  Pos s = start();
  Node* type = parse_primary_type();
  // Suffixes wrap from left to right: `T[K][]` is an array whose element is the indexed access
  // `T[K]`, and each wrapper starts at the same `s`. A `[` on a new line is left alone, because in
  // a member list without semicolons it begins the next member, such as `[key: string]: T`.
  while (!failed_ && at(Tok::LBracket) && !t().nl_before) {
    next();
    if (eat(Tok::RBracket)) {
      TsArrayType* a = mk<TsArrayType>(s);
      a->elem = type;
      type = done(a);
    } else {
      TsIndexedAccessType* ia = mk<TsIndexedAccessType>(s);
      ia->object = type;
      ia->index = parse_type();
      expect(Tok::RBracket);
      type = done(ia);
    }
  }
  return type;
}

// Builds dotted names nested to the left: `A.B.C` becomes a qualified name whose left side is
// `A.B`. `this` is accepted as the first segment, which `typeof this.x` relies on.
Node* Parser::parse_entity_name(bool allow_reserved) {
  Pos s = start();
  (void)allow_reserved;
  Node* name;
  if (at_kw(Kw::This)) {
    ThisExpr* th = mk<ThisExpr>(s);
    next();
    name = done(th);
  } else if (at(Tok::Name)) {
    name = make_ident_from_token();
  } else {
    unexpected();
    return invalid();
  }
  while (at(Tok::Dot)) {
    // The token after the dot is checked before the dot is consumed, so a dot with no name behind
    // it stays current for the caller. Private names are allowed as segments, as in `typeof
    // this.#x`.
    Token n = peek();
    if (n.type != Tok::Name && n.type != Tok::PrivateName) break;
    next();
    TsQualifiedName* q = mk<TsQualifiedName>(s);
    q->left = name;
    q->right = make_ident_from_token();
    name = done(q);
  }
  return name;
}

Node* Parser::parse_type_ref() {
  Pos s = start();
  TsTypeRef* r = mk<TsTypeRef>(s);
  r->name = parse_entity_name(true);
  // Type arguments must start on the name's own line. On the next line, a `<` in an interface body
  // can open a generic call signature instead.
  if (at_type_args() && !t().nl_before) r->type_args = parse_type_args();
  return done(r);
}

Node* Parser::parse_type_query() {
  Pos s = start();
  next();  // typeof
  TsTypeQuery* q = mk<TsTypeQuery>(s);
  // parse_import_type reads its own qualifier and type arguments, so `typeof import("m").A<B>`
  // comes back with the arguments already attached to the import type.
  if (at_kw(Kw::Import)) {
    q->expr_name = parse_import_type();
  } else {
    q->expr_name = parse_entity_name(true);
  }
  // Unlike type references, a type query's type arguments never start with `<<`.
  if (at(Tok::Lt) && !t().nl_before) q->type_args = parse_type_args();
  return done(q);
}

// The argument must be a string literal; another token is reported and gives an invalid node. The
// optional second argument is parsed as an expression rather than a type, and a trailing comma is
// accepted after either argument.
Node* Parser::parse_import_type() {
  Pos s = start();
  next();  // import
  TsImportType* it = mk<TsImportType>(s);
  expect(Tok::LParen);
  if (!at(Tok::Str)) {
    if (!failed_) fail("String literal expected", Span{start(), tok_end()});
    return invalid();
  }
  it->argument = parse_string_literal();
  if (eat(Tok::Comma)) {
    if (!at(Tok::RParen)) {
      it->options = parse_assign();
      eat(Tok::Comma);
    }
  }
  expect(Tok::RParen);
  if (eat(Tok::Dot)) it->qualifier = parse_entity_name(true);
  if (at_type_args() && !t().nl_before) it->type_args = parse_type_args();
  return done(it);
}

// Text pieces and types alternate, so the pieces go through mark/push/take while the types collect
// in a separate vector. A template with pieces a, b, c around T and U ends with three quasis and
// two types: on success there is one more quasi than types.
Node* Parser::parse_template_literal_type() {
  Pos s = start();
  TsTemplateLiteralType* tl = mk<TsTemplateLiteralType>(s);
  std::size_t qm = mark();
  std::vector<Node*> types;
  while (!failed_) {
    push(make_template_element(false));
    // Read before next(), which replaces the current token.
    bool tail = t().template_tail;
    next();
    if (tail) break;
    types.push_back(parse_type());
    if (!at(Tok::RBrace)) {
      if (!failed_)
        fail("Expected '}', got '" + describe_current() + "'", Span{start(), tok_end()});
      break;
    }
    // The lexer has read the closing `}` as a plain brace. It must be rescanned as the start of
    // the next template piece, not consumed with next(), or the text after it would be split into
    // ordinary tokens.
    lx_.rescan_template();
    // A rescan error is passed to fail() here, so that the loop does not take the bad token as a
    // template piece.
    if (lx_.type() == Tok::Error) {
      fail(lx_.error_message(), Span{lx_.pos_of(t().start), lx_.pos_of(t().end)});
      break;
    }
  }
  tl->quasis = take(qm);
  tl->types = make_list(cx_.arena, types.data(), static_cast<std::uint32_t>(types.size()));
  return done(tl);
}

bool Parser::at_mapped_type() {
  // At `{`.
  Lexer::State st = lx_.save();
  lx_.next();
  // A sign in this place can only begin `+readonly` or `-readonly`, so the next word decides
  // without looking at the bracket.
  if (lx_.type() == Tok::Plus || lx_.type() == Tok::Minus) {
    lx_.next();
    bool r = lx_.type() == Tok::Name && lx_.token().kw == Kw::Readonly;
    lx_.restore(st);
    return r;
  }
  // `readonly` may also be a property name. In `{ readonly: T }` no `[` follows it, so the result
  // stays false.
  if (lx_.type() == Tok::Name && lx_.token().kw == Kw::Readonly) lx_.next();
  bool r = false;
  if (lx_.type() == Tok::LBracket) {
    lx_.next();
    if (lx_.type() == Tok::Name) {
      lx_.next();
      // `[K in` is what marks a mapped type. `[k: string]` and `[key]` have another token in third
      // place and are left to the type member parser.
      r = lx_.type() == Tok::Name && lx_.token().kw == Kw::In;
    }
  }
  lx_.restore(st);
  return r;
}

// Expects to stand on `{`, with at_mapped_type already true; `s` is the position of that brace.
Node* Parser::parse_mapped_type(Pos s) {
  next();  // {
  TsMappedType* mt = mk<TsMappedType>(s);
  // `+readonly` is recorded as Plus, `-readonly` as Minus and bare `readonly` as Plain; with no
  // modifier the field is not touched. The `?` after the bracket follows the same scheme.
  if (at(Tok::Plus) || at(Tok::Minus)) {
    mt->readonly = at(Tok::Plus) ? TsMappedModifier::Plus : TsMappedModifier::Minus;
    next();
    expect_kw(Kw::Readonly);
  } else if (eat_kw(Kw::Readonly)) {
    mt->readonly = TsMappedModifier::Plain;
  }
  expect(Tok::LBracket);
  TsTypeParam* tp = mk<TsTypeParam>(start());
  tp->name = make_ident_from_token();
  expect_kw(Kw::In);
  // The key set after `in` is stored as the type parameter's constraint: for `[K in keyof T]` the
  // parameter is K and its constraint is `keyof T`.
  tp->constraint = parse_type();
  mt->type_param = done(tp);
  if (eat_kw(Kw::As)) mt->name_type = parse_type();
  expect(Tok::RBracket);
  if (at(Tok::Plus) || at(Tok::Minus)) {
    mt->optional = at(Tok::Plus) ? TsMappedModifier::Plus : TsMappedModifier::Minus;
    next();
    expect(Tok::Question);
  } else if (eat(Tok::Question)) {
    mt->optional = TsMappedModifier::Plain;
  }
  // The value type may be absent, as in `{ [K in T] }`. After it, at most one separator is taken,
  // a semicolon or a comma.
  if (eat(Tok::Colon)) mt->type = parse_type();
  if (!eat(Tok::Semi)) eat(Tok::Comma);
  expect(Tok::RBrace);
  return done(mt);
}

Node* Parser::parse_tuple_type() {
  Pos s = start();
  next();  // [
  TsTupleType* tt = mk<TsTupleType>(s);
  std::size_t m = mark();
  while (!at(Tok::RBracket) && !at(Tok::Eof)) {
    Pos es = start();
    bool rest = eat(Tok::Ellipsis);
    // A named member: `name: T`, `name?: T`, `...name: T`.
    bool named = false;
    if (at(Tok::Name)) {
      Token n = peek();
      if (n.type == Tok::Colon) {
        named = true;
      } else if (n.type == Tok::Question) {
        Lexer::State st = lx_.save();
        lx_.next();
        lx_.next();
        named = lx_.type() == Tok::Colon;
        lx_.restore(st);
      }
    }
    Node* el;
    if (named) {
      TsNamedTupleMember* nm = mk<TsNamedTupleMember>(es);
      nm->rest = rest;
      nm->label = make_ident_from_token();
      if (eat(Tok::Question)) nm->optional = true;
      expect(Tok::Colon);
      nm->type = parse_type();
      el = done(nm);
    } else {
      Node* type = parse_type();
      // In an unnamed element `...` is tested first, so after a rest type a `?` is not consumed
      // here. A trailing `?` on other elements makes an optional type, with the span starting at
      // the element.
      if (rest) {
        TsRestType* r = mk<TsRestType>(es);
        r->type = type;
        el = done(r);
      } else if (at(Tok::Question)) {
        next();
        TsOptionalType* o = mk<TsOptionalType>(es);
        o->type = type;
        el = done(o);
      } else {
        el = type;
      }
    }
    push(el);
    // The loop condition is checked again after each comma, so a trailing comma is accepted. A
    // missing comma ends the loop and leaves expect() below to report what stands in place of `]`.
    if (!eat(Tok::Comma)) break;
  }
  tt->elems = take(m);
  expect(Tok::RBracket);
  return done(tt);
}

Node* Parser::parse_primary_type() {
  Pos s = start();
  // Fields of `tk` are read before next() in the branches below. Keep that order, since the
  // reference may follow the current token.
  const Token& tk = t();
  switch (tk.type) {
    case Tok::Name: {
      if (!tk.escaped) {
        TsKeyword kw;
        // A keyword followed by a dot is the start of a qualified name, so it goes on to
        // parse_type_ref instead of becoming a keyword type.
        if (keyword_type(tk.kw, &kw) && peek().type != Tok::Dot) {
          TsKeywordType* k = mk<TsKeywordType>(s);
          k->keyword = kw;
          next();
          return done(k);
        }
        switch (tk.kw) {
          case Kw::This: {
            next();
            if (at_kw(Kw::Is) && !t().nl_before) {
              next();
              TsTypePredicate* p = mk<TsTypePredicate>(s);
              TsThisType* th = mk<TsThisType>(s);
              // By now `is` has been consumed, so the end of `this` is set by hand: its start plus
              // its four characters. Escaped spellings do not reach this branch, so the length
              // holds.
              th->span.end = s + 4;
              p->param_name = th;
              p->type = parse_type();
              return done(p);
            }
            return done(mk<TsThisType>(s));
          }
          case Kw::True:
          case Kw::False: {
            TsLiteralType* lt = mk<TsLiteralType>(s);
            BoolLit* b = mk<BoolLit>(s);
            b->value = tk.kw == Kw::True;
            next();
            lt->literal = done(b);
            return done(lt);
          }
          case Kw::Typeof:
            return parse_type_query();
          case Kw::Import:
            return parse_import_type();
          // These words are reported instead of being read as type names. A `new` at the start of
          // a type was handled in parse_type_inner; one that arrives here follows something like
          // `|` or `keyof`.
          case Kw::Function:
          case Kw::Class:
          case Kw::New:
            unexpected();
            return invalid();
          default:
            break;
        }
      }
      return parse_type_ref();
    }
    case Tok::Str:
    case Tok::Num:
    case Tok::BigInt: {
      TsLiteralType* lt = mk<TsLiteralType>(s);
      if (tk.type == Tok::Str) {
        lt->literal = parse_string_literal();
      } else if (tk.type == Tok::Num) {
        lt->literal = parse_number_literal();
      } else {
        BigIntLit* b = mk<BigIntLit>(s);
        b->raw = tk.value;
        next();
        lt->literal = done(b);
      }
      return done(lt);
    }
    case Tok::Minus: {
      next();
      // Only a number or a bigint may follow the sign. `-1` becomes a literal type holding a unary
      // minus expression over the literal 1.
      if (!at(Tok::Num) && !at(Tok::BigInt)) {
        unexpected();
        return invalid();
      }
      TsLiteralType* lt = mk<TsLiteralType>(s);
      UnaryExpr* u = mk<UnaryExpr>(s);
      u->op = UnaryOp::Minus;
      if (at(Tok::Num)) {
        u->argument = parse_number_literal();
      } else {
        BigIntLit* b = mk<BigIntLit>(start());
        b->raw = t().value;
        next();
        u->argument = done(b);
      }
      lt->literal = done(u);
      return done(lt);
    }
    case Tok::Template: {
      TsLiteralType* lt = mk<TsLiteralType>(s);
      // A template without substitutions is an ordinary literal type; one with substitutions
      // contains types and needs its own node.
      if (tk.template_tail) {
        lt->literal = parse_template_literal(false);
        return done(lt);
      }
      return parse_template_literal_type();
    }
    // At the start of a type, at_function_type has already ruled out a parameter list. After `|`,
    // `&` or a type operator that check is not made, so a parenthesis there is read as a
    // parenthesized type.
    case Tok::LParen: {
      next();
      TsParenthesizedType* p = mk<TsParenthesizedType>(s);
      p->type = parse_type();
      expect(Tok::RParen);
      return done(p);
    }
    case Tok::LBracket:
      return parse_tuple_type();
    case Tok::LBrace: {
      // Mapped types and type literals both start with `{`, so the lookahead must come first. It
      // consumes nothing, and either parser then takes the brace itself.
      if (at_mapped_type()) return parse_mapped_type(s);
      TsTypeLiteral* tl = mk<TsTypeLiteral>(s);
      parse_type_members_body(&tl->members);
      return done(tl);
    }
    case Tok::Lt:
      return parse_function_type(s, false, false);
    default:
      break;
  }
  // Only the first error is reported: an earlier failure keeps its own message. At end of input
  // the span is empty because there is no token to mark.
  if (!failed_) {
    if (at(Tok::Eof))
      fail("Type expected", Span{start(), start()});
    else
      fail("Type expected, got '" + describe_current() + "'", Span{start(), tok_end()});
  }
  return invalid();
}

Node* Parser::parse_type_args() {
  Pos s = start();
  // In `Foo<<T>(x: T) => void>` the lexer joins the opening `<` with the one of the generic
  // function type. Splitting off the first character leaves a single `<` for expect() and the rest
  // for the first argument.
  if (at(Tok::Shl) || at(Tok::LtEq) || at(Tok::ShlEq)) lx_.split_first_char();
  TsTypeArgs* ta = mk<TsTypeArgs>(s);
  expect(Tok::Lt);
  std::size_t m = mark();
  while (!at(Tok::Gt) && !at(Tok::Eof)) {
    push(parse_type());
    if (!eat(Tok::Comma)) break;
  }
  ta->params = take(m);
  // `<>` is an error here, while a trailing comma after at least one argument is accepted.
  if (ta->params.empty() && !failed_) {
    fail("Type argument list cannot be empty", Span{s, tok_end()});
    return invalid();
  }
  expect_gt();
  return done(ta);
}

// Called just after a closing `>` in an expression to judge whether the brackets held type
// arguments. `a<b>(c)` is a call with a type argument, while `a<b>c` stays two comparisons because
// a plain name cannot follow type arguments on the same line.
bool Parser::can_follow_type_args_in_expression() {
  // These answers hold even across a line break, so they must come before the nl_before test.
  // After `>`, a `+` or `-` is read as the sign of a comparison operand, as in `a < b > -c`.
  switch (ty()) {
    case Tok::LParen:
    case Tok::Template:
      return true;
    case Tok::Lt:
    case Tok::Gt:
    case Tok::Plus:
    case Tok::Minus:
      return false;
    default:
      break;
  }
  if (t().nl_before) return true;
  switch (ty()) {
    case Tok::RParen:
    case Tok::RBracket:
    case Tok::RBrace:
    case Tok::Comma:
    case Tok::Semi:
    case Tok::Colon:
    case Tok::Question:
    case Tok::Dot:
    case Tok::QDot:
    case Tok::Eq:
    case Tok::EqEq:
    case Tok::EqEqEq:
    case Tok::NotEq:
    case Tok::NotEqEq:
    case Tok::AmpAmp:
    case Tok::PipePipe:
    case Tok::QQ:
    case Tok::Amp:
    case Tok::Pipe:
    case Tok::Caret:
    case Tok::Eof:
    case Tok::Star:
    case Tok::Slash:
    case Tok::Percent:
    case Tok::StarStar:
    case Tok::LtEq:
    case Tok::GtEq:
    case Tok::Shl:
    case Tok::Shr:
    case Tok::UShr:
    case Tok::Arrow:
    case Tok::Bang:
      return ty() != Tok::Bang;
    case Tok::Name:
      // Among names, only words that act as operators after an expression qualify. Another name
      // would be an operand, which means the `<` and `>` were comparisons.
      return !t().escaped && (t().kw == Kw::As || t().kw == Kw::Satisfies || t().kw == Kw::In ||
                              t().kw == Kw::InstanceOf);
    default:
      return false;
  }
}

// Returns the arguments, or nullptr with the parser back on `<` so that the caller can read it as
// an operator. On success the speculation simply goes out of scope without a rollback.
Node* Parser::try_parse_type_args_in_expression() {
  if (!at_type_args()) return nullptr;
  const Pos at_lt = start();
  // Remembers positions already rejected. Outer speculation can bring the parser back to the same
  // `<`, and without this set nested candidates would be parsed again on each pass.
  if (not_type_args_.count(at_lt)) return nullptr;
  Speculation sp(*this);
  Node* ta = parse_type_args();
  if (!failed_ && can_follow_type_args_in_expression()) return ta;
  sp.rollback();
  not_type_args_.insert(at_lt);
  return nullptr;
}

Node* Parser::parse_type_params(bool allow_const) {
  Pos s = start();
  TsTypeParamDecl* d = mk<TsTypeParamDecl>(s);
  expect(Tok::Lt);
  std::size_t m = mark();
  while (!at(Tok::Gt) && !at(Tok::Eof)) {
    TsTypeParam* tp = mk<TsTypeParam>(start());
    while (at(Tok::Name) && !t().escaped &&
           ((t().kw == Kw::Const && allow_const) || t().kw == Kw::In || t().kw == Kw::Out)) {
      Token n = peek();
      // A modifier word counts as one only when another name follows. `<in out T>` sets two bits
      // on T, while `<out>` declares a parameter called `out`.
      if (n.type != Tok::Name) break;
      tp->modifiers |= t().kw == Kw::Const ? MOD_CONST : t().kw == Kw::In ? MOD_IN : MOD_OUT;
      next();
    }
    if (!at(Tok::Name)) {
      unexpected();
      return invalid();
    }
    tp->name = make_ident_from_token();
    // The order is fixed: the constraint comes before the default, as in `<T extends A = B>`.
    if (eat_kw(Kw::Extends)) tp->constraint = parse_type();
    if (eat(Tok::Eq)) tp->default_type = parse_type();
    push(done(tp));
    if (!eat(Tok::Comma)) break;
  }
  d->params = take(m);
  if (d->params.empty() && !failed_) {
    fail("Type parameter list cannot be empty", Span{s, tok_end()});
    return invalid();
  }
  expect_gt();
  return done(d);
}

bool Parser::at_index_signature() {
  // At `[`: `[name: T]` or `[name, ...]` (modifiers allowed before the name).
  Lexer::State st = lx_.save();
  lx_.next();
  bool r = false;
  if (lx_.type() == Tok::Ellipsis || lx_.type() == Tok::RBracket) {
    r = lx_.type() == Tok::Ellipsis;
  } else if (lx_.type() == Tok::Name) {
    lx_.next();
    // `[k: string]` is an index signature. `[key]` and `[Symbol.iterator]` have `]` or `.` after
    // the name and are treated as computed property names.
    r = lx_.type() == Tok::Colon || lx_.type() == Tok::Comma;
  }
  lx_.restore(st);
  return r;
}

// The caller has already consumed any `readonly`, so it passes the bits in `modifiers` and the
// position of the first modifier in `s`. The current token must be `[`.
Node* Parser::parse_index_signature(Pos s, std::uint16_t modifiers) {
  TsIndexSignature* is = mk<TsIndexSignature>(s);
  is->modifiers = modifiers;
  next();  // [
  std::size_t m = mark();
  while (!at(Tok::RBracket) && !at(Tok::Eof)) {
    Pos ps = start();
    Param* p = mk<Param>(ps);
    p->pattern = make_ident_from_token();
    expect(Tok::Colon);
    p->type_ann = parse_type();
    push(done(p));
    if (!eat(Tok::Comma)) break;
  }
  is->params = take(m);
  expect(Tok::RBracket);
  if (eat(Tok::Colon)) is->type_ann = parse_type();
  if (!eat(Tok::Semi)) {
    // No separator is needed before `}` or a line break; in the remaining cases semicolon() deals
    // with what follows.
    if (!eat(Tok::Comma) && !at(Tok::RBrace) && !t().nl_before && !failed_) semicolon();
  }
  return done(is);
}

// The members are delivered through `out`; the return value is always nullptr and carries no
// result.
Node* Parser::parse_type_members_body(NodeList* out) {
  expect(Tok::LBrace);
  std::size_t m = mark();
  while (!at(Tok::RBrace) && !at(Tok::Eof)) {
    push(parse_type_member());
    // A failed member may not have consumed anything, so going on could loop forever on the same
    // token.
    if (failed_) break;
  }
  *out = take(m);
  expect(Tok::RBrace);
  return nullptr;
}

Node* Parser::parse_type_member() {
  Pos s = start();
  auto finish_member = [&](Node* n) -> Node* {
    // The node is finished before the separator is consumed, which keeps the `;` or `,` out of its
    // span.
    done(n);
    if (!eat(Tok::Semi) && !eat(Tok::Comma) && !at(Tok::RBrace) && !t().nl_before && !failed_) {
      fail("Expected ';', got '" + describe_current() + "'", Span{start(), tok_end()});
    }
    return n;
  };
  // Shared by call, construct and method signatures, whose nodes have the same three fields. The
  // context change covers the parameters only, as in parse_function_type.
  auto signature = [&](auto* sig) {
    if (at(Tok::Lt)) sig->type_params = parse_type_params(true);
    bool simple;
    Context saved = ctx_;
    ctx_.in_ambient = true;
    ctx_.strict = false;
    parse_params(&sig->params, &simple);
    ctx_ = saved;
    if (eat(Tok::Colon)) sig->return_type = parse_return_type();
  };
  if (at(Tok::LParen) || at(Tok::Lt)) {
    TsCallSignature* cs = mk<TsCallSignature>(s);
    signature(cs);
    return finish_member(cs);
  }
  if (at_kw(Kw::New)) {
    Token n = peek();
    // `new` begins a construct signature only before `(` or `<`. In `new: T` it is an ordinary
    // property name and is parsed as a key below.
    if (n.type == Tok::LParen || n.type == Tok::Lt) {
      next();
      TsConstructSignature* cs = mk<TsConstructSignature>(s);
      signature(cs);
      return finish_member(cs);
    }
  }
  bool readonly = false;
  if (at_kw(Kw::Readonly)) {
    Token n = peek();
    // `readonly` is a modifier only if a key starts on the same line; `readonly: T` and
    // `readonly?: T` declare a property of that name.
    if (!n.nl_before && (n.type == Tok::Name || n.type == Tok::Str || n.type == Tok::Num ||
                         n.type == Tok::LBracket || n.type == Tok::BigInt)) {
      next();
      readonly = true;
    }
  }
  if (at(Tok::LBracket) && at_index_signature()) {
    return parse_index_signature(s, readonly ? MOD_READONLY : 0);
  }
  MethodKind kind = MethodKind::Method;
  if (at_kw(Kw::Get) || at_kw(Kw::Set)) {
    Token n = peek();
    // `get x(): T` is an accessor, but in `get(): T` and `get: T` no key follows, so the word
    // itself is the name.
    if (n.type == Tok::Name || n.type == Tok::Str || n.type == Tok::Num ||
        n.type == Tok::LBracket || n.type == Tok::BigInt) {
      kind = at_kw(Kw::Get) ? MethodKind::Get : MethodKind::Set;
      next();
    }
  }
  bool computed = false;
  Node* key = parse_property_name(&computed, false);
  if (failed_) return invalid();
  bool optional = eat(Tok::Question);
  if (at(Tok::LParen) || at(Tok::Lt)) {
    TsMethodSignature* ms = mk<TsMethodSignature>(s);
    ms->key = key;
    ms->computed = computed;
    ms->optional = optional;
    ms->method_kind = kind;
    signature(ms);
    return finish_member(ms);
  }
  // An accessor must have a parameter list, so `get x: T` is an error rather than a property.
  if (kind != MethodKind::Method) {
    if (!failed_) fail("Expected '(', got '" + describe_current() + "'", Span{start(), tok_end()});
    return invalid();
  }
  TsPropertySignature* ps = mk<TsPropertySignature>(s);
  ps->key = key;
  ps->computed = computed;
  ps->optional = optional;
  ps->readonly = readonly;
  if (eat(Tok::Colon)) ps->type_ann = parse_type();
  return finish_member(ps);
}

// The current token is `as` or `satisfies` and `expr` is already parsed. The choice is stored
// before next() moves on. `const` is special only after `as`; after `satisfies` it goes to
// parse_type.
Node* Parser::parse_ts_as(Node* expr, Pos s) {
  bool satisfies = t().kw == Kw::Satisfies;
  next();
  if (!satisfies && at_kw(Kw::Const)) {
    next();
    TsConstAssertion* c = mk<TsConstAssertion>(s);
    c->expr = expr;
    return done(c);
  }
  Node* type = parse_type();
  if (satisfies) {
    TsSatisfiesExpr* n = mk<TsSatisfiesExpr>(s);
    n->expr = expr;
    n->type = type;
    return done(n);
  }
  TsAsExpr* n = mk<TsAsExpr>(s);
  n->expr = expr;
  n->type = type;
  return done(n);
}

Node* Parser::parse_heritage_entry() {
  Pos s = start();
  TsExprWithTypeArgs* e = mk<TsExprWithTypeArgs>(s);
  e->expr = parse_entity_name(false);
  if (at(Tok::Lt)) e->type_args = parse_type_args();
  return done(e);
}

// ---------------------------------------------------------------------------------------------
// Declarations

Node* Parser::try_parse_ts_declaration(Pos s) {
  // Returns nullptr with nothing consumed when the word is just an identifier, so the caller can
  // parse `type = 1` as an expression. A declaration that starts but fails gives a non-null
  // result, so the two cases must be kept apart.
  if (!at(Tok::Name) || t().escaped) return nullptr;
  Kw kw = t().kw;
  switch (kw) {
    case Kw::Interface:
    case Kw::Type:
    case Kw::Namespace:
    case Kw::Abstract:
    case Kw::Declare:
    case Kw::Module:
    case Kw::Enum:
    case Kw::Global:
      break;
    default:
      return nullptr;
  }
  Token n = peek();
  switch (kw) {
    case Kw::Enum:
      // `enum` is a reserved word in JavaScript and cannot be an identifier, so no lookahead test
      // is needed. The contextual words below need the next token on the same line: `type`
      // followed by a line break and `Foo` is not an alias.
      next();
      return parse_enum(s, false, ctx_.in_ambient);
    case Kw::Interface:
      if (n.type != Tok::Name || n.nl_before) return nullptr;
      next();
      return parse_interface(s, ctx_.in_ambient);
    case Kw::Type:
      if (n.type != Tok::Name || n.nl_before) return nullptr;
      next();
      return parse_type_alias(s, ctx_.in_ambient);
    case Kw::Namespace:
      if (n.type != Tok::Name || n.nl_before) return nullptr;
      next();
      return parse_module_decl(s, ctx_.in_ambient, TsModuleKind::Namespace);
    case Kw::Module:
      if ((n.type != Tok::Name && n.type != Tok::Str) || n.nl_before) return nullptr;
      next();
      return parse_module_decl(s, ctx_.in_ambient, TsModuleKind::Module);
    case Kw::Global:
      if (n.type != Tok::LBrace || !ctx_.in_ambient) return nullptr;
      // The `global` token is not consumed here, because parse_module_decl_inner turns it into the
      // declaration's id.
      return parse_module_decl(s, true, TsModuleKind::Global);
    case Kw::Abstract:
      if (n.type != Tok::Name || n.kw != Kw::Class || n.nl_before) return nullptr;
      next();
      return parse_class(s, true, ctx_.in_ambient, true, false);
    case Kw::Declare: {
      // `declare` counts only when one of the listed declaration words follows on the same line.
      // `s` still points at `declare`, so the final span includes it.
      if (n.nl_before || n.type != Tok::Name) return nullptr;
      switch (n.kw) {
        case Kw::Var:
        case Kw::Let:
        case Kw::Const:
        case Kw::Function:
        case Kw::Class:
        case Kw::Enum:
        case Kw::Namespace:
        case Kw::Module:
        case Kw::Global:
        case Kw::Interface:
        case Kw::Type:
        case Kw::Abstract:
        case Kw::Async:
        case Kw::Using:
          break;
        default:
          return nullptr;
      }
      next();
      return parse_ts_declaration(s, true, false);
    }
    default:
      return nullptr;
  }
}

Node* Parser::parse_ts_declaration(Pos s, bool declare, bool is_export) {
  (void)is_export;
  // Ambience travels through the context: declarations reached by way of try_parse_ts_declaration
  // take their declare flag from in_ambient. The saved context is restored once, after the
  // branches have joined.
  Context saved = ctx_;
  ctx_.in_ambient = true;
  Node* r = nullptr;
  if (at_kw(Kw::Var) || at_kw(Kw::Let) || at_kw(Kw::Const)) {
    // `const enum` must be caught before the variable branch, which would take `enum` for a
    // binding name. The two next() calls consume `const` and `enum`.
    if (at_kw(Kw::Const) && peek().kw == Kw::Enum) {
      next();
      next();
      r = parse_enum(s, true, true);
    } else {
      VarKind k = at_kw(Kw::Var) ? VarKind::Var : at_kw(Kw::Let) ? VarKind::Let : VarKind::Const;
      next();
      r = parse_var_decl(k, false, s);
      // The result may be an invalid node, so its kind is checked before the cast. done() then
      // runs after semicolon() to extend the span over the terminator.
      if (r->kind == NodeKind::VarDecl) r->as<VarDecl>()->declare = true;
      semicolon();
      done(r);
    }
  } else if (at_kw(Kw::Function)) {
    r = parse_function_decl(s, false, true, false);
  } else if (at_kw(Kw::Async) && peek().kw == Kw::Function) {
    next();
    r = parse_function_decl(s, true, true, false);
  } else if (at_kw(Kw::Class)) {
    r = parse_class(s, true, true, false, false);
  } else if (at_kw(Kw::Abstract)) {
    next();
    if (!at_kw(Kw::Class)) {
      unexpected();
    } else {
      r = parse_class(s, true, true, true, false);
    }
  } else if (at_kw(Kw::Global)) {
    r = parse_module_decl(s, true, TsModuleKind::Global);
  } else {
    // The remaining forms, such as interface, type and namespace, are dispatched by the general
    // method. Its nullptr means that no declaration follows, which after `declare` is an error.
    r = try_parse_ts_declaration(s);
    if (!r && !failed_) unexpected();
  }
  ctx_ = saved;
  (void)declare;
  return r ? r : invalid();
}

Node* Parser::parse_interface(Pos s, bool declare) {
  TsInterfaceDecl* d = mk<TsInterfaceDecl>(s);
  d->declare = declare;
  d->id = parse_binding_ident();
  if (at(Tok::Lt)) d->type_params = parse_type_params(true);
  if (eat_kw(Kw::Extends)) {
    std::size_t m = mark();
    do {
      push(parse_heritage_entry());
    } while (eat(Tok::Comma));
    d->extends = take(m);
  }
  // The body is a node of its own that starts at `{`, after the name, type parameters and extends
  // list.
  TsInterfaceBody* b = mk<TsInterfaceBody>(start());
  parse_type_members_body(&b->members);
  d->body = done(b);
  return done(d);
}

Node* Parser::parse_type_alias(Pos s, bool declare) {
  TsTypeAliasDecl* d = mk<TsTypeAliasDecl>(s);
  d->declare = declare;
  d->id = parse_binding_ident();
  if (at(Tok::Lt)) d->type_params = parse_type_params(true);
  expect(Tok::Eq);
  d->type = parse_type();
  semicolon();
  return done(d);
}

Node* Parser::parse_enum(Pos s, bool is_const, bool declare) {
  TsEnumDecl* d = mk<TsEnumDecl>(s);
  d->is_const = is_const;
  // Members of an ambient block count as declared even without their own `declare`.
  d->declare = declare || ctx_.in_ambient;
  d->id = parse_binding_ident();
  expect(Tok::LBrace);
  std::size_t m = mark();
  while (!at(Tok::RBrace) && !at(Tok::Eof)) {
    TsEnumMember* em = mk<TsEnumMember>(start());
    if (at(Tok::Str)) {
      em->id = parse_string_literal();
    } else if (at(Tok::Name)) {
      em->id = make_ident_from_token();
    } else {
      if (!failed_)
        fail("Enum member expected, got '" + describe_current() + "'", Span{start(), tok_end()});
      // Leaves before the push, so the unfinished member is dropped and the earlier ones are kept.
      break;
    }
    if (eat(Tok::Eq)) em->init = parse_assign();
    push(done(em));
    if (!eat(Tok::Comma)) break;
  }
  d->members = take(m);
  expect(Tok::RBrace);
  return done(d);
}

Node* Parser::parse_module_block() {
  Pos s = start();
  TsModuleBlock* b = mk<TsModuleBlock>(s);
  expect(Tok::LBrace);
  Context saved = ctx_;
  bool saved_module = module_;
  // Namespace bodies may hold import and export declarations whatever the file's goal.
  module_ = true;
  // Labels outside the block fall below the new base, and the cleared flags stop the body from
  // inheriting an enclosing function, loop or switch.
  ctx_.label_base = static_cast<std::uint32_t>(labels_.size());
  ctx_.in_function = false;
  ctx_.in_iteration = false;
  ctx_.in_switch = false;
  // Saved so that an `export` inside a namespace does not make the whole file count as a module.
  bool saved_saw = saw_module_syntax_;
  std::size_t m = mark();
  while (!at(Tok::RBrace) && !at(Tok::Eof)) {
    // Set again for each item rather than once before the loop, since parsing an item may change
    // it.
    module_item_ = true;
    Node* st = parse_statement_list_item();
    if (st) push(st);
  }
  saw_module_syntax_ = saved_saw;
  b->body = take(m);
  module_ = saved_module;
  ctx_ = saved;
  expect(Tok::RBrace);
  return done(b);
}

Node* Parser::parse_module_decl(Pos s, bool declare, TsModuleKind kind) {
  // `namespace A.B.C {}` nests one declaration per segment.
  return with_stack_room([&]() -> Node* { return parse_module_decl_inner(s, declare, kind); });
}

Node* Parser::parse_module_decl_inner(Pos s, bool declare, TsModuleKind kind) {
  TsModuleDecl* d = mk<TsModuleDecl>(s);
  d->declare = declare || ctx_.in_ambient;
  d->module_kind = kind;
  if (kind == TsModuleKind::Global) {
    d->id = make_ident_from_token();
  } else if (kind == TsModuleKind::Module && at(Tok::Str)) {
    d->id = parse_string_literal();
    if (!at(Tok::LBrace)) {
      semicolon();
      return done(d);
    }
  } else {
    d->id = parse_binding_ident();
    if (at(Tok::Dot)) {
      next();
      Pos inner = start();
      // For `namespace A.B {}` the outer node is A and its body is a declaration of B that starts
      // at B's own position. The innermost segment parses the block, so this level returns without
      // touching the context.
      d->body = parse_module_decl(inner, declare, TsModuleKind::Namespace);
      return done(d);
    }
  }
  Context saved = ctx_;
  // Makes the contents ambient too, so that declarations inside `declare namespace` are flagged
  // without repeating the word.
  if (d->declare) ctx_.in_ambient = true;
  d->body = parse_module_block();
  ctx_ = saved;
  return done(d);
}

Node* Parser::parse_import_equals(Pos s, Ident* id, bool is_export, bool type_only) {
  next();  // =
  TsImportEquals* n = mk<TsImportEquals>(s);
  n->id = id;
  n->is_export = is_export;
  n->type_only = type_only;
  // `import x = require("m")` refers to a module, and anything else is an alias such as `import x
  // = A.B`. Without a `(` behind it, `require` is just the first segment of a name.
  if (at_kw(Kw::Require) && peek().type == Tok::LParen) {
    Pos rs = start();
    next();
    next();
    TsExternalModuleRef* ref = mk<TsExternalModuleRef>(rs);
    if (!at(Tok::Str)) {
      if (!failed_) fail("String literal expected", Span{start(), tok_end()});
      return invalid();
    }
    ref->expr = parse_string_literal();
    expect(Tok::RParen);
    n->module_ref = done(ref);
  } else {
    n->module_ref = parse_entity_name(false);
  }
  semicolon();
  return done(n);
}

}  // namespace varlo::js::detail
