// Internal state and grammar functions of the parser (see parser.h).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "varlo/js/ast.h"
#include "varlo/js/ast_context.h"
#include "varlo/js/lexer.h"
#include "varlo/js/parser.h"

namespace varlo::js::detail {

// `before` + `name` + `after`, for messages that quote a name.
inline std::string message_with(std::string_view before, std::string_view name,
                                std::string_view after) {
  std::string m;
  m.reserve(before.size() + name.size() + after.size());
  m.append(before).append(name).append(after);
  return m;
}

// Per-function grammar context, saved and restored around function and class boundaries.
struct Context {
  bool strict = false;
  bool in_function = false;     // `return` allowed
  bool in_async = false;        // `await` is an operator
  bool in_generator = false;    // `yield` is an operator
  bool in_class_field = false;  // `arguments` not allowed
  bool in_static_block = false;
  bool allow_new_target = false;
  bool allow_super_prop = false;
  bool allow_super_call = false;
  bool in_params = false;   // `yield` and `await` expressions are errors
  bool in_ambient = false;  // TypeScript `declare` context
  bool in_iteration = false;
  bool in_switch = false;
  bool top_level_await = false;  // module top level
  std::uint32_t label_base = 0;
};

struct Label {
  Atom name;
  Pos label_start;
  Pos body_start;
  bool is_loop;
  // The index of the enclosing label of the same name (in an enclosing function), or kNone.
  std::uint32_t shadowed = kNone;
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
};

// What a name is bound as in one scope (bits, a name may be both a parameter and a var).
enum DeclKind : std::uint8_t {
  DECL_VAR = 1,
  DECL_LEXICAL = 2,
  DECL_BLOCK_FUNCTION = 4,  // a sloppy-mode function declaration in a block
  DECL_PARAM = 8,
  DECL_CATCH_SIMPLE = 16,  // `catch (e)`: a `var e` inside is allowed
  DECL_CATCH_PATTERN = 32,
};

// The names declared in one scope, for redeclaration errors. Small scopes are searched
// linearly; large ones get an open-addressing index. Storage is kept across reuse, so steady
// state parsing allocates nothing here.
struct Scope {
  bool function_top = false;
  std::vector<std::pair<Atom, std::uint8_t>> names;
  std::vector<std::uint32_t> index;  // position + 1 in names, 0 = empty; size a power of two

  static constexpr std::size_t LINEAR_LIMIT = 16;

  void clear(bool top) {
    function_top = top;
    names.clear();
    index.clear();
  }
  static std::size_t hash(Atom a) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(a.data()) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 20);
  }
  std::uint8_t* find(Atom name) {
    if (index.empty()) {
      for (auto& [n, k] : names)
        if (n == name) return &k;
      return nullptr;
    }
    std::size_t mask = index.size() - 1;
    for (std::size_t i = hash(name) & mask;; i = (i + 1) & mask) {
      std::uint32_t v = index[i];
      if (v == 0) return nullptr;
      if (names[v - 1].first == name) return &names[v - 1].second;
    }
  }
  void insert_index(std::uint32_t pos) {
    std::size_t mask = index.size() - 1;
    std::size_t i = hash(names[pos].first) & mask;
    while (index[i] != 0) i = (i + 1) & mask;
    index[i] = pos + 1;
  }
  void rebuild_index() {
    std::size_t size = 64;
    while (size < names.size() * 2) size *= 2;
    index.assign(size, 0);
    for (std::uint32_t i = 0; i < names.size(); ++i) insert_index(i);
  }
  void add(Atom name, std::uint8_t kind) {
    names.emplace_back(name, kind);
    if (!index.empty()) {
      if (names.size() * 2 > index.size())
        rebuild_index();
      else
        insert_index(static_cast<std::uint32_t>(names.size() - 1));
    } else if (names.size() > LINEAR_LIMIT) {
      rebuild_index();
    }
  }
  void remove_last() {
    names.pop_back();
    if (!index.empty()) rebuild_index();
  }
};

struct ScopeUndo {
  std::uint32_t scope;
  Atom name;
  std::uint8_t old_kind;
  bool added;
};

// How a parenthesised arrow head looks from its first tokens.
enum class Tri : std::uint8_t { False, True, Unknown };

class Parser {
 public:
  Parser(std::string_view text, Pos base, AstContext& cx, const ParseOptions& options, bool module);

  Program* parse_program();
  void check_module_exports(Program* prog);
  Node* parse_standalone_expression();

