/*
 * Turns source text into a syntax tree, or into the first error found. The entry points at the end
 * choose script or module rules and build a fresh Parser for each attempt, while nodes go into the
 * caller's AstContext and outlive it. Once an error is recorded, the lexer is held at end of input
 * so that grammar code unwinds without checking after each step. Speculation lets an attempt be
 * undone by saving the lexer, the context and the heights of the parser's stacks. Finished child
 * nodes collect on one scratch stack until take() copies them into a list.
 */
#include "varlo/js/parser.h"

#include <cstdio>

#include "parser_impl.h"
#include "varlo/js/stack_guard.h"

namespace varlo::js {
namespace detail {

Parser::Parser(std::string_view text, Pos base, AstContext& cx, const ParseOptions& options,
               bool module)
    : lx_(text, base, cx.arena, LexerOptions{!module, true, options.scan_width}),
      cx_(cx),
      opt_(options),
      module_(module) {
  scratch_.reserve(256);
  // Both options are needed: a declaration file parsed without TypeScript is not ambient.
  ctx_.in_ambient = options.declaration_file && options.typescript;
  // Also decides whether module exports are checked, since that check looks names up in the
  // tracked scopes.
  track_scopes_ = !options.typescript;
  if (module) {
    ctx_.strict = true;
    ctx_.top_level_await = true;
    // Await at module top level has its own flag, so in_async stays reserved for async functions.
    ctx_.in_async = false;
  }
}

// Stacks are saved by size, not copied, so an attempt may push and pop above these marks but must
// not pop below them: rollback could cut the extra entries but not bring lost ones back.
Speculation::Speculation(Parser& parser)
    : p(parser),
      lexer(parser.lx_.save()),
      ctx(parser.ctx_),
      scratch(parser.scratch_.size()),
      labels(parser.labels_.size()),
      spreads(parser.spread_with_comma_.size()),
      cover_inits(parser.cover_inits_.size()),
      in_cond_consequent(parser.in_cond_consequent_),
      no_in(parser.no_in_),
      no_conditional_types(parser.no_conditional_types_),
      scope_depth(parser.scope_depth_),
      scope_undo(parser.scope_undo_.size()),
      private_scopes(parser.private_scopes_.size()),
      private_refs(parser.private_refs_.size()) {
  // A counter rather than a flag, because attempts nest. The destructor lowers it whether or not
  // the attempt was rolled back.
  ++p.speculating_;
}

// Leaves not_arrow_ and not_type_args_ alone, so positions that failed stay known when the text is
// parsed again. Nodes made during the attempt are not freed; they only drop out of the lists.
void Speculation::rollback() {
  p.lx_.restore(lexer);
  p.ctx_ = ctx;
  p.scratch_.resize(scratch);
  p.truncate_labels(labels);
  p.spread_with_comma_.resize(spreads);
  p.cover_inits_.resize(cover_inits);
  p.in_cond_consequent_ = in_cond_consequent;
  p.no_in_ = no_in;
  p.no_conditional_types_ = no_conditional_types;
  // Newest first, because remove_last() drops the tail of a scope's names. If `x` was added as
  // DECL_PARAM (8) and then became 9 with DECL_VAR, the first step puts 8 back and the second
  // removes `x`.
  while (p.scope_undo_.size() > scope_undo) {
    ScopeUndo u = p.scope_undo_.back();
    p.scope_undo_.pop_back();
    if (u.scope >= scope_depth) continue;  // that scope is discarded anyway
    Scope& sc = p.scopes_[u.scope];
    if (u.added)
      sc.remove_last();
    else if (std::uint8_t* k = sc.find(u.name))
      *k = u.old_kind;
  }
  // Only the depth moves back; scopes_ keeps its elements, and so their storage, for reuse.
  p.scope_depth_ = scope_depth;
  p.private_scopes_.resize(private_scopes);
  p.private_refs_.resize(private_refs);
  // fail() had forced the lexer to end of input. The lexer state restored above and this cleared
  // flag together let parsing go on.
  p.failed_ = false;
  p.error_ = ParseError{};
}

// After a failure this keeps yielding end of input, so loops waiting for a closing token can stop.
// A lexer error becomes a parse error here, which spares the grammar code from testing for
// Tok::Error.
void Parser::next() {
  if (failed_) {
    lx_.force_eof();
    return;
  }
  lx_.next();
  if (lx_.type() == Tok::Error) {
    const Token& tk = lx_.token();
    fail(lx_.error_message(), Span{lx_.pos_of(tk.start), lx_.pos_of(tk.end)});
  }
}

// Goes to the lexer directly, not through Parser::next(), so a bad token ahead is returned as
// Tok::Error without failing the parse.
Token Parser::peek() {
  Lexer::State s = lx_.save();
  lx_.next();
  Token r = lx_.token();
  lx_.restore(s);
  return r;
}

std::string Parser::describe_current() const {
  const Token& tk = t();
  switch (tk.type) {
    case Tok::Eof:
      return "<eof>";
    case Tok::Name:
    case Tok::PrivateName:
    case Tok::Num:
    case Tok::BigInt:
    case Tok::Str:
    case Tok::Template:
    case Tok::Regex:
    case Tok::JSXText: {
      std::string_view raw = lx_.text().substr(tk.start, tk.end - tk.start);
      // Keeps messages short: a 40-byte string literal is shown as its first 29 bytes plus three
      // dots, 32 in all.
      if (raw.size() > 32) return std::string(raw.substr(0, 29)) + "...";
      return std::string(raw);
    }
    default:
      return std::string(token_text(tk.type));
  }
}

// The first error wins, as later ones are mostly consequences of it.
void Parser::fail(std::string message, Span span) {
  if (failed_) return;
  failed_ = true;
  error_.message = std::move(message);
  error_.span = span;
  lx_.force_eof();
}

void Parser::unexpected() {
  if (failed_) return;
  if (at(Tok::Eof)) {
    // There is no token to underline, so the span is empty.
    fail("Unexpected end of input", Span{start(), start()});
    return;
  }
  fail("Unexpected token `" + describe_current() + "`", Span{start(), tok_end()});
}

// One node is shared by all failing callers, so its span is that of the first request and it must
// not be altered for a single use.
Node* Parser::invalid() {
  if (invalid_ == nullptr) invalid_ = cx_.arena.make<Invalid>(Span{start(), start()});
  return invalid_;
}

void Parser::expect(Tok k) {
  if (at(k)) {
    next();
    return;
  }
  // fail() would ignore the call anyway; returning early avoids building a message at each level
  // while a failed parse unwinds.
  if (failed_) return;
  fail("Expected '" + std::string(token_text(k)) + "', got '" + describe_current() + "'",
       Span{start(), tok_end()});
}

void Parser::expect_kw(Kw k) {
  if (at_kw(k)) {
    next();
    return;
  }
  if (failed_) return;
  std::string word(keyword_text(k));
  fail("Expected '" + word + "', got '" + describe_current() + "'", Span{start(), tok_end()});
}

// In `A<B<C>>` the inner list takes the first `>` of `>>` and leaves the second for the outer
// list. `<<` and `<=` are turned away before the split, so the error quotes the whole token.
void Parser::expect_gt() {
  if (at(Tok::Shl) || at(Tok::LtEq)) {
    unexpected();
    return;
  }
  lx_.split_first_char();
  expect(Tok::Gt);
}

// Automatic semicolon insertion: a closing brace, the end of input or a line break before the
// current token ends the statement too. That token is not consumed, so the enclosing block still
// finds its `}`.
void Parser::semicolon() {
  if (eat(Tok::Semi)) return;
  if (at(Tok::RBrace) || at(Tok::Eof) || t().nl_before) return;
  if (failed_) return;
  fail("Expected ';', got '" + describe_current() + "'", Span{start(), tok_end()});
}

// Pops what was pushed since mark() returned `m`. With m = 3 and five entries, it copies entries 3
// and 4 and leaves three. Inner lists must be taken before outer ones, and `m` must not exceed the
// current size or the unsigned count wraps.
NodeList Parser::take(std::size_t m) {
  std::uint32_t n = static_cast<std::uint32_t>(scratch_.size() - m);
  Node** data = cx_.arena.make_array<Node*>(n);
  for (std::uint32_t i = 0; i < n; ++i) data[i] = scratch_[m + i];
  scratch_.resize(m);
  return NodeList(data, n);
}

// The caller must already have checked that the token is a name. The value is read before next()
// replaces the token, and done() comes after it because the end position is that of the previous
// token.
Ident* Parser::make_ident_from_token() {
  Ident* id = mk<Ident>(start());
  id->name = intern(t().value);
  next();
  return done(id);
}

Program* Parser::parse_program() {
  Program* prog = mk<Program>(lx_.pos_of(0));
  prog->has_shebang = lx_.has_shebang();
  prog->shebang = lx_.shebang();
  next();
  push_scope(true);
  std::size_t m = mark();
  parse_directives_and_body(m, true, false);
  prog->body = take(m);
  pop_scope();
  // Runs after pop_scope() yet reads scopes_[0], so it depends on popping leaving the top scope's
  // names in place.
  if (!failed_ && module_ && track_scopes_) check_module_exports(prog);
  if (!failed_ && !at(Tok::Eof)) unexpected();
  prog->is_module = module_;
  // The program spans the whole text, including whitespace and comments after the last statement.
  prog->span.end = lx_.pos_of(static_cast<std::uint32_t>(lx_.text().size()));
  return prog;
}

void Parser::check_module_exports(Program* prog) {
  // Exported names are unique, and a local export names a top-level binding.
  std::vector<std::pair<std::string_view, Span>> exported;
  auto add = [&](std::string_view name, Span span) {
    for (const auto& e : exported)
      if (e.first == name) {
        // The span is that of the later export, the one that repeats the name.
        fail(message_with("Duplicate export of '", name, "'"), span);
        return;
      }
    exported.emplace_back(name, span);
  };
  // Export names may be strings, so `a as "b"` clashes with a plain `b`.
  auto name_of = [](Node* n) {
    return n->kind == NodeKind::StrLit ? n->as<StrLit>()->value : n->as<Ident>()->name.view();
  };
  std::vector<Ident*> names;
  for (Node* item : prog->body) {
    if (failed_) return;
    switch (item->kind) {
      case NodeKind::ExportNamedDecl: {
        ExportNamedDecl* e = item->as<ExportNamedDecl>();
        if (e->declaration) {
          names.clear();
          Node* d = e->declaration;
          if (d->kind == NodeKind::VarDecl) {
            // A pattern can bind several names: `export const {a, b: [c]} = x` exports `a` and
            // `c`.
            for (Node* v : d->as<VarDecl>()->declarations)
              collect_bound_names(v->as<VarDeclarator>()->id, names);
          } else if (d->kind == NodeKind::FunctionDecl && d->as<FunctionDecl>()->id) {
            names.push_back(d->as<FunctionDecl>()->id->as<Ident>());
          } else if (d->kind == NodeKind::ClassDecl && d->as<ClassDecl>()->id) {
            names.push_back(d->as<ClassDecl>()->id->as<Ident>());
          }
          for (Ident* id : names) add(id->name.view(), id->span);
          break;
        }
        for (Node* sn : e->specifiers) {
          ExportSpecifier* sp = sn->as<ExportSpecifier>();
          // For `a as b` the name that must be unique is `b`, while the one that must be declared
          // is `a`.
          Node* out = sp->exported ? sp->exported : sp->local;
          add(name_of(out), out->span);
          if (failed_) return;
          // With a `from` source the local name belongs to the other module, so it is not looked
          // up here.
          if (!e->source && sp->local->kind == NodeKind::Ident) {
            Ident* local = sp->local->as<Ident>();
            if (scopes_.empty() || scopes_[0].find(local->name) == nullptr) {
              fail(message_with("Export '", local->name.view(), "' is not defined"), local->span);
              return;
            }
          }
        }
        break;
      }
      case NodeKind::ExportDefaultDecl:
      case NodeKind::ExportDefaultExpr:
        // Shares the list with specifiers, so `export { a as default }` next to `export default`
        // is a duplicate.
        add("default", item->span);
        break;
      case NodeKind::ExportAllDecl:
        // `export * as ns` adds `ns`; a bare `export *` names nothing that can be compared here.
        if (Node* ex = item->as<ExportAllDecl>()->exported) add(name_of(ex), ex->span);
        break;
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportSpecifier, Ident, PrivateName,
            ThisExpr, SuperExpr, NullLit, BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit,
            TemplateElement, TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement,
            FunctionExpr, ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
            ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
            YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef,
            PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement,
            JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute,
            JSXSpreadAttribute, JSXMemberExpr, JSXNamespacedName, JSXText, JSXExprContainer,
            JSXEmptyExpr, JSXSpreadChild, TsAsExpr, TsSatisfiesExpr, TsConstAssertion,
            TsTypeAssertion, TsNonNullExpr, TsInstantiation, TsInterfaceDecl, TsInterfaceBody,
            TsTypeAliasDecl, TsEnumDecl, TsEnumMember, TsModuleDecl, TsModuleBlock, TsImportEquals,
            TsExternalModuleRef, TsExportAssignment, TsNamespaceExport, TsKeywordType, TsThisType,
            TsTypeRef, TsQualifiedName, TsTypeArgs, TsTypeParamDecl, TsTypeParam, TsArrayType,
            TsTupleType, TsNamedTupleMember, TsOptionalType, TsRestType, TsUnionType,
            TsIntersectionType, TsConditionalType, TsInferType, TsParenthesizedType, TsFunctionType,
            TsConstructorType, TsTypeLiteral, TsTypeOperator, TsIndexedAccessType, TsMappedType,
            TsLiteralType, TsTemplateLiteralType, TsTypeQuery, TsImportType, TsTypePredicate,
            TsPropertySignature, TsMethodSignature, TsCallSignature, TsConstructSignature,
            TsIndexSignature, TsExprWithTypeArgs, Invalid)
        break;
    }
  }
}

// The expression must fill the text: in `a b` the leftover `b` is an error.
Node* Parser::parse_standalone_expression() {
  next();
  Node* e = parse_expression();
  if (!failed_ && !at(Tok::Eof)) unexpected();
  return e;
}

}  // namespace detail

