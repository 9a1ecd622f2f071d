// Functions, arrow functions, parameters and classes.
#include "parser_impl.h"
#include "varlo/js/stack_guard.h"

namespace varlo::js::detail {

// Walks a binding pattern depth first and appends the identifiers it binds to out in source order.
// out is never cleared, so callers can gather several parameters into one list. A null node adds
// nothing. Default values are skipped because the AssignPattern case follows only its left side:
// for [a, {b: c = d}] the result is a, c.
void Parser::collect_bound_names(Node* p, std::vector<Ident*>& out) {
  if (p == nullptr) return;
  // Patterns nest as deeply as the text does.
  with_stack_room([&] {
    switch (p->kind) {
      case NodeKind::Ident:
        out.push_back(p->as<Ident>());
        break;
      case NodeKind::ArrayPattern:
        for (Node* e : p->as<ArrayPattern>()->elements) collect_bound_names(e, out);
        break;
      case NodeKind::ObjectPattern:
        for (Node* e : p->as<ObjectPattern>()->properties) {
          // The value is what gets bound, not the key: {a: b} adds b. Entries that are not a
          // Property, such as a rest element, are patterns themselves and are walked directly.
          if (e->kind == NodeKind::Property)
            collect_bound_names(e->as<Property>()->value, out);
          else
            collect_bound_names(e, out);
        }
        break;
      case NodeKind::AssignPattern:
        collect_bound_names(p->as<AssignPattern>()->left, out);
        break;
      case NodeKind::RestElement:
        collect_bound_names(p->as<RestElement>()->argument, out);
        break;
      case NodeKind::Param:
        collect_bound_names(p->as<Param>()->pattern, out);
        break;
        // These kinds bind no names when met inside a pattern. They are spelled out and there is
        // no default label, so a compiler that checks enum switches can point here when a kind is
        // added.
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
            ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
            YieldExpr, AwaitExpr, MetaProperty, ImportExpr, ClassBody, Decorator, MethodDef,
            PropertyDef, StaticBlock, JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment,
            JSXAttribute, JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText,
            JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr,
            TsConstAssertion, TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl,
            TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock,
            TsImportEquals, TsExternalModuleRef, TsExportAssignment, TsNamespaceExport,
            TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl,
            TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType,
            TsUnionType, TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType,
            TsFunctionType, TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType,
            TsMappedType, TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType,
            TsTypePredicate, TsPropertySignature, TsMethodSignature, TsCallSignature,
            TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
        break;
    }
  });
}

// scopes_ works as a pool and scope_depth_ counts the live entries at its front. A popped Scope
// stays in the vector and is cleared on reuse, so the vector grows only when nesting is deeper
// than before. Use scope_depth_, not scopes_.size(), to find the innermost scope.
void Parser::push_scope(bool function_top) {
  if (!track_scopes_) return;
  if (scope_depth_ == scopes_.size()) scopes_.emplace_back();
  scopes_[scope_depth_++].clear(function_top);
}

// Lowers the depth and leaves the entry's contents in place; push_scope clears them on reuse. The
// test for zero keeps the unsigned count from wrapping.
void Parser::pop_scope() {
  if (!track_scopes_ || scope_depth_ == 0) return;
  --scope_depth_;
}

// Adds a name to the live scopes, or fails if it clashes with one already there. The kind is a
// bit, and a scope keeps the union of the bits seen for a name. It does nothing once the parser
// has failed, so the first error stands.
void Parser::declare_name(Ident* id, std::uint8_t kind) {
  if (!track_scopes_ || scope_depth_ == 0 || failed_) return;
  auto redeclared = [&] {
    fail(message_with("Identifier '", id->name.view(), "' has already been declared"), id->span);
  };
  // Logs the prior state before changing the scope: the old bits for a known name, or 0 with the
  // flag set for a name that is added now. Any new way of changing a scope must log in the same
  // manner, or the change cannot be undone from scope_undo_.
  auto record = [&](std::uint32_t si, std::uint8_t k) {
    Scope& sc = scopes_[si];
    if (std::uint8_t* old = sc.find(id->name)) {
      scope_undo_.push_back(ScopeUndo{si, id->name, *old, false});
      *old |= k;
    } else {
      scope_undo_.push_back(ScopeUndo{si, id->name, 0, true});
      sc.add(id->name, k);
    }
  };
  std::uint32_t cur = static_cast<std::uint32_t>(scope_depth_ - 1);
  if (kind == DECL_VAR) {
    // A var is declared in every scope up to the function's: a lexical binding of the same
    // name in any of them is a conflict.
    for (std::uint32_t si = cur + 1; si-- > 0;) {
      // The index is unsigned, so the loop tests before it decrements: with cur = 2 it visits 2,
      // 1, 0 and then stops. It ends sooner at the first scope whose function_top is set, so a var
      // does not leak out of its function.
      Scope& sc = scopes_[si];
      if (std::uint8_t* old = sc.find(id->name)) {
        // A var may repeat an earlier var or a parameter, since neither bit is in this mask. In {
        // let x; { var x; } } the inner block records x first, then the outer block finds the
        // lexical bit and the declaration fails.
        if (*old & (DECL_LEXICAL | DECL_BLOCK_FUNCTION | DECL_CATCH_PATTERN)) {
          redeclared();
          return;
        }
      }
      // Recording the var in the blocks it passes through lets a later lexical declaration there
      // see it: in { { var x; } let x; } the let finds x in the outer block and fails.
      record(si, DECL_VAR);
      if (sc.function_top) break;
    }
    return;
  }
  Scope& sc = scopes_[cur];
  if (std::uint8_t* old = sc.find(id->name)) {
    // For kinds other than var, a name already in the current scope is a clash, with two
    // exceptions: a block function over a block function, and a parameter over a parameter.
    // Repeated parameters are left to check_params, which knows whether the context permits them.
    // Outer scopes are not looked at, so shadowing is allowed.
    bool both_block_functions = kind == DECL_BLOCK_FUNCTION && *old == DECL_BLOCK_FUNCTION;
    if (!both_block_functions && !(kind == DECL_PARAM && *old == DECL_PARAM)) {
      redeclared();
      return;
    }
  }
  record(cur, kind);
}

// Declares the names bound by a pattern under one kind. The two early cases handle a plain
// identifier, bare or wrapped in a Param, without building a vector; they must give the same
// result as the general path below them.
void Parser::declare_pattern(Node* pattern, std::uint8_t kind) {
  if (!track_scopes_) return;
  if (pattern->kind == NodeKind::Ident) {
    declare_name(pattern->as<Ident>(), kind);
    return;
  }
  if (pattern->kind == NodeKind::Param && pattern->as<Param>()->pattern->kind == NodeKind::Ident) {
    declare_name(pattern->as<Param>()->pattern->as<Ident>(), kind);
    return;
  }
  std::vector<Ident*> names;
  collect_bound_names(pattern, names);
  for (Ident* id : names) declare_name(id, kind);
}

// Picks the kind for a function's name from where it stands. Directly in a function or script it
// behaves like a var, so repeats pass. At the top of a module (depth 1) it does not, and takes the
// rules used for blocks.
void Parser::declare_function_name(Ident* id, bool is_async, bool is_generator) {
  if (!track_scopes_ || scope_depth_ == 0) return;
  const Scope& sc = scopes_[scope_depth_ - 1];
  if (sc.function_top && !(module_ && scope_depth_ == 1)) {
    declare_name(id, DECL_VAR);
  } else if (!ctx_.strict && !is_async && !is_generator) {
    // Only plain functions in sloppy code get the kind that may be repeated: { function f(){}
    // function f(){} } passes there. In strict code, or with async or a generator, the second f is
    // a lexical clash.
    declare_name(id, DECL_BLOCK_FUNCTION);
  } else {
    declare_name(id, DECL_LEXICAL);
  }
}

// Checks the names bound by a parameter list: first words that strict code forbids, then
// duplicates. It can run twice for one function, once with the strictness in force at the head and
// again when the body's directive turns strict mode on.
void Parser::check_params(const NodeList& params, bool simple, bool strict, bool arrow_or_method) {
  if (failed_) return;
  std::vector<Ident*> names;
  for (Node* p : params) collect_bound_names(p, names);
  for (Ident* id : names) {
    if (strict && (id->name.is("eval") || id->name.is("arguments"))) {
      fail(message_with("Binding '", id->name.view(), "' in strict mode"), id->span);
      return;
    }
    if (strict) {
      Kw kw = keyword_of(id->name.view());
      if (is_strict_reserved_word(kw)) {
        fail(message_with("'", id->name.view(), "' is a reserved word in strict mode"), id->span);
        return;
      }
    }
  }
  // Repeated names pass only in a sloppy function whose parameters are plain identifiers and which
  // is neither an arrow nor a method. The scan compares pairs, so its cost is quadratic in the
  // number of names, and it reports the later one: for (a, b, a) it stops at i = 2, j = 0. The
  // name this is exempt.
  if (strict || !simple || arrow_or_method) {
    for (std::size_t i = 0; i < names.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (names[i]->name == names[j]->name && !names[i]->name.is("this")) {
          fail("Duplicate parameter name not allowed in this context", names[i]->span);
          return;
        }
  }
}

// Parses one parameter into a Param node. Type, optional mark, modifiers and decorators are stored
// on the Param, while a default value or a rest marker becomes part of its pattern. That is why
// later code tells a simple parameter by checking that the pattern is an Ident.
Node* Parser::parse_param() {
  Pos s = start();
  Param* p = mk<Param>(s);
  if (at(Tok::At)) {
    // Parameter decorators are TypeScript's (experimentalDecorators) only.
    if (!opt_.typescript) {
      fail_here("Decorators are not valid here");
      return invalid();
    }
    p->decorators = parse_decorators();
    if (failed_) return invalid();
  }
  if (opt_.typescript) {
    while (at(Tok::Name) && !t().escaped &&
           (t().kw == Kw::Public || t().kw == Kw::Private || t().kw == Kw::Protected ||
            t().kw == Kw::Readonly || t().kw == Kw::Override)) {
      Token n = peek();
      // A word such as readonly is a modifier only if a name, { or [ follows on the same line. In
      // (readonly, x) the next token is a comma, so the loop stops and readonly is parsed as the
      // parameter's name.
      if (!(n.type == Tok::Name || n.type == Tok::LBrace || n.type == Tok::LBracket) || n.nl_before)
        break;
      switch (t().kw) {
        case Kw::Public:
          p->modifiers |= MOD_PUBLIC;
          break;
        case Kw::Private:
          p->modifiers |= MOD_PRIVATE;
          break;
        case Kw::Protected:
          p->modifiers |= MOD_PROTECTED;
          break;
        case Kw::Readonly:
          p->modifiers |= MOD_READONLY;
          break;
        default:
          // The loop condition admits five words and four have their own case, so this one is
          // override. A word added to the condition needs a case here too, or it would be stored
          // as override.
          p->modifiers |= MOD_OVERRIDE;
          break;
      }
      next();
    }
    if (at_kw(Kw::This)) {
      // The TypeScript this parameter is stored as an Ident with the name this. Code further on
      // recognises it by that name: check_params skips it when looking for duplicates, and
      // parse_function_rest does not count it as an accessor parameter.
      Ident* id = mk<Ident>(start());
      id->name = intern("this");
      next();
      p->pattern = done(id);
      if (eat(Tok::Colon)) p->type_ann = parse_type();
      return done(p);
    }
  }
  if (at(Tok::Ellipsis)) {
    Pos rs = start();
    next();
    RestElement* r = mk<RestElement>(rs);
    r->argument = parse_binding_pattern();
    if (opt_.typescript && at(Tok::Question)) {
      next();
      // The optional mark and the type belong to the Param, so the RestElement holds just the
      // binding pattern.
      p->optional = true;
    }
    if (opt_.typescript && eat(Tok::Colon)) p->type_ann = parse_type();
    if (at(Tok::Eq)) {
      fail_here("A rest parameter cannot have an initializer");
      return invalid();
    }
    p->pattern = done(r);
    return done(p);
  }
  Node* pat = parse_binding_pattern();
  if (opt_.typescript && at(Tok::Question)) {
    next();
    p->optional = true;
  }
  if (opt_.typescript && eat(Tok::Colon)) p->type_ann = parse_type();
  if (at(Tok::Eq)) {
    next();
    // The node starts where the pattern starts, not at the = sign, so its span covers the whole of
    // a = 1.
    AssignPattern* a = mk<AssignPattern>(pat->span.start);
    a->left = pat;
    a->right = parse_assign();
    pat = done(a);
  }
  p->pattern = pat;
  return done(p);
}

// Parses the list from ( to ) and reports through simple whether it consists of plain identifiers.
// Flags changed for the list are restored on failure too, because errors leave the loop by break
// rather than by return.
void Parser::parse_params(NodeList* out, bool* simple) {
  expect(Tok::LParen);
  bool saved_params = ctx_.in_params;
  ctx_.in_params = true;
  bool saved_no_in = no_in_;
  // Inside the parentheses the operator in is unambiguous again, even when the function stands in
  // a for header where no_in_ was set, so default values are parsed without that limit.
  no_in_ = false;
  std::size_t m = mark();
  *simple = true;
  while (!at(Tok::RParen) && !at(Tok::Eof)) {
    Node* p = parse_param();
    push(p);
    if (failed_) break;
    Param* pp = p->as<Param>();
    if (pp->pattern->kind != NodeKind::Ident) *simple = false;
    if (pp->pattern->kind == NodeKind::RestElement) {
      // Nothing may follow a rest parameter, not even a trailing comma: (...a,) fails here.
      if (at(Tok::Comma)) {
        fail_here("A rest parameter must be last in a parameter list");
        break;
      }
      break;
    }
    // A trailing comma after an ordinary parameter is accepted: for (a,) the comma is eaten, then
    // the loop condition sees ) and ends.
    if (!eat(Tok::Comma)) break;
  }
  *out = take(m);
  no_in_ = saved_no_in;
  ctx_.in_params = saved_params;
  expect(Tok::RParen);
}

// Parses a braced body with its own scope and then applies the rules that depend on its
// directives. A "use strict" in the body leaves ctx_.strict set when this returns, so callers must
// save ctx_ beforehand and restore it afterwards, as parse_function_rest and parse_arrow_body do.
void Parser::parse_function_body_into(Node** body, bool is_async, bool is_generator,
                                      bool simple_params, const NodeList& params, bool is_arrow,
                                      bool is_method) {
  (void)is_async;
  (void)is_generator;
  Pos s = start();
  BlockStmt* b = mk<BlockStmt>(s);
  bool was_strict = ctx_.strict;
  expect(Tok::LBrace);
  push_scope(true);
  // Parameters share the scope of the body's top level. So function f(a) { let a; } fails, because
  // the let finds a in that scope, while var a passes. They must be declared before the body is
  // parsed for this to work.
  for (Node* p : params) declare_pattern(p, DECL_PARAM);
  std::size_t m = mark();
  Span use_strict = parse_directives_and_body(m, false, true);
  b->body = take(m);
  pop_scope();
  // The rule holds in code that is strict already (class bodies, modules) too.
  if (!failed_ && use_strict.start != 0 && !simple_params) {
    fail("Illegal 'use strict' directive in function with non-simple parameter list", use_strict);
  }
  // The parameters were read before the directive was known, so they were checked as sloppy code.
  // If the body switched strict mode on, they are checked again: function f(a, a) { "use strict";
  // } fails at this point.
  if (!failed_ && !was_strict && ctx_.strict)
    check_params(params, simple_params, true, is_arrow || is_method);
  expect(Tok::RBrace);
  *body = done(b);
}

// Common tail of function declarations, expressions and methods, from the type parameters or ( to
// the end of the body. The caller has already read the name and the star. It swaps in a fresh
// context for the function and puts the old one back at its single exit, which also undoes strict
// mode set by the body.
void Parser::parse_function_rest(Function* fn, bool is_async, bool is_generator, bool is_method,
                                 bool is_constructor, bool allow_no_body, MethodKind accessor) {
  Context saved = ctx_;
  ctx_.in_function = true;
  ctx_.in_async = is_async;
  ctx_.in_generator = is_generator;
  ctx_.in_class_field = false;
  ctx_.in_static_block = false;
  ctx_.allow_new_target = true;
  ctx_.in_iteration = false;
  ctx_.in_switch = false;
  ctx_.top_level_await = false;
  // Labels already on the stack lie below this base, which marks them as belonging to the
  // enclosing code rather than to this function.
  ctx_.label_base = static_cast<std::uint32_t>(labels_.size());
  if (!is_method) {
    ctx_.allow_super_prop = false;
    ctx_.allow_super_call = false;
  } else {
    ctx_.allow_super_prop = true;
    // The outer flag is set by parse_class when the class has an extends clause. A super() call
    // therefore needs both: the function is the constructor, and its class has a superclass. Other
    // methods get super.x but not super().
    ctx_.allow_super_call = is_constructor && saved.allow_super_call;
  }
  fn->is_async = is_async;
  fn->is_generator = is_generator;
  if (opt_.typescript && at(Tok::Lt)) fn->type_params = parse_type_params(true);
  bool simple = true;
  parse_params(&fn->params, &simple);
  if (opt_.typescript && at(Tok::Colon)) {
    next();
    fn->return_type = parse_return_type();
  }
  if (!failed_) {
    std::uint32_t count = 0;
    bool rest = false;
    for (Node* p : fn->params) {
      Node* pat = p->as<Param>()->pattern;
      // The TypeScript this parameter is not a real argument, so get x(this: T) still counts zero
      // parameters and is accepted.
      if (pat->kind == NodeKind::Ident && pat->as<Ident>()->name.is("this") && opt_.typescript)
        continue;
      ++count;
      // Tracked apart from the count because set x(...v) has a count of one and must still be
      // rejected.
      if (pat->kind == NodeKind::RestElement) rest = true;
    }
    if (accessor == MethodKind::Get && count != 0) {
      fail("A 'get' accessor cannot have parameters", fn->span);
    } else if (accessor == MethodKind::Set && (count != 1 || rest)) {
      fail("A 'set' accessor must have exactly one parameter", fn->span);
    }
  }
  // Done before the body so that errors known from the head are reported first. It uses the
  // strictness in force here; parse_function_body_into repeats the check if the body turns strict.
  check_params(fn->params, simple, ctx_.strict, is_method);
  if (at(Tok::LBrace)) {
    parse_function_body_into(&fn->body, is_async, is_generator, simple, fn->params, false,
                             is_method);
  } else if (allow_no_body && opt_.typescript) {
    // An overload or ambient signature ends without a body. fn->body is then left unset, which is
    // why callers test it before looking inside.
    semicolon();
  } else if (!failed_) {
    fail("Expected '{', got '" + describe_current() + "'", Span{start(), tok_end()});
  }
  ctx_ = saved;
}

// Parses a declaration from the function keyword on. Its name goes into the enclosing scope before
// the body is parsed, under the rules of declare_function_name. In TypeScript the body may be
// missing.
Node* Parser::parse_function_decl(Pos s, bool is_async, bool declare, bool allow_anonymous) {
  next();  // function
  bool gen = eat(Tok::Star);
  FunctionDecl* fn = mk<FunctionDecl>(s);
  fn->declare = declare || ctx_.in_ambient;
  if (at(Tok::Name)) {
    // The name of a declaration follows the enclosing context's rules for yield and await.
    const Token& tk = t();
    // The check reads the current token, so it has to come before make_ident_from_token, which
    // moves past it.
    check_binding_name(tk.value, tk.kw, tk.escaped, Span{start(), tok_end()});
    fn->id = make_ident_from_token();
    declare_function_name(fn->id->as<Ident>(), is_async, gen);
  } else if (!allow_anonymous) {
    if (!failed_)
      fail("Expected a function name, got '" + describe_current() + "'", Span{start(), tok_end()});
    return invalid();
  }
  bool strict_before = ctx_.strict;
  parse_function_rest(fn, is_async, gen, false, false, opt_.typescript, MethodKind::Method);
  // The name was read before the body, so a directive there applies to it after the fact: function
  // eval() { "use strict"; } passes the head and fails here. Code that was strict from the start
  // does not need this second look.
  if (!failed_ && !strict_before && fn->body && fn->id) {
    // A "use strict" body makes the name subject to strict rules too.
    BlockStmt* b = fn->body->as<BlockStmt>();
    bool body_strict = false;
    for (Node* st : b->body) {
      if (st->kind != NodeKind::ExprStmt || !st->as<ExprStmt>()->is_directive) break;
      // The raw source text is compared, quotes included, since a directive written with an escape
      // such as 'use\x20strict' has the same value but does not switch strict mode on.
      std::string_view raw = st->as<ExprStmt>()->expr->as<StrLit>()->raw;
      if (raw == "\"use strict\"" || raw == "'use strict'") body_strict = true;
    }
    Ident* id = fn->id->as<Ident>();
    if (body_strict && (id->name.is("eval") || id->name.is("arguments") ||
                        is_strict_reserved_word(keyword_of(id->name.view())))) {
      fail(message_with("'", id->name.view(), "' is not allowed as a function name in strict mode"),
           id->span);
    }
  }
  return done(fn);
}

// Parses a function expression, whose name is optional. Unlike a declaration, it does not declare
// that name in the enclosing scope, so (function f(){}) cannot clash with another f there. A body
// is required, in TypeScript too.
Node* Parser::parse_function_expr(Pos s, bool is_async) {
  next();  // function
  bool gen = eat(Tok::Star);
  FunctionExpr* fn = mk<FunctionExpr>(s);
  if (at(Tok::Name)) {
    // The name of a function expression follows the function's own generator and async rules.
    Context saved = ctx_;
    ctx_.in_generator = gen;
    ctx_.in_async = is_async;
    ctx_.top_level_await = false;
    bool saved_module = module_;
    const Token& tk = t();
    // The name belongs to the function's own scope, outside any enclosing static block.
    ctx_.in_static_block = false;
    // In a script, a function expression that is not async may be called await, whatever surrounds
    // it, so this one name skips the check.
    if (!(tk.kw == Kw::Await && !is_async && !module_)) {
      check_binding_name(tk.value, tk.kw, tk.escaped, Span{start(), tok_end()});
    }
    module_ = saved_module;
    ctx_ = saved;
    fn->id = make_ident_from_token();
  }
  bool strict_before = ctx_.strict;
  parse_function_rest(fn, is_async, gen, false, false, false, MethodKind::Method);
  if (!failed_ && !strict_before && fn->body && fn->id) {
    BlockStmt* b = fn->body->as<BlockStmt>();
    for (Node* st : b->body) {
      if (st->kind != NodeKind::ExprStmt || !st->as<ExprStmt>()->is_directive) break;
      std::string_view raw = st->as<ExprStmt>()->expr->as<StrLit>()->raw;
      Ident* id = fn->id->as<Ident>();
      if ((raw == "\"use strict\"" || raw == "'use strict'") &&
          (id->name.is("eval") || id->name.is("arguments") ||
           is_strict_reserved_word(keyword_of(id->name.view())))) {
        fail(message_with("'", id->name.view(),
                          "' is not allowed as a function name in strict mode"),
             id->span);
      }
    }
  }
  return done(fn);
}

// ---------------------------------------------------------------------------------------------
// Arrow functions

Tri Parser::is_paren_arrow_ahead() {
  // At `(`: decide from the next few tokens whether an arrow head may start here.
  Lexer::State st = lx_.save();
  // Steps the lexer itself and builds no nodes. True and False settle the question, while Unknown
  // means that these few tokens fit both an arrow head and a parenthesised expression. The saved
  // lexer state must be restored before returning.
  auto step = [&] { lx_.next(); };
  step();
  Tri r = Tri::False;
  const Token& a = lx_.token();
  if (a.type == Tok::RParen) {
    step();
    r = (lx_.type() == Tok::Arrow || lx_.type() == Tok::Colon) ? Tri::True : Tri::False;
  } else if (a.type == Tok::Ellipsis) {
    // A parenthesised expression cannot begin with a spread, so (... can start only a parameter
    // list.
    r = Tri::True;
  } else if (a.type == Tok::LBracket || a.type == Tok::LBrace) {
    // An opening [ or { may be a literal or a pattern: ([a]) and ([a]) => a look the same up to
    // here.
    r = Tri::Unknown;
  } else if (a.type == Tok::Name) {
    if (opt_.typescript && a.kw == Kw::This) {
      r = Tri::Unknown;
    } else {
      // Computed before step(), because a refers to the lexer's current token and may no longer
      // describe the first word after the lexer moves on.
      bool modifier = opt_.typescript && (a.kw == Kw::Public || a.kw == Kw::Private ||
                                          a.kw == Kw::Protected || a.kw == Kw::Readonly);
      step();
      const Token& b = lx_.token();
      if (b.type == Tok::Comma || b.type == Tok::Eq) {
        r = Tri::Unknown;
      } else if (b.type == Tok::Colon || b.type == Tok::Question) {
        // With types, (a: T) => a and (a ? b : c) both remain possible. Without them neither token
        // can follow the first name of a parameter list.
        r = opt_.typescript ? Tri::Unknown : Tri::False;
      } else if (b.type == Tok::RParen) {
        step();
        // (a) followed by => on the same line is settled. In TypeScript a colon leaves it open: it
        // may introduce a return type, or belong to a conditional such as x ? (a) : b.
        r = (lx_.type() == Tok::Arrow && !lx_.token().nl_before) ? Tri::True
            : (opt_.typescript && lx_.type() == Tok::Colon)      ? Tri::Unknown
                                                                 : Tri::False;
      } else if (modifier && b.type == Tok::Name) {
        r = Tri::Unknown;
      }
    }
  }
  lx_.restore(st);
  return r;
}

// Parses what follows => and finishes the node. The super and new.target flags are left untouched,
// because an arrow takes these from the code around it. The parameters must already be in
// fn->params, where their simplicity is worked out again.
Node* Parser::parse_arrow_body(ArrowFunction* fn, bool is_async) {
  Context saved = ctx_;
  ctx_.in_function = true;
  ctx_.in_async = is_async;
  ctx_.in_generator = false;
  // A static block reserves `await` in its own code only, not in the bodies of arrows in it.
  ctx_.in_static_block = false;
  ctx_.in_params = false;
  ctx_.in_iteration = false;
  ctx_.in_switch = false;
  ctx_.top_level_await = false;
  ctx_.label_base = static_cast<std::uint32_t>(labels_.size());
  bool saved_cond = in_cond_consequent_;
  in_cond_consequent_ = false;
  bool simple = true;
  for (Node* p : fn->params)
    if (p->as<Param>()->pattern->kind != NodeKind::Ident) simple = false;
  if (at(Tok::LBrace)) {
    bool saved_no_in = no_in_;
    // A braced body allows the in operator again. An expression body keeps the outer setting,
    // because in a for header an in after it may belong to the loop.
    no_in_ = false;
    parse_function_body_into(&fn->body, is_async, false, simple, fn->params, true, false);
    no_in_ = saved_no_in;
  } else {
    fn->is_expression = true;
    fn->body = parse_assign();
  }
  in_cond_consequent_ = saved_cond;
  ctx_ = saved;
  return done(fn);
}

// Builds an arrow from an identifier that has already been read, as in x => x, with => expected
// next. The identifier is wrapped in a Param with the same span, so the node has the same shape as
// one from a parenthesised list.
Node* Parser::parse_arrow_from_ident(Ident* param, bool is_async, Pos s) {
  ArrowFunction* fn = mk<ArrowFunction>(s);
  fn->is_async = is_async;
  Param* p = mk<Param>(param->span.start);
  p->pattern = param;
  p->span = param->span;
  std::size_t m = mark();
  push(p);
  fn->params = take(m);
  if (is_async && param->name.is("await")) {
    fail("'await' is not allowed as a parameter name of an async arrow function", param->span);
    return invalid();
  }
  check_params(fn->params, true, ctx_.strict, true);
  if (t().nl_before) {
    fail_here("Line terminator not permitted before arrow");
    return invalid();
  }
  expect(Tok::Arrow);
  return parse_arrow_body(fn, is_async);
}

// Tries to read an arrow function here. nullptr means it is not one: the parser is back where it
// was and the caller can parse an expression. Once the head has been accepted, an error in its
// names gives invalid() and stays reported.
Node* Parser::try_parse_arrow(bool is_async, Pos s) {
  ArrowFunction* fn = nullptr;
  bool has_return_type = false;
  const Pos head = start();
  // Start positions that failed before are given up at once. Without this, nested parentheses
  // could be tried again at every level, and the work could double with each one.
  if (not_arrow_.count(head)) return nullptr;
  Speculation whole(*this);
  {
    // The inner speculation covers just the head. The outer one also covers the body, since an
    // arrow with a return type can turn out to be wrong after its body has been read.
    Speculation sp(*this);
    fn = mk<ArrowFunction>(s);
    fn->is_async = is_async;
    Context saved = ctx_;
    ctx_.in_async = is_async || (saved.in_async && false);
    if (is_async) ctx_.in_async = true;
    bool saved_gen = ctx_.in_generator;
    if (opt_.typescript && at(Tok::Lt)) fn->type_params = parse_type_params(true);
    bool simple = true;
    bool saved_await_ctx = ctx_.in_async;
    // Parameters are parsed in the surrounding context for `yield`, but an async arrow's
    // parameters may not contain `await` expressions.
    ctx_.in_async = saved.in_async || is_async;
    parse_params(&fn->params, &simple);
    ctx_.in_async = saved_await_ctx;
    ctx_.in_generator = saved_gen;
    if (opt_.typescript && at(Tok::Colon) && !failed_) {
      next();
      has_return_type = true;
      fn->return_type = parse_return_type();
    }
    // Restored before the name checks below, so ctx_ there describes the code around the arrow;
    // the arrow's own async flag is tested separately through is_async.
    ctx_ = saved;
    if (!failed_ && (!at(Tok::Arrow) || t().nl_before)) fail_here("Expected '=>'");
    // Any error up to this point, including a line break before =>, counts as not being an arrow.
    // The rollback withdraws it, so the user does not see an error from a failed guess.
    if (failed_) {
      sp.rollback();
      not_arrow_.insert(head);
      return nullptr;
    }
    if (is_async || true) {
      std::vector<Ident*> names;
      for (Node* p : fn->params) collect_bound_names(p, names);
      for (Ident* id : names)
        if (id->name.is("await") && (is_async || module_ || ctx_.in_async)) {
          fail("'await' is not allowed as a parameter name here", id->span);
          return invalid();
        }
      for (Ident* id : names)
        if (id->name.is("yield") && (ctx_.in_generator || ctx_.strict)) {
          fail("'yield' is not allowed as a parameter name here", id->span);
          return invalid();
        }
    }
    check_params(fn->params, simple, ctx_.strict, true);
  }
  next();  // =>
  if (has_return_type && in_cond_consequent_) {
    // `a ? (b): c => d` : with a return type the arrow must be followed by the `:` of the
    // conditional; otherwise the `:` belongs to the conditional.
    Node* r = parse_arrow_body(fn, is_async);
    // In a ? (b): c => d : e the body d is followed by a colon, so (b): c => d is kept as the
    // arrow. In a ? (b): c => d no colon follows; everything is undone, (b) becomes the consequent
    // and c => d the alternative.
    if (!failed_ && at(Tok::Colon)) return r;
    whole.rollback();
    not_arrow_.insert(head);
    return nullptr;
  }
  return parse_arrow_body(fn, is_async);
}

// ---------------------------------------------------------------------------------------------
// Classes

void Parser::reference_private_name(PrivateName* name) {
  if (failed_) return;
  if (private_scopes_.empty()) {
    fail(message_with("Private field '#", name->name.view(),
                      "' must be declared in an enclosing class"),
         name->span);
    return;
  }
  // Inside a class the reference is only queued, since the member may be declared further down:
  // class A { m() { return this.#x; } #x = 1; } is valid. parse_class settles the queue at the
  // closing brace.
  private_refs_.push_back(name);
}

void Parser::declare_private_name(PrivateName* name, bool is_static, MethodKind kind,
                                  bool is_method) {
  if (failed_ || private_scopes_.empty()) return;
  // The low two bits hold 1 for a getter, 2 for a setter and 3 for anything else; bit 4 marks
  // static. A static setter is 6 and an ordinary field is 3.
  std::uint8_t k = kind == MethodKind::Get ? 1 : kind == MethodKind::Set ? 2 : 3;
  (void)is_method;
  if (is_static) k |= 4;
  for (PrivateDecl& d : private_scopes_.back()) {
    if (d.name != name->name) continue;
    // Only a getter and a setter of the same placement may share a name.
    bool pair = ((d.kind & 3) | (k & 3)) == 3 && (d.kind & 3) != 3 && (k & 3) != 3 &&
                (d.kind & 3) != (k & 3) && (d.kind & 4) == (k & 4);
    // A getter (1) and a setter (2) join to 3 and pass. A static getter (5) with an instance
    // setter (2) differs in bit 4 and is rejected, as are two getters.
    if (!pair) {
      fail(message_with("Identifier '#", name->name.view(), "' has already been declared"),
           name->span);
      return;
    }
    // The completed pair is stored as 3, the code for a fully taken name, so a third declaration
    // of it fails.
    d.kind = static_cast<std::uint8_t>(3 | (k & 4));
    return;
  }
  private_scopes_.back().push_back(PrivateDecl{name->name, k});
}

// Parses a class from the class keyword to its closing brace. Private names are resolved per
// class: references are queued while members are read, matched against the declared names at the
// end, and the leftovers passed outward.
Node* Parser::parse_class(Pos s, bool is_decl, bool declare, bool is_abstract,
                          bool allow_anonymous) {
  next();  // class
  Class* c =
      is_decl ? static_cast<Class*>(mk<ClassDecl>(s)) : static_cast<Class*>(mk<ClassExpr>(s));
  // Decorators read earlier are taken only by the class that starts at the recorded position, so a
  // class nested in some other expression does not pick them up. Clearing the list afterwards
  // keeps check_pending_decorators from reporting them.
  if (!pending_decorators_.empty() && pending_decorators_at_ == s) {
    c->decorators = pending_decorators_;
    c->decorators_before_export = pending_decorators_before_export_;
    pending_decorators_ = NodeList{};
  }
  c->declare = declare || ctx_.in_ambient;
  c->is_abstract = is_abstract;
  bool saved_strict = ctx_.strict;
  // Set before the name and the extends clause, because both are strict code as well as the body.
  ctx_.strict = true;
  // extends is never taken as a name. In TypeScript implements is a name only right before {:
  // class implements {} is named, while class implements I {} is an anonymous class with a
  // heritage clause.
  if (at(Tok::Name) && !(at_kw(Kw::Extends) || (opt_.typescript && at_kw(Kw::Implements) &&
                                                peek().type != Tok::LBrace))) {
    const Token& tk = t();
    check_binding_name(tk.value, tk.kw, tk.escaped, Span{start(), tok_end()});
    c->id = make_ident_from_token();
    if (is_decl) declare_name(c->id->as<Ident>(), DECL_LEXICAL);
  } else if (is_decl && !allow_anonymous) {
    if (!failed_) fail("A class declaration must have a name", Span{start(), tok_end()});
    return invalid();
  }
  if (opt_.typescript && at(Tok::Lt)) c->type_params = parse_type_params(true);
  if (eat_kw(Kw::Extends)) {
    // `class extends class extends ...` nests without passing an operator's guard.
    c->super_class = with_stack_room([&]() -> Node* { return parse_lhs(false); });
    if (opt_.typescript && at(Tok::Lt)) c->super_type_args = parse_type_args();
  }
  if (opt_.typescript && eat_kw(Kw::Implements)) {
    std::size_t m = mark();
    do {
      push(parse_heritage_entry());
    } while (eat(Tok::Comma));
    c->implements = take(m);
  }
  Pos bs = start();
  ClassBody* body = mk<ClassBody>(bs);
  expect(Tok::LBrace);
  // Opened after the extends clause, so a private name used there is looked up in the enclosing
  // classes. Such references also lie before refs_start and are not touched when this class
  // resolves its own.
  private_scopes_.emplace_back();
  std::size_t refs_start = private_refs_.size();
  Context saved = ctx_;
  ctx_.allow_super_call = c->super_class != nullptr;
  std::size_t m = mark();
  bool seen_ctor = false;
  while (!at(Tok::RBrace) && !at(Tok::Eof)) {
    if (eat(Tok::Semi)) continue;
    Node* member = parse_class_member();
    if (failed_) break;
    // Only constructors with a body are counted, so TypeScript overload signatures may precede the
    // real one.
    if (member->kind == NodeKind::MethodDef &&
        member->as<MethodDef>()->method_kind == MethodKind::Constructor &&
        member->as<MethodDef>()->value->as<FunctionExpr>()->body != nullptr) {
      if (seen_ctor) {
        fail("A class may only have one constructor", member->span);
        break;
      }
      seen_ctor = true;
    }
    push(member);
  }
  body->members = take(m);
  if (!failed_) {
    // Resolve the references made inside this class; the rest go to the enclosing class.
    std::size_t keep = refs_start;
    for (std::size_t i = refs_start; i < private_refs_.size(); ++i) {
      bool declared = false;
      for (const PrivateDecl& d : private_scopes_.back())
        declared = declared || d.name == private_refs_[i]->name;
      if (!declared) private_refs_[keep++] = private_refs_[i];
    }
    private_refs_.resize(keep);
    private_scopes_.pop_back();
    // When the outermost class closes, no enclosing class is left to declare the name, so a
    // leftover reference is an error. Declaration files are exempt.
    if (private_scopes_.empty() && !private_refs_.empty() && !opt_.declaration_file) {
      PrivateName* first = private_refs_.front();
      fail(message_with("Private field '#", first->name.view(),
                        "' must be declared in an enclosing class"),
           first->span);
    }
  } else {
    private_scopes_.pop_back();
  }
  ctx_ = saved;
  expect(Tok::RBrace);
  c->body = done(body);
  // saved was copied when strict was already on, so restoring ctx_ alone would leave the code
  // after the class strict.
  ctx_.strict = saved_strict;
  return done(c);
}

NodeList Parser::parse_decorators() {
  std::size_t m = mark();
  while (at(Tok::At) && !failed_) push(parse_decorator());
  return take(m);
}

// Parses @(expr), or a name followed by member accesses and calls. The chain nests to the left and
// its nodes share the start es: @a.b(c) becomes a call whose callee is the member access a.b.
Node* Parser::parse_decorator() {
  Pos s = start();
  next();  // @
  Decorator* d = mk<Decorator>(s);
  if (at(Tok::LParen)) {
    d->expr = parse_paren_expr();
    return done(d);
  }
  Pos es = start();
  Node* e = parse_ident_reference();
  while (!failed_) {
    if (at(Tok::Dot)) {
      next();
      MemberExpr* m = mk<MemberExpr>(es);
      m->object = e;
      m->property = parse_dot_property();
      if (m->property == nullptr) return invalid();
      e = done(m);
      continue;
    }
    Node* type_args = nullptr;
    if (opt_.typescript && at_type_args()) {
      type_args = try_parse_type_args_in_expression();
      if (type_args == nullptr || !at(Tok::LParen)) break;
    }
    if (!at(Tok::LParen)) break;
    CallExpr* c = mk<CallExpr>(es);
    c->callee = e;
    c->type_args = type_args;
    parse_arguments(&c->arguments);
    e = done(c);
    // A call ends a decorator in standard code; TypeScript reads on (`@a().b`).
    if (!opt_.typescript) break;
  }
  d->expr = e;
  return done(d);
}

// Reads decorators between export and class and parks them for parse_class. After they are read,
// start() is the position of the token that follows, which parse_class compares with its own
// start. Returns false only after a failure.
bool Parser::parse_decorators_after_export() {
  if (!at(Tok::At)) return true;
  if (!pending_decorators_.empty()) {
    fail_here("Decorators may not stand both before and after 'export'");
    return false;
  }
  NodeList decorators = parse_decorators();
  if (failed_) return false;
  set_pending_decorators(decorators, start(), false);
  return true;
}

void Parser::set_pending_decorators(NodeList decorators, Pos class_start, bool before_export) {
  pending_decorators_ = decorators;
  pending_decorators_at_ = class_start;
  pending_decorators_before_export_ = before_export;
}

// Reports parked decorators that no class has taken. The list is emptied even when the parser has
// already failed, so they cannot attach to a later class.
void Parser::check_pending_decorators() {
  if (pending_decorators_.empty()) return;
  if (!failed_) fail("Decorators are not valid here", pending_decorators_[0]->span);
  pending_decorators_ = NodeList{};
}

Node* Parser::parse_class_member() {
  Pos s = start();
  if (!at(Tok::At)) return parse_class_member_rest(s);
  NodeList decorators = parse_decorators();
  if (failed_) return invalid();
  Node* member = parse_class_member_rest(start());
  if (failed_) return invalid();
  if (member->kind == NodeKind::MethodDef) {
    member->as<MethodDef>()->decorators = decorators;
  } else if (member->kind == NodeKind::PropertyDef) {
    member->as<PropertyDef>()->decorators = decorators;
  } else {
    // Static blocks and index signatures take no decorators. The list has at least one entry here,
    // because the member began with @ and parsing it did not fail.
    fail("Decorators are not valid here", decorators[0]->span);
    return invalid();
  }
  // The member was parsed from the token after its decorators, so its span is widened to start at
  // the first @.
  member->span.start = s;
  return member;
}

// Reads one member in a fixed order: static block, modifiers, index signature, async, star or
// accessor word, then the key. The token after the key decides between a method and a field. The
// order matters because words such as static and get are also valid member names.
Node* Parser::parse_class_member_rest(Pos s) {
  std::uint16_t mods = 0;
  // Static blocks.
  if (at_kw(Kw::Static) && peek().type == Tok::LBrace) {
    next();
    StaticBlock* b = mk<StaticBlock>(s);
    next();
    // The block runs as code of its own: outer labels, loops, await and yield do not reach into
    // it, while super.x and new.target are allowed.
    Context saved = ctx_;
    ctx_.in_function = false;
    ctx_.in_async = false;
    ctx_.in_generator = false;
    ctx_.in_static_block = true;
    ctx_.in_class_field = true;
    ctx_.allow_new_target = true;
    ctx_.allow_super_prop = true;
    ctx_.allow_super_call = false;
    ctx_.in_iteration = false;
    ctx_.in_switch = false;
    ctx_.top_level_await = false;
    ctx_.label_base = static_cast<std::uint32_t>(labels_.size());
    // Marked as a function's top scope, so a var in the block stays there.
    push_scope(true);
    std::size_t m = mark();
    while (!at(Tok::RBrace) && !at(Tok::Eof)) {
      Node* st = parse_statement_list_item();
      if (st) push(st);
    }
    b->body = take(m);
    pop_scope();
    ctx_ = saved;
    expect(Tok::RBrace);
    return done(b);
  }
  // Modifiers: a modifier word followed by something that can follow a modifier.
  auto can_follow_modifier = [&](bool allow_newline) {
    // Looks one token ahead to tell a modifier from a member name. In static x the word is a
    // modifier; in static = 1 or static() {} it is the key, because = and ( cannot follow a
    // modifier.
    Token n = peek();
    if (n.nl_before && !allow_newline) return false;
    switch (n.type) {
      case Tok::Name:
      case Tok::Str:
      case Tok::Num:
      case Tok::BigInt:
      case Tok::PrivateName:
      case Tok::LBracket:
      case Tok::Star:
        return true;
      case Tok::LBrace:
        return false;
      default:
        return false;
    }
  };
  while (at(Tok::Name) && !t().escaped) {
    std::uint16_t bit = 0;
    bool ts_only = true;
    bool newline_ok = false;
    switch (t().kw) {
      case Kw::Static:
        bit = MOD_STATIC;
        ts_only = false;
        // static may be separated from its member by a line break. After the other modifier words
        // a break ends the field, so accessor on a line of its own is a field called accessor.
        newline_ok = true;
        break;
      case Kw::Accessor:
        bit = MOD_ACCESSOR;
        ts_only = false;
        break;
      case Kw::Public:
        bit = MOD_PUBLIC;
        break;
      case Kw::Private:
        bit = MOD_PRIVATE;
        break;
      case Kw::Protected:
        bit = MOD_PROTECTED;
        break;
      case Kw::Readonly:
        bit = MOD_READONLY;
        break;
      case Kw::Abstract:
        bit = MOD_ABSTRACT;
        break;
      case Kw::Override:
        bit = MOD_OVERRIDE;
        break;
      case Kw::Declare:
        bit = MOD_DECLARE;
        break;
      default:
        break;
    }
    // Stopping here leaves the word unread, so it becomes the key. For static static; the first
    // word is a modifier, while the second is followed by ; and names the field.
    if (bit == 0 || (ts_only && !opt_.typescript)) break;
    if (!can_follow_modifier(newline_ok)) break;
    if (mods & bit) {
      fail_here("Duplicate modifier '" + describe_current() + "'");
      return invalid();
    }
    mods |= bit;
    next();
    if (bit == MOD_STATIC && at_kw(Kw::Static) && false) break;
  }
  if (opt_.typescript && at(Tok::LBracket) && at_index_signature()) {
    return parse_index_signature(s, mods);
  }
  bool is_async = false;
  bool is_gen = false;
  MethodKind kind = MethodKind::Method;
  if (at_kw(Kw::Async)) {
    Token n = peek();
    // async is a prefix only when a key or a star follows on the same line. async() {} is a method
    // named async, and a line break after the word makes it a field.
    if (!n.nl_before &&
        (n.type == Tok::Name || n.type == Tok::Str || n.type == Tok::Num || n.type == Tok::BigInt ||
         n.type == Tok::PrivateName || n.type == Tok::LBracket || n.type == Tok::Star)) {
      next();
      is_async = true;
    }
  }
  if (at(Tok::Star)) {
    next();
    is_gen = true;
  }
  // Unlike async, get and set may be followed by a line break before the key. A star is not
  // accepted after them, so the word is then a member name.
  if (!is_async && !is_gen && (at_kw(Kw::Get) || at_kw(Kw::Set))) {
    Token n = peek();
    if (n.type == Tok::Name || n.type == Tok::Str || n.type == Tok::Num || n.type == Tok::BigInt ||
        n.type == Tok::PrivateName || n.type == Tok::LBracket) {
      kind = at_kw(Kw::Get) ? MethodKind::Get : MethodKind::Set;
      next();
    }
  }
  bool computed = false;
  Node* key = parse_property_name(&computed, true);
  if (failed_) return invalid();
  bool is_static = (mods & MOD_STATIC) != 0;
  // Matches a key written as an identifier or as a string, so 'constructor'() {} is the
  // constructor. A computed key does not match: ['constructor']() {} is an ordinary method.
  auto key_is = [&](std::string_view name) {
    if (computed) return false;
    if (key->kind == NodeKind::Ident) return key->as<Ident>()->name.is(name);
    if (key->kind == NodeKind::StrLit) return key->as<StrLit>()->value == name;
    return false;
  };
  if (key->kind == NodeKind::PrivateName && key->as<PrivateName>()->name.is("constructor")) {
    fail("Classes may not have a private field named '#constructor'", key->span);
    return invalid();
  }
  if (key->kind == NodeKind::PrivateName)
    declare_private_name(key->as<PrivateName>(), (mods & MOD_STATIC) != 0, kind,
                         at(Tok::LParen) || at(Tok::Lt));
  if (opt_.typescript && at(Tok::Question)) {
    next();
    mods |= MOD_OPTIONAL;
  }
  if (at(Tok::LParen) || at(Tok::Lt)) {
    // A static method called constructor is an ordinary method and may be async, a generator or an
    // accessor.
    bool is_ctor = !is_static && key_is("constructor");
    if (is_ctor) {
      if (kind != MethodKind::Method) {
        fail("Class constructor may not be an accessor", key->span);
        return invalid();
      }
      if (is_gen || is_async) {
        fail("Class constructor may not be a generator or async", key->span);
        return invalid();
      }
      kind = MethodKind::Constructor;
    }
    if (is_static && key_is("prototype")) {
      fail("Classes may not have a static property named 'prototype'", key->span);
      return invalid();
    }
    MethodDef* md = mk<MethodDef>(s);
    md->key = key;
    md->computed = computed;
    md->method_kind = kind;
    md->modifiers = mods;
    // The function node begins at the parameter list or its type parameters; the key and modifiers
    // belong to the MethodDef around it.
    FunctionExpr* fn = mk<FunctionExpr>(start());
    parse_function_rest(fn, is_async, is_gen, true, is_ctor, opt_.typescript, kind);
    md->value = done(fn);
    return done(md);
  }
  // A prefix such as get or async commits the member to being a method, so get x; fails here. A
  // lone get; does not, since the word was then read as the key.
  if (kind != MethodKind::Method || is_gen || is_async) {
    if (!failed_) fail("Expected '(', got '" + describe_current() + "'", Span{start(), tok_end()});
    return invalid();
  }
  // A field may not be called constructor whether static or not, whereas prototype is barred only
  // for static ones.
  if (key_is("constructor") || (is_static && key_is("prototype"))) {
    fail("Classes may not have a field named '" +
             std::string(key_is("constructor") ? "constructor" : "prototype") + "'",
         key->span);
    return invalid();
  }
  PropertyDef* pd = mk<PropertyDef>(s);
  pd->key = key;
  pd->computed = computed;
  if (opt_.typescript && at(Tok::Bang) && !t().nl_before) {
    next();
    mods |= MOD_DEFINITE;
  }
  pd->modifiers = mods;
  if (opt_.typescript && eat(Tok::Colon)) pd->type_ann = parse_type();
  if (eat(Tok::Eq)) {
    // An initializer is parsed like the body of a small method: super.x and new.target are
    // allowed, but super(), await and yield from the surrounding code are not. The in operator is
    // allowed again as well. Both settings are restored before the closing semicolon is looked
    // for.
    Context saved = ctx_;
    ctx_.in_function = false;
    ctx_.in_async = false;
    ctx_.in_generator = false;
    ctx_.in_class_field = true;
    ctx_.in_static_block = false;
    ctx_.allow_new_target = true;
    ctx_.allow_super_prop = true;
    ctx_.allow_super_call = false;
    ctx_.top_level_await = false;
    ctx_.in_params = false;
    ctx_.label_base = static_cast<std::uint32_t>(labels_.size());
    bool saved_no_in = no_in_;
    no_in_ = false;
    pd->value = parse_assign();
    no_in_ = saved_no_in;
    ctx_ = saved;
  }
  semicolon();
  return done(pd);
}

}  // namespace varlo::js::detail
