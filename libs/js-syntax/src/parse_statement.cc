// Statements, declarations and module items.
#include "parser_impl.h"
#include "varlo/js/stack_guard.h"

namespace varlo::js::detail {

namespace {

// Tests only that the statement is a lone string literal. parse_directives_and_body also requires
// the literal to cover exactly the token that the statement began with.
bool is_directive_candidate(Node* stmt) {
  if (stmt->kind != NodeKind::ExprStmt) return false;
  Node* e = stmt->as<ExprStmt>()->expr;
  return e->kind == NodeKind::StrLit;
}

bool is_loop_kind(NodeKind k) {
  return k == NodeKind::ForStmt || k == NodeKind::ForInStmt || k == NodeKind::ForOfStmt ||
         k == NodeKind::WhileStmt || k == NodeKind::DoWhileStmt;
}

}  // namespace

// Parses statements up to the end of input or, for a function body, up to a `}` that is left
// unconsumed. The nodes are pushed on the scratch stack and not returned. The result is the span
// of the first "use strict" directive, or an empty span if there is none. Leading string
// statements are marked as directives until the first statement of another form.
Span Parser::parse_directives_and_body(std::size_t m, bool top_level, bool function_body) {
  (void)m;
  Span use_strict{};
  bool prologue = true;
  Pos first_octal = 0;
  Span octal_span{};
  while (!at(Tok::Eof) && !(function_body && at(Tok::RBrace))) {
    if (prologue && at(Tok::Str)) {
      const Token& tk = t();
      // The octal flag, span and raw text are copied now, because parsing the statement moves on
      // from this token.
      bool octal = tk.legacy_octal;
      Span sspan{start(), tok_end()};
      std::string_view raw = lx_.text().substr(tk.start, tk.end - tk.start);
      // `module_item_` is cleared by each parse_statement_list_item call, so it has to be set
      // again before every one.
      module_item_ = top_level;
      Node* stmt = parse_statement_list_item();
      if (failed_) return use_strict;
      // `"use strict".length` starts with a string, but its expression is not a literal. It is an
      // ordinary statement and ends the prologue.
      if (is_directive_candidate(stmt) && stmt->as<ExprStmt>()->expr->span == sspan) {
        stmt->as<ExprStmt>()->is_directive = true;
        // An octal escape may come before the directive that forbids it, as in `"\01"; "use
        // strict"`. The first one is remembered so that it can be reported once strict mode is
        // known.
        if (octal && first_octal == 0) {
          first_octal = sspan.start;
          octal_span = sspan;
        }
        // The raw source is compared, quotes included. A string that merely evaluates to the same
        // text through escapes, such as `"use\x20strict"`, does not switch on strict mode.
        if (raw == "\"use strict\"" || raw == "'use strict'") {
          ctx_.strict = true;
          if (use_strict.start == 0) use_strict = sspan;
          if (first_octal != 0) {
            fail("Octal escape sequences are not allowed in strict mode", octal_span);
            return use_strict;
          }
        }
      } else {
        prologue = false;
      }
      push(stmt);
      continue;
    }
    prologue = false;
    module_item_ = top_level;
    Node* stmt = parse_statement_list_item();
    if (failed_) return use_strict;
    if (stmt) push(stmt);
  }
  return use_strict;
}

// Tells a `let` declaration from `let` used as an identifier by looking one token ahead. `let [`,
// `let {` and `let x` declare, while `let = 1` and `let(x)` are expressions. Nothing is consumed.
bool Parser::at_let_declaration() {
  if (!at_kw(Kw::Let)) return false;
  Token n = peek();
  if (n.type == Tok::LBracket || n.type == Tok::LBrace) return true;
  if (n.type == Tok::Name) {
    // `let` followed by a name on the next line is still a declaration, except `let
    // in`/`instanceof`
    if (n.kw == Kw::In || n.kw == Kw::InstanceOf) return false;
    if (n.kw == Kw::Of && !n.escaped) {
      // `let of` is a declaration only in a non-for context; callers handle `for (let of ...)`
      return true;
    }
    return true;
  }
  return false;
}

// `using` is an ordinary identifier unless a name follows on the same line, so `using` and `x` on
// separate lines are two statements. Nothing is consumed.
bool Parser::at_using_declaration(bool in_for) {
  if (!at_kw(Kw::Using)) return false;
  Token n = peek();
  if (n.type != Tok::Name || n.nl_before) return false;
  if (in_for && n.kw == Kw::Of && !n.escaped) {
    // `for (using of x)` is a for-of over `using`, but `for (using of = ...` declares `of`.
    Lexer::State s = lx_.save();
    // The first step lands on `of` and the second on the token after it. `=` or `;` there means
    // that `of` is the variable being declared. The saved state is then restored for the real
    // parse.
    lx_.next();
    lx_.next();
    bool decl = lx_.type() == Tok::Eq || lx_.type() == Tok::Semi;
    lx_.restore(s);
    return decl;
  }
  // `using in obj` is an `in` test on a variable called `using`.
  if (n.kw == Kw::In && !n.escaped) return false;
  return true;
}

// Recognises `await using x` where `await` is a keyword, which here means async code or the top
// level of a module. Both following words must stay on the same line. The lexer is moved forward
// to look and is restored on both outcomes, so the caller still has to consume `await` and
// `using`.
bool Parser::at_await_using_declaration(bool in_for) {
  if (!at_kw(Kw::Await) || !(ctx_.in_async || (module_ && ctx_.top_level_await))) return false;
  Lexer::State s = lx_.save();
  lx_.next();
  bool ok = lx_.type() == Tok::Name && lx_.token().kw == Kw::Using && !lx_.token().escaped &&
            !lx_.token().nl_before;
  if (ok) {
    lx_.next();
    ok = lx_.type() == Tok::Name && !lx_.token().nl_before;
    // In a loop head, `await using of` is a declaration only if `=` or `;` comes next. Otherwise
    // `of` is the loop keyword and `await using` is an expression.
    if (ok && in_for && lx_.token().kw == Kw::Of) {
      lx_.next();
      ok = lx_.type() == Tok::Eq || lx_.type() == Tok::Semi;
    }
  }
  lx_.restore(s);
  return ok;
}

// The line break matters: `async` on one line and `function f() {}` on the next is a reference to
// `async` followed by a normal function.
bool Parser::at_async_function() {
  if (!at_kw(Kw::Async)) return false;
  Token n = peek();
  return n.type == Tok::Name && n.kw == Kw::Function && !n.escaped && !n.nl_before;
}

// Parses one entry of a statement list: a declaration, an import or export, or, through
// parse_statement, any other statement. `module_item_` is a one-shot input that the caller sets
// just before the call. It is read and cleared first, so statements nested in blocks or bodies do
// not inherit the right to use import and export.
Node* Parser::parse_statement_list_item() {
  bool module_item = module_item_;
  module_item_ = false;
  return with_stack_room([&]() -> Node* {
    Pos s = start();
    if (at(Tok::At)) {
      // `@dec class`, `@dec export class`, `@dec export default class` (and `abstract class`).
      NodeList decorators = parse_decorators();
      if (failed_) return invalid();
      Pos class_start = start();
      // Pending decorators are recorded with the position where their class should start. For
      // `@dec export default class`, that position is found by looking past `export` and
      // `default`, after which the lexer is put back.
      const bool before_export = at_kw(Kw::Export);
      if (before_export) {
        Lexer::State st = lx_.save();
        lx_.next();
        if (lx_.type() == Tok::Name && lx_.token().kw == Kw::Default) lx_.next();
        class_start = lx_.pos_of(lx_.token().start);
        lx_.restore(st);
      }
      set_pending_decorators(decorators, class_start, before_export);
      // The flag was cleared on entry. It is passed on here so that `@dec export class` at the top
      // level still counts as a module item.
      module_item_ = module_item;
      Node* r = parse_statement_list_item();
      check_pending_decorators();
      if (failed_) return invalid();
      // The node is widened to begin at the first `@`, since the recursive call started it after
      // the decorators.
      if (r != nullptr) r->span.start = s;
      return r;
    }
    // A keyword written with a Unicode escape does not act as a keyword here, so it skips the
    // switch and goes to parse_statement.
    if (at(Tok::Name) && !t().escaped) {
      switch (t().kw) {
        case Kw::Function:
          return parse_function_decl(s, false, false, false);
        case Kw::Class:
          return parse_class(s, true, false, false, false);
        case Kw::Const:
          // `const enum` is two words, and both are consumed before parse_enum.
          if (opt_.typescript && peek().kw == Kw::Enum) {
            next();
            next();
            return parse_enum(s, true, false);
          }
          next();
          {
            Node* d = parse_var_decl(VarKind::Const, false, s);
            // parse_var_decl leaves the semicolon alone because a loop head uses it too, so each
            // statement form ends itself. done() runs again after that.
            semicolon();
            return done(d);
          }
        case Kw::Let:
          if (at_let_declaration()) {
            next();
            Node* d = parse_var_decl(VarKind::Let, false, s);
            semicolon();
            return done(d);
          }
          // `let` that starts no declaration leaves the switch and is parsed as an expression. The
          // `using`, `await` and `async` cases fall through in the same way.
          break;
        case Kw::Using:
          if (at_using_declaration(false)) {
            next();
            Node* d = parse_var_decl(VarKind::Using, false, s);
            semicolon();
            return done(d);
          }
          break;
        case Kw::Await:
          if (at_await_using_declaration(false)) {
            next();
            next();
            Node* d = parse_var_decl(VarKind::AwaitUsing, false, s);
            semicolon();
            return done(d);
          }
          break;
        case Kw::Async:
          if (at_async_function()) {
            next();
            return parse_function_decl(s, true, false, false);
          }
          break;
        case Kw::Import: {
          Token n = peek();
          // `import(` and `import.` begin expressions, such as a dynamic import or `import.meta`,
          // so they are left to parse_statement.
          if (n.type != Tok::LParen && n.type != Tok::Dot) {
            // The position is checked only when parsing a module. Otherwise parse_import_decl is
            // still called, because it records whether the input should be parsed again as a
            // module.
            if (!module_item && module_) {
              fail_here("An import declaration can only be used at the top level of a module");
              return invalid();
            }
            return parse_import_decl(s);
          }
          break;
        }
        case Kw::Export:
          if (!module_item && module_) {
            fail_here("An export declaration can only be used at the top level of a module");
            return invalid();
          }
          {
            Node* r = parse_export_decl(s);
            check_pending_decorators();
            return failed_ ? invalid() : r;
          }
        default:
          if (opt_.typescript) {
            // A null result can mean that no TypeScript declaration starts here or that one
            // failed, and `failed_` tells the two apart. In the first case the token is parsed as
            // an ordinary statement.
            if (Node* d = try_parse_ts_declaration(s)) return d;
            if (failed_) return invalid();
          }
          break;
      }
    }
    return parse_statement();
  });
}

// Statements nest through this method, for example in a chain of `if` bodies, so the work is done
// under with_stack_room.
Node* Parser::parse_statement() {
  return with_stack_room([&]() -> Node* { return parse_statement_inner(); });
}

// Parses a single statement, the form allowed as the body of `if`, a loop, `with` or a label.
// Declarations that need a statement list are rejected here with a message of their own. Keywords
// that turn out to start an expression leave the switch and go to parse_labeled_or_expression.
Node* Parser::parse_statement_inner() {
  Pos s = start();
  // The flag applies to this statement alone. Clearing it at once keeps it from leaking into
  // nested code: in `if (x) { a: function f() {} }` the block drops the ban. It is set again at
  // the end for the one path that can read a label.
  bool forbid_labelled_function = forbid_labelled_function_;
  forbid_labelled_function_ = false;
  switch (ty()) {
    case Tok::LBrace:
      return parse_block();
    case Tok::Semi: {
      next();
      return done(mk<EmptyStmt>(s));
    }
    case Tok::At:
      // Decorators stand only before classes, which are statement list items.
      fail_here("Decorators are not valid here");
      return invalid();
    case Tok::Name:
      if (t().escaped) break;
      switch (t().kw) {
        case Kw::Var:
          next();
          {
            Node* d = parse_var_decl(VarKind::Var, false, s);
            semicolon();
            return done(d);
          }
        case Kw::If:
          return parse_if();
        case Kw::For:
          return parse_for();
        case Kw::While:
          return parse_while();
        case Kw::Do:
          return parse_do_while();
        case Kw::Return:
          return parse_return();
        case Kw::Break:
          return parse_break_continue(true);
        case Kw::Continue:
          return parse_break_continue(false);
        case Kw::Throw:
          return parse_throw();
        case Kw::Try:
          return parse_try();
        case Kw::Switch:
          return parse_switch();
        case Kw::With:
          return parse_with();
        case Kw::Debugger:
          next();
          semicolon();
          return done(mk<DebuggerStmt>(s));
        // parse_statement_list_item handles `function`, `class` and `const` itself, so these cases
        // are met where a lone statement is required, as in `while (x) class C {}`.
        case Kw::Function:
          fail_here("Function declarations are not allowed in this position");
          return invalid();
        case Kw::Class:
          fail_here("Class declarations are not allowed in this position");
          return invalid();
        case Kw::Const:
          fail_here("Lexical declarations are not allowed in this position");
          return invalid();
        case Kw::Let: {
          Token n = peek();
          // `let [` is refused in both modes. Before a name or `{` it is refused only in strict
          // mode, because in sloppy mode `let` may be an identifier with a semicolon inserted
          // after it.
          if (n.type == Tok::LBracket) {
            fail_here("Lexical declarations are not allowed in this position");
            return invalid();
          }
          if (ctx_.strict && (n.type == Tok::Name || n.type == Tok::LBrace)) {
            fail_here("Lexical declarations are not allowed in this position");
            return invalid();
          }
          break;
        }
        // As in parse_statement_list_item, `import(` and `import.` are expressions and any other
        // form is a declaration, which cannot stand as a lone statement.
        case Kw::Import: {
          Token n = peek();
          if (n.type != Tok::LParen && n.type != Tok::Dot) {
            fail_here("An import declaration can only be used at the top level of a module");
            return invalid();
          }
          break;
        }
        case Kw::Export:
          fail_here("An export declaration can only be used at the top level of a module");
          return invalid();
        case Kw::Async:
          if (at_async_function()) {
            fail_here("Async functions can only be declared at the top level or inside a block");
            return invalid();
          }
          break;
        case Kw::Enum:
          if (!opt_.typescript) {
            fail_here("'enum' is a reserved word");
            return invalid();
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  forbid_labelled_function_ = forbid_labelled_function;
  return parse_labeled_or_expression();
}

// Parses `{ ... }` and normally opens a scope for it. parse_try sets `block_reuses_scope_` so that
// a catch body shares the scope of its parameter. The flag is cleared before any statement is
// parsed, so blocks inside that body get scopes of their own.
Node* Parser::parse_block() {
  Pos s = start();
  BlockStmt* b = mk<BlockStmt>(s);
  expect(Tok::LBrace);
  bool own_scope = !block_reuses_scope_;
  block_reuses_scope_ = false;
  if (own_scope) push_scope(false);
  std::size_t m = mark();
  // Stopping at the end of input as well lets the expect(Tok::RBrace) below report an unclosed
  // block.
  while (!at(Tok::RBrace) && !at(Tok::Eof)) {
    Node* st = parse_statement_list_item();
    if (st) push(st);
  }
  b->body = take(m);
  if (own_scope) pop_scope();
  expect(Tok::RBrace);
  return done(b);
}

// Parses the declarators after a keyword that the caller has already consumed; `s` is where the
// declaration began. No semicolon is read. With `in_for` set, missing initializers are accepted,
// because `for (const x of xs)` is valid, and parse_for checks them once it knows which kind of
// loop it has.
Node* Parser::parse_var_decl(VarKind kind, bool in_for, Pos s) {
  VarDecl* d = mk<VarDecl>(s);
  d->var_kind = kind;
  d->declare = ctx_.in_ambient;
  std::size_t m = mark();
  do {
    Pos ds = start();
    VarDeclarator* v = mk<VarDeclarator>(ds);
    if (kind == VarKind::Let || kind == VarKind::Const || kind == VarKind::Using ||
        kind == VarKind::AwaitUsing) {
      if (at_kw(Kw::Let) || (at(Tok::Name) && t().kw == Kw::Let)) {
        fail_here("'let' cannot be a lexically bound name");
        return invalid();
      }
    }
    // `using` and `await using` bind plain names, so destructuring patterns are refused for them.
    if (kind == VarKind::Using || kind == VarKind::AwaitUsing) {
      if (!at(Tok::Name)) {
        fail_here("Expected an identifier after 'using'");
        return invalid();
      }
      v->id = parse_binding_ident();
    } else {
      v->id = parse_binding_pattern();
    }
    // The names are declared before the initializer is parsed. `var` names use a different kind
    // from `let`, `const` and `using` names.
    declare_pattern(v->id, kind == VarKind::Var ? DECL_VAR : DECL_LEXICAL);
    if (opt_.typescript) {
      // TypeScript's `let x!: T` needs the `!` on the same line as the name.
      if (at(Tok::Bang) && !t().nl_before) {
        next();
        v->definite = true;
      }
      if (eat(Tok::Colon)) v->type_ann = parse_type();
    }
    if (eat(Tok::Eq)) {
      bool saved = no_in_;
      // In a loop head, `in` must end the initializer and not become an operator, as in `for (var
      // x = 1 in o)`. The old value is put back because this parse may itself be nested in another
      // expression.
      no_in_ = in_for;
      v->init = parse_assign();
      no_in_ = saved;
    } else if (!in_for) {
      // Ambient declarations such as `declare const x: number` have no value, so they are exempt.
      if ((kind == VarKind::Const || kind == VarKind::Using || kind == VarKind::AwaitUsing) &&
          !ctx_.in_ambient && !(opt_.typescript && d->declare)) {
        fail("Missing initializer in " + std::string(kind == VarKind::Const ? "const" : "using") +
                 " declaration",
             v->id->span);
        return invalid();
      }
      // A pattern has nothing to take apart without a value, so `var {a};` is an error even though
      // `var a;` is fine.
      if (v->id->kind != NodeKind::Ident && !ctx_.in_ambient) {
        fail("Missing initializer in destructuring declaration", v->id->span);
        return invalid();
      }
    }
    push(done(v));
  } while (eat(Tok::Comma));
  d->declarations = take(m);
  return done(d);
}

Node* Parser::parse_if() {
  Pos s = start();
  next();
  IfStmt* n = mk<IfStmt>(s);
  expect(Tok::LParen);
  n->test = parse_expression();
  expect(Tok::RParen);
  // Both branches go through this lambda, so `if (x) function f() {}` and the same form after
  // `else` follow the same rules.
  auto body = [&]() -> Node* {
    // Annex B: a function declaration as the direct body of `if` in sloppy mode.
    if (at_kw(Kw::Function) && !ctx_.strict) {
      Pos fs = start();
      Token p = peek();
      // The `*` is looked for before parsing, because the sloppy-mode allowance covers plain
      // functions and not generators.
      if (p.type == Tok::Star) {
        fail_here("Generator declarations are not allowed in this position");
        return invalid();
      }
      // It is scoped as if it stood alone in a block.
      push_scope(false);
      Node* fn = parse_function_decl(fs, false, false, false);
      pop_scope();
      return fn;
    }
    // Also refuses a function behind a label, as in `if (x) a: function f() {}`. The flag is
    // consumed by the next parse_statement.
    forbid_labelled_function_ = true;
    return parse_statement();
  };
  n->consequent = body();
  // A nested `if` takes the `else` while the consequent is being parsed, so `else` binds to the
  // nearest `if`.
  if (eat_kw(Kw::Else)) n->alternate = body();
  return done(n);
}

// `labels_` is a stack, and `innermost_label_` maps a name to its newest index there. If the name
// is already present, the older index is kept in `shadowed`. With `a` at 0 and a second `a` pushed
// at 3 in an inner function, the map gives 3 and the new entry remembers 0.
void Parser::push_label(Label label) {
  const auto index = static_cast<std::uint32_t>(labels_.size());
  auto [it, inserted] = innermost_label_.try_emplace(label.name, index);
  if (!inserted) {
    label.shadowed = it->second;
    it->second = index;
  }
  labels_.push_back(label);
}

// Pops labels down to `size`, undoing push_label in reverse order. An entry that hid another of
// the same name gives the map back its older index, and otherwise the name is removed. The map is
// updated before pop_back because `l` refers to the entry being popped.
void Parser::truncate_labels(std::size_t size) {
  while (labels_.size() > size) {
    const Label& l = labels_.back();
    if (l.shadowed == Label::kNone) {
      innermost_label_.erase(l.name);
    } else {
      innermost_label_[l.name] = l.shadowed;
    }
    labels_.pop_back();
  }
}

// Labels below `label_base` belong to an enclosing function and cannot be jumped to from here.
// Checking the newest entry is enough, since older ones with the same name lie lower still. The
// pointer refers into the `labels_` vector, so it must not be kept across a push_label.
Label* Parser::find_label(Atom name) {
  auto it = innermost_label_.find(name);
  if (it == innermost_label_.end() || it->second < ctx_.label_base) return nullptr;
  return &labels_[it->second];
}

// Marks the labels attached directly to a loop, so that `continue` may target them. For `a: b:
// while (x)` with `a` at 0, `b` at 3 and `while` at 6, `b` has its body at 6 and is marked, then
// `a` has its body at 3 and is marked. The walk stops at the first label whose body starts
// elsewhere.
void Parser::mark_loop_labels(Pos loop_start) {
  Pos cur = loop_start;
  for (std::size_t i = labels_.size(); i > ctx_.label_base; --i) {
    Label& l = labels_[i - 1];
    if (l.body_start != cur) break;
    l.is_loop = true;
    cur = l.label_start;
  }
}

// Lets `break` and `continue` appear without a label while the body is parsed, then restores the
// outer setting. A labelled function is refused as the body.
Node* Parser::parse_loop_body(Pos loop_start) {
  (void)loop_start;
  bool saved = ctx_.in_iteration;
  ctx_.in_iteration = true;
  forbid_labelled_function_ = true;
  Node* body = parse_statement();
  ctx_.in_iteration = saved;
  return body;
}

Node* Parser::parse_while() {
  Pos s = start();
  // Labels are marked before the body is parsed, because a `continue a` inside it checks `is_loop`
  // straight away.
  mark_loop_labels(s);
  next();
  WhileStmt* n = mk<WhileStmt>(s);
  expect(Tok::LParen);
  n->test = parse_expression();
  expect(Tok::RParen);
  n->body = parse_loop_body(s);
  return done(n);
}

Node* Parser::parse_do_while() {
  Pos s = start();
  mark_loop_labels(s);
  next();
  DoWhileStmt* n = mk<DoWhileStmt>(s);
  n->body = parse_loop_body(s);
  expect_kw(Kw::While);
  expect(Tok::LParen);
  n->test = parse_expression();
  expect(Tok::RParen);
  // A semicolon after do-while is always optional.
  eat(Tok::Semi);
  return done(n);
}

// Parses every form of `for`. The head starts the same way in each, so the first part is read as a
// declaration or expression, and the token after it decides: `of` or `in` gives those loops,
// anything else the three-part form. Checks that depend on the kind of loop wait until then.
Node* Parser::parse_for() {
  Pos s = start();
  mark_loop_labels(s);
  next();
  bool is_await = false;
  if (at_kw(Kw::Await)) {
    if (!(ctx_.in_async || (module_ && ctx_.top_level_await && !ctx_.in_function))) {
      fail_here("'for await' is only allowed in async functions and at the top level of modules");
      return invalid();
    }
    next();
    is_await = true;
  }
  expect(Tok::LParen);
  // A lexical declaration in the head is scoped to the loop.
  push_scope(false);
  // The destructor closes the loop's scope on every return path, including the many early returns
  // on errors. No path may pop it by hand as well.
  struct PopScope {
    Parser* p;
    ~PopScope() { p->pop_scope(); }
  } pop_at_end{this};
  Node* init = nullptr;
  Pos is = start();
  bool init_is_decl = false;
  // Whether the head began with `let` or `async` is noted before it is consumed, for the for-of
  // checks further down.
  bool starts_with_let = at_kw(Kw::Let);
  bool starts_with_async = at_kw(Kw::Async) && !t().escaped;
  if (at(Tok::Semi)) {
    // no init
  } else if (at_kw(Kw::Var) || at_kw(Kw::Const) || (at_kw(Kw::Let) && [&] {
               // `for (let in o)` and `for (let of xs)` treat `let` as a name and go to the
               // expression branch. The first stays valid there, and the second is rejected later
               // with its own message.
               Token n = peek();
               return n.type == Tok::LBracket || n.type == Tok::LBrace ||
                      (n.type == Tok::Name && !(n.kw == Kw::In && !n.escaped) &&
                       !(n.kw == Kw::Of && !n.escaped));
             }())) {
    VarKind kind = at_kw(Kw::Var) ? VarKind::Var : at_kw(Kw::Const) ? VarKind::Const : VarKind::Let;
    next();
    init = parse_var_decl(kind, true, is);
    init_is_decl = true;
  } else if (at_using_declaration(true)) {
    next();
    init = parse_var_decl(VarKind::Using, true, is);
    init_is_decl = true;
  } else if (at_await_using_declaration(true)) {
    next();
    next();
    init = parse_var_decl(VarKind::AwaitUsing, true, is);
    init_is_decl = true;
  } else {
    bool saved = no_in_;
    // Without this, `x in o` would be read as one binary expression and the loop keyword would be
    // lost.
    no_in_ = true;
    init = parse_expression();
    no_in_ = saved;
  }
  if (failed_) return invalid();
  if (init && (at_kw(Kw::Of) || at_kw(Kw::In))) {
    bool is_of = at_kw(Kw::Of);
    if (init_is_decl) {
      VarDecl* d = init->as<VarDecl>();
      // `for (var a, b of xs)` is refused here, which also lets the code below use the first
      // declarator as the only one.
      if (d->declarations.size() != 1) {
        fail("Only a single variable declaration is allowed in a for-" +
                 std::string(is_of ? "of" : "in") + " statement",
             init->span);
        return invalid();
      }
      VarDeclarator* v = d->declarations[0]->as<VarDeclarator>();
      if (v->init) {
        // Annex B allows `for (var x = 1 in o)` in sloppy mode for simple names.
        if (is_of || ctx_.strict || d->var_kind != VarKind::Var || v->id->kind != NodeKind::Ident) {
          fail("The variable declaration of a for-" + std::string(is_of ? "of" : "in") +
                   " statement cannot have an initializer",
               v->span);
          return invalid();
        }
      }
      if (!is_of && (d->var_kind == VarKind::Using || d->var_kind == VarKind::AwaitUsing)) {
        fail("'using' declarations are not allowed in for-in statements", init->span);
        return invalid();
      }
    } else {
      // This is where `for (let of xs)` ends up, and so does a left side such as `let.x` before
      // `of`.
      if (is_of && starts_with_let) {
        fail("The left-hand side of a for-of loop may not be 'let'", init->span);
        return invalid();
      }
      // `for (async of xs)` is refused, but `for await (async of xs)` and `for (async.x of xs)`
      // are not. The identifier must be the whole left side, spelled with its five plain letters.
      if (is_of && starts_with_async && !is_await && init->kind == NodeKind::Ident &&
          init->as<Ident>()->name.is("async") && init->span.size() == 5) {
        fail("The left-hand side of a for-of loop may not be 'async'", init->span);
        return invalid();
      }
      // The left side was parsed as an expression and must now become an assignment target, so
      // that `[a, b]` turns from an array into a pattern. Calls accepted by is_sloppy_call_target
      // are kept as they are.
      if (!is_sloppy_call_target(init)) init = to_assign_target(init, true);
      if (failed_) return invalid();
    }
    next();
    // for-of takes one assignment expression, so `for (x of a, b)` fails at the comma, while
    // for-in allows the comma form.
    Node* right = is_of ? parse_assign() : parse_expression();
    expect(Tok::RParen);
    Node* body = parse_loop_body(s);
    if (is_of) {
      ForOfStmt* n = mk<ForOfStmt>(s);
      n->is_await = is_await;
      n->left = init;
      n->right = right;
      n->body = body;
      return done(n);
    }
    if (is_await) {
      fail("'for await' requires 'of'", Span{s, last_end()});
      return invalid();
    }
    ForInStmt* n = mk<ForInStmt>(s);
    n->left = init;
    n->right = right;
    n->body = body;
    return done(n);
  }
  if (is_await) {
    fail("'for await' requires 'of'", Span{s, start()});
    return invalid();
  }
  // `{a = 1}` is valid only as a pattern. With neither `of` nor `in` after it, the head is a plain
  // expression, so the leftover shorthand initializer is an error.
  if (init && !init_is_decl && !cover_inits_.empty()) {
    fail("Invalid shorthand property initializer", cover_inits_.back()->span);
    return invalid();
  }
  if (init_is_decl) {
    VarDecl* d = init->as<VarDecl>();
    // parse_var_decl skipped this check because of `in_for`. In the three-part form, `for (const
    // x;;)` and `for (let [a];;)` do need a value.
    for (Node* dn : d->declarations) {
      VarDeclarator* v = dn->as<VarDeclarator>();
      if (!v->init && !ctx_.in_ambient &&
          (d->var_kind == VarKind::Const || d->var_kind == VarKind::Using ||
           d->var_kind == VarKind::AwaitUsing || v->id->kind != NodeKind::Ident)) {
        fail("Missing initializer in declaration", v->span);
        return invalid();
      }
    }
  }
  ForStmt* n = mk<ForStmt>(s);
  n->init = init;
  expect(Tok::Semi);
  // Both test and update may be left out, so `for (;;)` leaves them unset.
  if (!at(Tok::Semi)) n->test = parse_expression();
  expect(Tok::Semi);
  if (!at(Tok::RParen)) n->update = parse_expression();
  expect(Tok::RParen);
  n->body = parse_loop_body(s);
  return done(n);
}

Node* Parser::parse_return() {
  Pos s = start();
  if (!ctx_.in_function) {
    fail_here("A 'return' statement can only be used within a function body");
    return invalid();
  }
  next();
  ReturnStmt* n = mk<ReturnStmt>(s);
  // A line break, `;` or `}` after `return` ends the statement, so a value written on the next
  // line becomes a separate statement.
  if (!can_insert_semicolon()) n->argument = parse_expression();
  semicolon();
  return done(n);
}

// Parses `break` and `continue` with an optional label. With a label, the target is looked up
// among the current function's labels. Without one, the context must be a loop or, for `break`
// alone, a switch.
Node* Parser::parse_break_continue(bool is_break) {
  Pos s = start();
  next();
  Node* label = nullptr;
  // The label must be on the same line. A name on the next line starts a new statement, and an
  // unescaped reserved word is not taken as a label.
  if (at(Tok::Name) && !t().nl_before &&
      !(t().kw != Kw::None && is_reserved_word(t().kw) && !t().escaped)) {
    Ident* id = make_ident_from_token();
    label = id;
    const Label* l = find_label(id->name);
    // `break` may leave any labelled statement, but `continue` needs a label that mark_loop_labels
    // has tied to a loop. `a: { continue a; }` is refused.
    if (l != nullptr && !is_break && !l->is_loop) {
      fail("A 'continue' statement can only jump to a label of an enclosing iteration statement",
           id->span);
      return invalid();
    }
    if (l == nullptr) {
      fail("Undefined label '" + std::string(id->name.view()) + "'", id->span);
      return invalid();
    }
  } else if (is_break ? !(ctx_.in_iteration || ctx_.in_switch) : !ctx_.in_iteration) {
    fail(is_break
             ? "A 'break' statement can only be used within an enclosing iteration or switch "
               "statement"
             : "A 'continue' statement can only be used within an enclosing iteration statement",
         Span{s, last_end()});
    return invalid();
  }
  semicolon();
  if (is_break) {
    BreakStmt* n = mk<BreakStmt>(s);
    n->label = label;
    return done(n);
  }
  ContinueStmt* n = mk<ContinueStmt>(s);
  n->label = label;
  return done(n);
}

Node* Parser::parse_throw() {
  Pos s = start();
  next();
  // Unlike `return`, `throw` has no form without a value, so a line break after it is an error and
  // does not end the statement.
  if (t().nl_before) {
    fail("Line break not permitted here", Span{s, last_end()});
    return invalid();
  }
  ThrowStmt* n = mk<ThrowStmt>(s);
  n->argument = parse_expression();
  semicolon();
  return done(n);
}

Node* Parser::parse_try() {
  Pos s = start();
  next();
  TryStmt* n = mk<TryStmt>(s);
  n->block = parse_block();
  if (at_kw(Kw::Catch)) {
    Pos cs = start();
    next();
    CatchClause* c = mk<CatchClause>(cs);
    // The catch parameter gets a scope that is opened before it is declared and closed after the
    // body.
    push_scope(false);
    if (eat(Tok::LParen)) {
      c->param = parse_binding_pattern();
      // A plain name and a pattern are declared with different kinds, because JavaScript lets `var
      // e` repeat a simple catch parameter but not one bound by destructuring.
      declare_pattern(c->param,
                      c->param->kind == NodeKind::Ident ? DECL_CATCH_SIMPLE : DECL_CATCH_PATTERN);
      if (opt_.typescript && eat(Tok::Colon)) c->type_ann = parse_type();
      expect(Tok::RParen);
    }
    // Makes parse_block use the parameter's scope for the body. The flag is set only when a `{` is
    // there to use it and is cleared again afterwards, so no later block can pick it up.
    block_reuses_scope_ = track_scopes_ && at(Tok::LBrace);
    c->body = parse_block();
    block_reuses_scope_ = false;
    pop_scope();
    if (!failed_ && c->param) {
      // The catch parameter may not be redeclared lexically in the block.
      std::vector<Ident*> names;
      collect_bound_names(c->param, names);
      // Compares each pair of bound names once, so `catch ([a, a])` is reported at the second `a`.
      for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
          if (names[i]->name == names[j]->name) {
            fail("Duplicate binding '" + std::string(names[j]->name.view()) + "'", names[j]->span);
            return invalid();
          }
      // Only statements directly in the body are checked. `catch (e) { let e; }` is an error,
      // while a `let e` inside a further nested block just shadows the parameter. `var` is passed
      // over here.
      for (Node* st : c->body->as<BlockStmt>()->body) {
        std::vector<Ident*> decl;
        if (st->kind == NodeKind::VarDecl && st->as<VarDecl>()->var_kind != VarKind::Var) {
          for (Node* d : st->as<VarDecl>()->declarations)
            collect_bound_names(d->as<VarDeclarator>()->id, decl);
        } else if (st->kind == NodeKind::ClassDecl || st->kind == NodeKind::FunctionDecl) {
          Node* id = st->kind == NodeKind::ClassDecl ? st->as<ClassDecl>()->id
                                                     : st->as<FunctionDecl>()->id;
          if (id) decl.push_back(id->as<Ident>());
        }
        for (Ident* d : decl)
          for (Ident* p : names)
            if (d->name == p->name) {
              fail("Identifier '" + std::string(d->name.view()) + "' has already been declared",
                   d->span);
              return invalid();
            }
      }
    }
    n->handler = done(c);
  }
  if (eat_kw(Kw::Finally)) n->finalizer = parse_block();
  // `try {}` needs at least one of the two clauses. The `failed_` test keeps this message from
  // being raised after an earlier error.
  if (!n->handler && !n->finalizer && !failed_) {
    fail("Missing catch or finally after try", Span{s, last_end()});
    return invalid();
  }
  return done(n);
}

// All clauses share one scope, so a `let` in one case is visible in the next. `in_switch` allows
// an unlabelled `break` while the clauses are parsed.
Node* Parser::parse_switch() {
  Pos s = start();
  next();
  SwitchStmt* n = mk<SwitchStmt>(s);
  expect(Tok::LParen);
  n->discriminant = parse_expression();
  expect(Tok::RParen);
  expect(Tok::LBrace);
  bool saved = ctx_.in_switch;
  ctx_.in_switch = true;
  push_scope(false);
  std::size_t m = mark();
  bool seen_default = false;
  while (!at(Tok::RBrace) && !at(Tok::Eof)) {
    Pos cs = start();
    SwitchCase* c = mk<SwitchCase>(cs);
    if (eat_kw(Kw::Case)) {
      c->test = parse_expression();
    } else if (at_kw(Kw::Default)) {
      if (seen_default) {
        fail_here("More than one 'default' clause in switch statement");
        // Errors in the clause list leave the loop and do not return, so the scope is still popped
        // and `in_switch` is still restored below.
        break;
      }
      seen_default = true;
      next();
    } else {
      unexpected();
      break;
    }
    expect(Tok::Colon);
    // The clause's statements are stacked above the clauses already finished. They have to be
    // taken off before the clause itself is pushed, or the two lists would mix.
    std::size_t bm = mark();
    // A clause has no end marker of its own. It runs until the next `case` or `default`, or the
    // closing brace.
    while (!at(Tok::RBrace) && !at(Tok::Eof) && !at_kw(Kw::Case) && !at_kw(Kw::Default)) {
      Node* st = parse_statement_list_item();
      if (st) push(st);
    }
    c->body = take(bm);
    push(done(c));
  }
  n->cases = take(m);
  pop_scope();
  ctx_.in_switch = saved;
  expect(Tok::RBrace);
  return done(n);
}

Node* Parser::parse_with() {
  Pos s = start();
  if (ctx_.strict) {
    fail_here("'with' statements are not allowed in strict mode");
    return invalid();
  }
  next();
  WithStmt* n = mk<WithStmt>(s);
  expect(Tok::LParen);
  n->object = parse_expression();
  expect(Tok::RParen);
  forbid_labelled_function_ = true;
  n->body = parse_statement();
  return done(n);
}

// Parses `name: statement`, or else an expression statement. `await` and `yield` are ruled out as
// labels where they act as keywords. The next_plain_char test comes first, so peek() is not run
// for every statement that begins with a name. The token it returns then decides.
Node* Parser::parse_labeled_or_expression() {
  Pos s = start();
  bool forbid_labelled_function = forbid_labelled_function_;
  forbid_labelled_function_ = false;
  if (at(Tok::Name) && !(t().kw == Kw::Await && (ctx_.in_async || module_)) &&
      !(t().kw == Kw::Yield && (ctx_.in_generator || ctx_.strict)) &&
      !(is_reserved_word(t().kw) && !t().escaped) &&
      (lx_.next_plain_char() == ':' || lx_.next_plain_char() == '\0')) {
    Token n = peek();
    if (n.type == Tok::Colon) {
      const Token& tk = t();
      check_ident_reference(tk.value, tk.kw, tk.escaped, Span{start(), tok_end()});
      Ident* label = make_ident_from_token();
      // find_label sees only labels that are still open in this function. `a: a: x` is refused,
      // while `a: x; a: y;` is fine because the first label has been removed by then.
      if (find_label(label->name) != nullptr) {
        fail("Label '" + std::string(label->name.view()) + "' has already been declared",
             label->span);
        return invalid();
      }
      next();  // `:`
      // The label is recorded after the `:` is consumed, so that start() is the position of the
      // body. mark_loop_labels compares that position with the start of a loop.
      push_label(Label{label->name, s, start(), false});
      LabeledStmt* st = mk<LabeledStmt>(s);
      st->label = label;
      // A labelled function is allowed only in sloppy mode, only when the label is not itself the
      // body of a control statement, and not for generators.
      if (at_kw(Kw::Function)) {
        if (forbid_labelled_function) {
          fail_here("A labelled function declaration cannot be the body of a control statement");
          return invalid();
        }
        if (ctx_.strict) {
          fail_here(
              "In strict mode code, functions can only be declared at top level or inside a block");
          return invalid();
        }
        Token p = peek();
        if (p.type == Tok::Star) {
          fail_here("Generator declarations are not allowed in this position");
          return invalid();
        }
        st->body = parse_function_decl(start(), false, false, false);
      } else {
        // The ban is handed on through further labels, so `while (x) a: b: function f() {}` is
        // refused as well.
        forbid_labelled_function_ = forbid_labelled_function;
        st->body = parse_statement();
      }
      // Labels inside the body have already removed themselves, so the top entry is the one pushed
      // above.
      truncate_labels(labels_.size() - 1);
      (void)is_loop_kind;
      return done(st);
    }
  }
  ExprStmt* st = mk<ExprStmt>(s);
  st->expr = parse_expression();
  // `({a = 1})` could still have become a pattern while it was being parsed. Once the statement's
  // expression is finished without an assignment, the shorthand initializer is an error.
  if (!failed_ && !cover_inits_.empty()) {
    fail("Invalid shorthand property initializer", cover_inits_.back()->span);
    return invalid();
  }
  // The statement is complete: no spread of it can still become a rest element.
  if (speculating_ == 0) spread_with_comma_.clear();
  semicolon();
  return done(st);
}

// ---------------------------------------------------------------------------------------------
// Modules

Node* Parser::parse_module_export_name() {
  if (at(Tok::Str)) {
    // Module export names written as strings must be well-formed Unicode.
    std::string_view v = t().value;
    // In UTF-8, surrogates are encoded as the byte ED followed by A0 to BF, and the mask picks out
    // exactly that range. U+D800 is ED A0 80 and is refused, while U+D7FF is ED 9F BF and passes.
    // Writing the bound as `i + 2 < size` avoids an unsigned underflow for strings shorter than
    // two bytes.
    for (std::size_t i = 0; i + 2 < v.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(v[i]);
      if (c == 0xED && (static_cast<unsigned char>(v[i + 1]) & 0xE0) == 0xA0) {
        fail_here("An export name string must not contain lone surrogates");
        return invalid();
      }
    }
    return parse_string_literal();
  }
  // Any word is accepted at this point, including reserved ones, because `default` is a valid
  // export name. Callers check the name when it has to be a binding or a reference.
  if (!at(Tok::Name)) {
    unexpected();
    return invalid();
  }
  return make_ident_from_token();
}

// Parses the `with { type: "json" }` clause after a module specifier, or the `assert` spelling,
// which sets `is_assert`. It returns null when the option is off or no clause follows. The clause
// is stored as an object expression whose values are all strings.
Node* Parser::parse_attributes(bool* is_assert) {
  *is_assert = false;
  if (!opt_.import_attributes) return nullptr;
  if (at_kw(Kw::With)) {
    next();
  } else if (at_kw(Kw::Assert) && !t().nl_before) {
    *is_assert = true;
    next();
  } else {
    return nullptr;
  }
  Pos s = start();
  ObjectExpr* obj = mk<ObjectExpr>(s);
  expect(Tok::LBrace);
  std::size_t m = mark();
  std::vector<std::string_view> keys;
  while (!at(Tok::RBrace) && !at(Tok::Eof)) {
    Pos ps = start();
    Property* p = mk<Property>(ps);
    if (at(Tok::Str)) {
      p->key = parse_string_literal();
    } else if (at(Tok::Name)) {
      p->key = make_ident_from_token();
    } else {
      unexpected();
      break;
    }
    // Keys are compared by value, so `type` and `"type"` in the same clause are duplicates.
    std::string_view key = p->key->kind == NodeKind::StrLit ? p->key->as<StrLit>()->value
                                                            : p->key->as<Ident>()->name.view();
    for (std::string_view k : keys)
      if (k == key) {
        fail("Duplicate import attribute '" + std::string(key) + "'", p->key->span);
        return invalid();
      }
    keys.push_back(key);
    expect(Tok::Colon);
    if (!at(Tok::Str)) {
      fail("Only string literals are allowed as import attribute values", Span{start(), tok_end()});
      return invalid();
    }
    p->value = parse_string_literal();
    push(done(p));
    // A comma may come before the closing brace, because the loop condition tests for `}` again.
    if (!eat(Tok::Comma)) break;
  }
  obj->properties = take(m);
  expect(Tok::RBrace);
  return done(obj);
}

// Parses an import from the `import` keyword on. Specifiers gather on the scratch stack above `m`
// until they are moved into the node at the end. Every local name passes check_binding_name and is
// declared as lexical, except the name in TypeScript's `import x = ...`, which goes to
// parse_import_equals.
Node* Parser::parse_import_decl(Pos s) {
  // Outside a module this fails, but first it records that module syntax was seen and, if the goal
  // is Auto, that the input should be restarted as a module.
  if (!module_) {
    saw_module_syntax_ = true;
    restart_as_module_ = opt_.goal == ParseGoal::Auto;
    fail_here("Cannot use import statement outside a module");
    return invalid();
  }
  saw_module_syntax_ = true;
  next();  // import
  ImportDecl* d = mk<ImportDecl>(s);
  // TypeScript `import type`, keeping `import type from "m"` a default import named `type`.
  if (opt_.typescript && at_kw(Kw::Type)) {
    Token n = peek();
    bool type_only = false;
    if (n.type == Tok::LBrace || n.type == Tok::Star) {
      type_only = true;
    } else if (n.type == Tok::Name && !(n.kw == Kw::From && !n.escaped)) {
      type_only = true;
    } else if (n.type == Tok::Name && n.kw == Kw::From) {
      Lexer::State st = lx_.save();
      // Decides `import type from` by the word after `from`. If it is another `from`, as in
      // `import type from from "m"`, the import is type-only with a default named `from`. If it is
      // a string, `type` is the default import.
      lx_.next();
      lx_.next();
      type_only = lx_.type() == Tok::Name && lx_.token().kw == Kw::From;
      lx_.restore(st);
    }
    if (type_only) {
      next();
      d->type_only = true;
    }
  }
  std::size_t m = mark();
  // `import "m"` has no specifiers and no `from`, so it goes straight to the attributes.
  if (at(Tok::Str)) {
    if (d->type_only) {
      unexpected();
      return invalid();
    }
    d->source = parse_string_literal();
  } else {
    if (at(Tok::Name)) {
      Pos ls = start();
      check_binding_name(t().value, t().kw, t().escaped, Span{start(), tok_end()});
      Ident* local = make_ident_from_token();
      if (!(opt_.typescript && at(Tok::Eq))) declare_name(local, DECL_LEXICAL);
      if (opt_.typescript && at(Tok::Eq)) {
        // Drops whatever was put on the scratch stack since `m`, because the import-equals form
        // does not use this specifier list.
        scratch_.resize(m);
        return parse_import_equals(s, local, false, d->type_only);
      }
      ImportDefaultSpecifier* sp = mk<ImportDefaultSpecifier>(ls);
      sp->local = local;
      push(done(sp));
      // With no comma after the default import, `from` must follow. With one, a namespace or a
      // braced list may come next, as in `import a, * as b from "m"`.
      if (!eat(Tok::Comma)) goto from_clause;
    }
    if (at(Tok::Star)) {
      Pos ns = start();
      next();
      expect_kw(Kw::As);
      ImportNamespaceSpecifier* sp = mk<ImportNamespaceSpecifier>(ns);
      check_binding_name(t().value, t().kw, t().escaped, Span{start(), tok_end()});
      if (!at(Tok::Name)) {
        unexpected();
        return invalid();
      }
      sp->local = make_ident_from_token();
      declare_name(sp->local->as<Ident>(), DECL_LEXICAL);
      push(done(sp));
    } else if (at(Tok::LBrace)) {
      next();
      while (!at(Tok::RBrace) && !at(Tok::Eof)) {
        Pos ss = start();
        ImportSpecifier* sp = mk<ImportSpecifier>(ss);
        if (opt_.typescript && at_kw(Kw::Type)) {
          Token n = peek();
          // Here `type` is a modifier or a name depending on what follows. `{ type }` and `{ type
          // as x }` import something called `type`, while `{ type x }` is type-only.
          bool type_mod = true;
          if (n.type == Tok::Comma || n.type == Tok::RBrace) {
            type_mod = false;
          } else if (n.type == Tok::Name && n.kw == Kw::As && !n.escaped) {
            Lexer::State st = lx_.save();
            lx_.next();
            lx_.next();
            // A second `as` needs one more token. `{ type as as }` renames `type` to `as`, but `{
            // type as as x }` is a type-only import of `as` renamed to `x`. With no second `as`,
            // `{ type as }` is a type-only import of `as`.
            if (lx_.type() == Tok::Name && lx_.token().kw == Kw::As) {
              lx_.next();
              type_mod = lx_.type() == Tok::Name;
            } else {
              type_mod = !(lx_.type() == Tok::Name);
            }
            lx_.restore(st);
          }
          if (type_mod) {
            next();
            sp->type_only = true;
          }
        }
        Node* imported = parse_module_export_name();
        if (failed_) return invalid();
        if (eat_kw(Kw::As)) {
          sp->imported = imported;
          if (!at(Tok::Name)) {
            unexpected();
            return invalid();
          }
          check_binding_name(t().value, t().kw, t().escaped, Span{start(), tok_end()});
          sp->local = make_ident_from_token();
        } else {
          // A string such as `"a-b"` cannot serve as a local variable name, so it has to be
          // renamed.
          if (imported->kind != NodeKind::Ident) {
            fail("A string import name must be followed by 'as'", imported->span);
            return invalid();
          }
          Ident* id = imported->as<Ident>();
          // The token is gone by now, so whether the name was written with an escape is worked out
          // by comparing its source text with its decoded value. Any difference means an escape
          // was used.
          std::string_view text = lx_.text().substr(id->span.start - lx_.base(), id->span.size());
          Kw kw = keyword_of(id->name.view());
          check_binding_name(id->name.view(), kw, text != id->name.view(), id->span);
          sp->local = id;
        }
        declare_name(sp->local->as<Ident>(), DECL_LEXICAL);
        push(done(sp));
        if (!eat(Tok::Comma)) break;
      }
      expect(Tok::RBrace);
    } else if (d->specifiers.empty() && mark() == m) {
      unexpected();
      return invalid();
    }
  from_clause:
    expect_kw(Kw::From);
    if (!at(Tok::Str)) {
      if (!failed_)
        fail("Expected a module specifier string, got '" + describe_current() + "'",
             Span{start(), tok_end()});
      return invalid();
    }
    d->source = parse_string_literal();
  }
  d->specifiers = take(m);
  d->attributes = parse_attributes(&d->attributes_assert);
  semicolon();
  return done(d);
}

// Parses every form of export from the `export` keyword on. Forms that begin with a fixed token
// are tried first: the TypeScript ones, then `*`, `{` and `default`. What remains must be a
// declaration. `s` is the position of `export`, while `ds` below marks where the declaration
// itself starts.
Node* Parser::parse_export_decl(Pos s) {
  // Handled as in parse_import_decl: with the Auto goal, the failure also asks for a restart as a
  // module.
  if (!module_) {
    saw_module_syntax_ = true;
    restart_as_module_ = opt_.goal == ParseGoal::Auto;
    fail_here("Cannot use export statement outside a module");
    return invalid();
  }
  saw_module_syntax_ = true;
  next();  // export
  if (!parse_decorators_after_export()) return invalid();
  if (opt_.typescript) {
    if (at(Tok::Eq)) {
      next();
      TsExportAssignment* n = mk<TsExportAssignment>(s);
      n->expr = parse_expression();
      semicolon();
      return done(n);
    }
    if (at_kw(Kw::As)) {
      next();
      expect_kw(Kw::Namespace);
      TsNamespaceExport* n = mk<TsNamespaceExport>(s);
      n->id = parse_binding_ident();
      semicolon();
      return done(n);
    }
    if (at_kw(Kw::Import)) {
      next();
      bool type_only = false;
      // `type` is a modifier only when another name follows. In `export import type = a.b` it is
      // the name being declared.
      if (at_kw(Kw::Type) && peek().type == Tok::Name) {
        next();
        type_only = true;
      }
      Node* id = parse_binding_ident();
      if (failed_) return invalid();
      return parse_import_equals(s, id->as<Ident>(), true, type_only);
    }
  }
  bool type_only = false;
  if (opt_.typescript && at_kw(Kw::Type)) {
    Token n = peek();
    // Only `export type {` and `export type *` are handled here. `export type X = ...` keeps its
    // `type` token and reaches try_parse_ts_declaration at the end.
    if (n.type == Tok::LBrace || n.type == Tok::Star) {
      next();
      type_only = true;
    }
  }
  if (at(Tok::Star)) {
    next();
    ExportAllDecl* n = mk<ExportAllDecl>(s);
    n->type_only = type_only;
    // `export *` leaves `exported` unset, while `export * as ns` stores the name.
    if (eat_kw(Kw::As)) n->exported = parse_module_export_name();
    expect_kw(Kw::From);
    if (!at(Tok::Str)) {
      if (!failed_)
        fail("Expected a module specifier string, got '" + describe_current() + "'",
             Span{start(), tok_end()});
      return invalid();
    }
    n->source = parse_string_literal();
    n->attributes = parse_attributes(&n->attributes_assert);
    semicolon();
    return done(n);
  }
  if (at(Tok::LBrace)) {
    next();
    ExportNamedDecl* n = mk<ExportNamedDecl>(s);
    n->type_only = type_only;
    std::size_t m = mark();
    while (!at(Tok::RBrace) && !at(Tok::Eof)) {
      Pos ss = start();
      ExportSpecifier* sp = mk<ExportSpecifier>(ss);
      if (opt_.typescript && at_kw(Kw::Type)) {
        Token nx = peek();
        if (nx.type == Tok::Name || nx.type == Tok::Str) {
          // `{ type x }` is a type-only export, and `{ type as x }` exports a binding called
          // `type` under the name `x`. If a second `as` follows, as in `{ type as as x }`, the
          // first `as` is the exported name and `type` is the modifier.
          if (!(nx.kw == Kw::As && !nx.escaped) || [&] {
                Lexer::State st = lx_.save();
                lx_.next();
                lx_.next();
                bool r = lx_.type() == Tok::Name && lx_.token().kw == Kw::As;
                lx_.restore(st);
                return r;
              }()) {
            next();
            sp->type_only = true;
          }
        }
      }
      sp->local = parse_module_export_name();
      if (eat_kw(Kw::As)) sp->exported = parse_module_export_name();
      push(done(sp));
      if (!eat(Tok::Comma)) break;
    }
    expect(Tok::RBrace);
    n->specifiers = take(m);
    // Whether the names refer to local bindings is known only once the list has ended, so the
    // checks on them wait until here. `export { default } from "m"` is valid, but `export {
    // default }` is not.
    if (at_kw(Kw::From)) {
      next();
      if (!at(Tok::Str)) {
        if (!failed_)
          fail("Expected a module specifier string, got '" + describe_current() + "'",
               Span{start(), tok_end()});
        return invalid();
      }
      n->source = parse_string_literal();
      n->attributes = parse_attributes(&n->attributes_assert);
    } else if (!failed_) {
      // Without `from`, each local name is a reference: no strings, no reserved words.
      for (Node* spn : n->specifiers) {
        Node* local = spn->as<ExportSpecifier>()->local;
        if (local->kind == NodeKind::StrLit) {
          fail("A string cannot be exported as a local binding; use 'export { ... } from'",
               local->span);
          return invalid();
        }
        Ident* id = local->as<Ident>();
        // The keyword is looked up again from the name's text, because the original token is no
        // longer available.
        Kw kw = keyword_of(id->name.view());
        if ((kw != Kw::None && is_reserved_word(kw)) ||
            (kw != Kw::None && is_strict_reserved_word(kw)) || (kw == Kw::Await && module_)) {
          fail("'" + std::string(id->name.view()) + "' is a reserved word and cannot be exported",
               id->span);
          return invalid();
        }
      }
    }
    semicolon();
    return done(n);
  }
  if (at_kw(Kw::Default)) {
    next();
    if (!parse_decorators_after_export()) return invalid();
    Pos ds = start();
    if (at_kw(Kw::Function)) {
      ExportDefaultDecl* n = mk<ExportDefaultDecl>(s);
      n->declaration = parse_function_decl(ds, false, false, true);
      return done(n);
    }
    // at_async_function has to be tested while `async` is still the current token. It is consumed
    // afterwards, and `ds` keeps its position as the start of the function.
    if (at_async_function()) {
      ExportDefaultDecl* n = mk<ExportDefaultDecl>(s);
      next();
      n->declaration = parse_function_decl(ds, true, false, true);
      return done(n);
    }
    if (at_kw(Kw::Class)) {
      ExportDefaultDecl* n = mk<ExportDefaultDecl>(s);
      n->declaration = parse_class(ds, true, false, false, true);
      return done(n);
    }
    if (opt_.typescript) {
      if (at_kw(Kw::Abstract) && peek().kw == Kw::Class) {
        next();
        ExportDefaultDecl* n = mk<ExportDefaultDecl>(s);
        n->declaration = parse_class(ds, true, false, true, true);
        return done(n);
      }
      if (at_kw(Kw::Interface)) {
        Token nx = peek();
        // `interface` begins a declaration only if a name follows on the same line. Otherwise it
        // is an ordinary identifier and is exported as an expression.
        if (nx.type == Tok::Name && !nx.nl_before) {
          next();
          ExportDefaultDecl* n = mk<ExportDefaultDecl>(s);
          n->declaration = parse_interface(ds, false);
          return done(n);
        }
      }
    }
    ExportDefaultExpr* n = mk<ExportDefaultExpr>(s);
    // One assignment expression is allowed, so a comma after it is not read as part of the value.
    n->expr = parse_assign();
    if (!failed_ && !cover_inits_.empty()) {
      fail("Invalid shorthand property initializer", cover_inits_.back()->span);
      return invalid();
    }
    semicolon();
    return done(n);
  }
  // export declaration
  Pos ds = start();
  ExportNamedDecl* n = mk<ExportNamedDecl>(s);
  Node* decl = nullptr;
  if (at_kw(Kw::Var) || at_kw(Kw::Let) || at_kw(Kw::Const)) {
    // `const enum` has to be recognised before the general `const` case, which would treat `enum`
    // as a variable name.
    if (opt_.typescript && at_kw(Kw::Const) && peek().kw == Kw::Enum) {
      next();
      next();
      decl = parse_enum(ds, true, false);
    } else {
      VarKind k = at_kw(Kw::Var) ? VarKind::Var : at_kw(Kw::Let) ? VarKind::Let : VarKind::Const;
      next();
      decl = parse_var_decl(k, false, ds);
      // Only variable declarations end with a semicolon here. Function and class declarations need
      // none, so their branches do not ask for it.
      semicolon();
      done(decl);
    }
  } else if (at_kw(Kw::Function)) {
    decl = parse_function_decl(ds, false, false, false);
  } else if (at_async_function()) {
    next();
    decl = parse_function_decl(ds, true, false, false);
  } else if (at_kw(Kw::Class)) {
    decl = parse_class(ds, true, false, false, false);
  } else if (opt_.typescript) {
    decl = try_parse_ts_declaration(ds);
    // Null without a failure means that nothing after `export` could start a declaration, so the
    // current token is reported.
    if (!decl && !failed_) {
      unexpected();
      return invalid();
    }
  } else {
    unexpected();
    return invalid();
  }
  n->declaration = decl;
  return done(n);
}

}  // namespace varlo::js::detail