  bool failed() const { return failed_; }
  const ParseError& error() const { return error_; }
  bool saw_module_syntax() const { return saw_module_syntax_; }
  bool wants_module_restart() const { return restart_as_module_; }
  Lexer& lexer() { return lx_; }

 private:
  friend struct Speculation;

  // ---- tokens
  const Token& t() const { return lx_.token(); }
  Tok ty() const { return lx_.token().type; }
  bool at(Tok k) const { return lx_.token().type == k; }
  bool at_kw(Kw k) const {
    const Token& tk = lx_.token();
    return tk.type == Tok::Name && tk.kw == k && !tk.escaped;
  }
  bool at_name() const { return lx_.token().type == Tok::Name; }
  Pos start() const { return lx_.pos_of(lx_.token().start); }
  Pos tok_end() const { return lx_.pos_of(lx_.token().end); }
  Pos last_end() const { return lx_.pos_of(lx_.prev_end()); }
  Span span_from(Pos s) const { return Span{s, last_end()}; }
  void next();
  bool eat(Tok k) {
    if (!at(k)) return false;
    next();
    return true;
  }
  bool eat_kw(Kw k) {
    if (!at_kw(k)) return false;
    next();
    return true;
  }
  void expect(Tok k);
  void expect_kw(Kw k);
  void expect_gt();  // `>` closing type arguments, splitting `>>` and the like
  // `<` opening type arguments; `<<` counts too (its second `<` opens a type parameter list,
  // as in `f<<T>(x: T) => T>`), and parse_type_args splits it.
  bool at_type_args() const { return at(Tok::Lt) || at(Tok::Shl); }
  void semicolon();
  bool can_insert_semicolon() const {
    return at(Tok::Semi) || at(Tok::RBrace) || at(Tok::Eof) || t().nl_before;
  }
  // Peeks at the token after the current one.
  Token peek();
  std::string describe_current() const;

  // ---- errors
  void fail(std::string message, Span span);
  void fail_here(std::string message) { fail(std::move(message), Span{start(), tok_end()}); }
  void unexpected();
  Node* invalid();

  // ---- nodes and lists
  template <class T>
  T* mk(Pos s) {
    return cx_.arena.make<T>(Span{s, s});
  }
  template <class T>
  T* done(T* n) {
    n->span.end = last_end();
    return n;
  }
  std::size_t mark() const { return scratch_.size(); }
  void push(Node* n) { scratch_.push_back(n); }
  NodeList take(std::size_t mark);
  Ident* make_ident_from_token();
  Atom intern(std::string_view s) { return cx_.atoms.intern(s); }

  // ---- statements (parse_statement.cc)
  // Returns the span of the prologue's first "use strict" directive (empty when none).
  Span parse_directives_and_body(std::size_t m, bool top_level, bool function_body);
  Node* parse_statement_list_item();
  Node* parse_statement();
  Node* parse_statement_inner();
  Node* parse_block();
  Node* parse_var_decl(VarKind kind, bool in_for, Pos s);
  Node* parse_if();
  Node* parse_for();
  Node* parse_while();
  Node* parse_do_while();
  Node* parse_return();
  Node* parse_break_continue(bool is_break);
  Node* parse_throw();
  Node* parse_try();
  Node* parse_switch();
  Node* parse_with();
  Node* parse_labeled_or_expression();
  Node* parse_loop_body(Pos loop_start);
  Node* parse_function_decl(Pos s, bool is_async, bool declare, bool allow_anonymous);
  Node* parse_class(Pos s, bool is_decl, bool declare, bool is_abstract, bool allow_anonymous);
  Node* parse_class_member();
  Node* parse_class_member_rest(Pos s);
  // Decorators: `@a.b.c`, `@a.b.c(args)`, `@(expr)`, in TypeScript also with type arguments.
  NodeList parse_decorators();
  Node* parse_decorator();
  // Decorators read before a class that has not started yet: the class starting at
  // `pending_decorators_at_` takes them.
  void set_pending_decorators(NodeList decorators, Pos class_start, bool before_export);
  void check_pending_decorators();
  // `export @dec class`, `export default @dec class`: the class that follows takes them.
  bool parse_decorators_after_export();
  Node* parse_import_decl(Pos s);
  Node* parse_export_decl(Pos s);
  Node* parse_module_export_name();
  Node* parse_attributes(bool* is_assert);
  bool at_let_declaration();
  bool at_using_declaration(bool in_for);
  bool at_await_using_declaration(bool in_for);
  bool at_async_function();
  void mark_loop_labels(Pos loop_start);
  // The label stack with an index by name, so that a deep chain of labels is checked in
  // constant time per label rather than by scanning every enclosing one.
  void push_label(Label label);
  void truncate_labels(std::size_t size);
  // The label of this name in the current function, or nullptr.
  Label* find_label(Atom name);