namespace {

// Both flags are written before the failure test, because the caller needs them most when the run
// failed. Comments are handed over only on success, so a failed attempt adds none to the store.
Result<Program*, ParseError> run(std::string_view text, Pos base, AstContext& cx,
                                 const ParseOptions& options, bool module, CommentStore* comments,
                                 bool* restart, bool* saw_module) {
  detail::Parser p(text, base, cx, options, module);
  Program* prog = p.parse_program();
  *restart = p.wants_module_restart();
  *saw_module = p.saw_module_syntax();
  if (p.failed()) return unexpected(p.error());
  if (comments) p.lexer().flush_comments(*comments);
  return prog;
}

}  // namespace

Result<Program*, ParseError> parse_program(std::string_view text, Pos base, AstContext& cx,
                                           const ParseOptions& options, CommentStore* comments) {
  // Keeps base + size below 0xFFFFFFF0: with base 100 the text must be shorter than 0xFFFFFF8C
  // bytes. Subtracting from the limit avoids a sum that could wrap.
  if (text.size() >= 0xFFFFFFF0u - base) {
    return unexpected(ParseError{"Source text is too large", Span{base, base}});
  }
  bool restart = false;
  bool saw_module = false;
  switch (options.goal) {
    case ParseGoal::Script:
      return run(text, base, cx, options, false, comments, &restart, &saw_module);
    case ParseGoal::Module:
      return run(text, base, cx, options, true, comments, &restart, &saw_module);
    case ParseGoal::Auto:
      break;
  }
  // A script until an import or export declaration shows the text is a module.
  auto script = run(text, base, cx, options, false, comments, &restart, &saw_module);
  if (script.has_value()) return script;
  if (restart) return run(text, base, cx, options, true, comments, &restart, &saw_module);
  // Module-only syntax may come before the first import (for example top-level await): the
  // text is a module if it parses as one and holds module syntax.
  auto as_module = run(text, base, cx, options, true, nullptr, &restart, &saw_module);
  // `saw_module` now describes the module run, as each run overwrites it.
  if (as_module.has_value() && saw_module) {
    // Parses once more, only to collect the comments.
    if (comments) return run(text, base, cx, options, true, comments, &restart, &saw_module);
    return as_module;
  }
  // When neither reading is accepted, the caller gets the script error, not the module one.
  return script;
}

// Uses script rules whatever options.goal says, and comments are not collected.
Result<Node*, ParseError> parse_expression(std::string_view text, Pos base, AstContext& cx,
                                           const ParseOptions& options) {
  detail::Parser p(text, base, cx, options, false);
  Node* e = p.parse_standalone_expression();
  if (p.failed()) return unexpected(p.error());
  return e;
}

}  // namespace varlo::js