  // ---- functions (parse_function.cc)
  // Parses `(params)`, an optional return type and the body into `fn`.
  void parse_function_rest(Function* fn, bool is_async, bool is_generator, bool is_method,
                           bool is_constructor, bool allow_no_body, MethodKind accessor);
  void parse_params(NodeList* out, bool* simple);
  Node* parse_param();
  void parse_function_body_into(Node** body, bool is_async, bool is_generator, bool simple_params,
                                const NodeList& params, bool is_arrow, bool is_method);
  Node* try_parse_arrow(bool is_async, Pos s);
  Node* parse_arrow_from_ident(Ident* param, bool is_async, Pos s);
  Node* parse_arrow_body(ArrowFunction* fn, bool is_async);
  Tri is_paren_arrow_ahead();
  void check_params(const NodeList& params, bool simple, bool strict, bool arrow_or_method);
  void collect_bound_names(Node* pattern, std::vector<Ident*>& out);

  // ---- expressions (parse_expression.cc)
  Node* parse_expression();
  Node* parse_assign();
  Node* parse_assign_inner();
  Node* parse_yield(Pos s);
  Node* parse_conditional(Node* test, Pos s);
  Node* parse_binary(int min_prec, Node* left, Pos s);
  Node* parse_unary();
  Node* parse_unary_inner();
  Node* parse_postfix();
  Node* parse_lhs(bool no_call);
  Node* parse_call_tail(Node* callee, Pos s, bool no_call);
  Node* parse_primary();
  Node* parse_paren_expr();
  Node* parse_array_literal();
  Node* parse_object_literal();
  Node* parse_property_name(bool* computed, bool allow_private);
  Node* parse_object_member();
  Node* parse_method(Pos s, bool is_async, bool is_generator, MethodKind kind);
  Node* parse_template(Node* tag, Pos s, Node* type_args);
  Node* parse_template_literal(bool tagged);
  TemplateElement* make_template_element(bool tagged);
  Node* parse_new();
  Node* parse_import_expr(Pos s);
  Node* parse_function_expr(Pos s, bool is_async);
  void parse_arguments(NodeList* out);
  // The name after `.`: an identifier or a private name; nullptr after an error.
  Node* parse_dot_property();
  Node* parse_number_literal();
  Node* parse_string_literal();
  Node* parse_regex_literal();
  Node* parse_ident_reference();
  Node* parse_binding_ident();
  Node* parse_binding_pattern();
  Node* parse_binding_element();
  Node* parse_array_pattern();
  Node* parse_object_pattern();
  // Turns an expression parsed as the cover grammar into an assignment target.
  Node* to_assign_target(Node* expr, bool allow_pattern);
  Node* to_assign_target_inner(Node* expr, bool allow_pattern);
  bool is_simple_target(Node* expr);
  bool is_sloppy_call_target(Node* expr);
  void check_ident_reference(std::string_view name, Kw kw, bool escaped, Span span);
  void check_binding_name(std::string_view name, Kw kw, bool escaped, Span span);
  void check_strict_assign_target(Node* target);

  // ---- scopes (parse_function.cc): redeclaration errors of JavaScript code
  void push_scope(bool function_top);
  void pop_scope();
  void declare_name(Ident* id, std::uint8_t kind);
  void declare_pattern(Node* pattern, std::uint8_t kind);
  void declare_function_name(Ident* id, bool is_async, bool is_generator);

  // ---- private names (parse_function.cc): every `#x` used must be declared by a class
  void reference_private_name(PrivateName* name);
  void declare_private_name(PrivateName* name, bool is_static, MethodKind kind, bool is_method);

  // ---- TypeScript (parse_typescript.cc)
  Node* parse_type();
  Node* parse_type_inner();
  Node* parse_type_no_conditional();
  Node* parse_union_type();
  Node* parse_intersection_type();
  Node* parse_type_operator();
  Node* parse_postfix_type();
  Node* parse_primary_type();
  Node* parse_type_annotation();  // after `:`
  Node* parse_return_type();      // after `:`, allowing predicates
  Node* parse_type_args();        // at `<`
  Node* try_parse_type_args_in_expression();
  Node* parse_type_params(bool allow_const);
  Node* parse_type_member();
  Node* parse_type_members_body(NodeList* out);
  Node* parse_mapped_type(Pos s);
  Node* parse_tuple_type();
  Node* parse_type_ref();
  Node* parse_entity_name(bool allow_reserved);
  Node* parse_type_query();
  Node* parse_import_type();
  Node* parse_function_type(Pos s, bool is_constructor, bool is_abstract);
  Node* parse_template_literal_type();
  Node* parse_index_signature(Pos s, std::uint16_t modifiers);
  bool at_index_signature();
  bool at_mapped_type();
  bool at_function_type();
  bool at_start_of_type();
  Node* parse_ts_declaration(Pos s, bool declare, bool is_export);
  Node* try_parse_ts_declaration(Pos s);
  Node* parse_interface(Pos s, bool declare);
  Node* parse_type_alias(Pos s, bool declare);
  Node* parse_enum(Pos s, bool is_const, bool declare);
  Node* parse_module_decl(Pos s, bool declare, TsModuleKind kind);
  Node* parse_module_decl_inner(Pos s, bool declare, TsModuleKind kind);
  Node* parse_module_block();
  Node* parse_import_equals(Pos s, Ident* id, bool is_export, bool type_only);
  Node* parse_heritage_entry();
  bool can_follow_type_args_in_expression();
  Node* parse_ts_as(Node* expr, Pos s);

  // ---- JSX (parse_jsx.cc)
  Node* parse_jsx_element_or_fragment(Pos s, bool in_child);
  Node* parse_jsx_name();
  Node* parse_jsx_attribute_value();
  void parse_jsx_children(NodeList* out);
  bool jsx_names_equal(Node* a, Node* b);
  std::string_view decode_jsx_entities(std::string_view raw);

  // ---- state
  Lexer lx_;
  AstContext& cx_;
  ParseOptions opt_;
  bool module_;
  Context ctx_;
  std::vector<Label> labels_;
  std::unordered_map<Atom, std::uint32_t> innermost_label_;
  std::vector<Node*> scratch_;
  bool failed_ = false;
  ParseError error_;
  bool saw_module_syntax_ = false;
  bool restart_as_module_ = false;
  int speculating_ = 0;
  // Spread elements followed by a comma (invalid as rest elements).
  std::vector<Node*> spread_with_comma_;
  // Shorthand properties with an initializer (`{ a = 1 }`), valid only as patterns.
  std::vector<Node*> cover_inits_;
  // The innermost conditional's consequent: arrows there may only have a return type when a
  // `:` follows them.
  bool in_cond_consequent_ = false;
  bool no_in_ = false;
  // Set just before parsing an item of a module body (or namespace body), where import and
  // export declarations may stand.
  bool module_item_ = false;
  // Set while parsing the `extends` clause of a conditional type, where an unparenthesised
  // conditional type cannot start.
  bool no_conditional_types_ = false;
  Invalid* invalid_ = nullptr;
  // Positions where an arrow head or expression type arguments were tried and failed: they are
  // not tried again when an enclosing attempt re-parses the text, which keeps nested
  // parentheses linear instead of exponential.
  std::unordered_set<Pos> not_arrow_;
  std::unordered_set<Pos> not_type_args_;
  // Private names declared by each enclosing class body (name, kind bits), and references
  // waiting for the class that declares them.
  struct PrivateDecl {
    Atom name;
    std::uint8_t kind;  // 1 getter, 2 setter, 3 other; 4 static
  };
  std::vector<std::vector<PrivateDecl>> private_scopes_;
  std::vector<PrivateName*> private_refs_;
  // Scope tracking (JavaScript only: TypeScript merges declarations and checks them later).
  bool track_scopes_ = false;
  std::vector<Scope> scopes_;
  std::size_t scope_depth_ = 0;
  std::vector<ScopeUndo> scope_undo_;
  // The catch clause's scope is also the scope of its block.
  bool block_reuses_scope_ = false;
  // Set for the body of if, loops and with, where a labelled function is not allowed.
  bool forbid_labelled_function_ = false;
  std::string buf_;
  NodeList pending_decorators_;
  Pos pending_decorators_at_ = 0;
  bool pending_decorators_before_export_ = false;
};

// Saves the parser and lexer state; `rollback` returns to it and clears an error raised since.
struct Speculation {
  explicit Speculation(Parser& p);
  void rollback();
  ~Speculation() { --p.speculating_; }

  Parser& p;
  Lexer::State lexer;
  Context ctx;
  std::size_t scratch;
  std::size_t labels;
  std::size_t spreads;
  std::size_t cover_inits;
  bool in_cond_consequent;
  bool no_in;
  bool no_conditional_types;
  std::size_t scope_depth;
  std::size_t scope_undo;
  std::size_t private_scopes;
  std::size_t private_refs;
};

}  // namespace varlo::js::detail
