// The code generator's state, shared by its statement, expression, JSX and TypeScript parts.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/js/printer.h"
#include "varlo/js/stack_guard.h"

namespace varlo::js::detail {

// The words a declaration, member or parameter opens with in the input (`export`, `declare`,
// modifiers, `async`, `get`, `class`, ...), read from its start up to the first other token. The
// printer writes these in an order of its own; each one it writes maps to where the input has it.
class HeadWords {
 public:
  static constexpr std::size_t MAX = 16;
  static constexpr std::size_t MAX_WORD = 16;  // `protected`, `namespace`: all are shorter
  // The input position of the first `word` not taken yet, or NO_POSITION.
  Pos take(std::string_view word) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (!taken_[i] && words_[i] == word) {
        taken_[i] = true;
        return positions_[i];
      }
    }
    return NO_POSITION;
  }
  void add(std::string_view word, Pos pos) {
    words_[count_] = word;
    positions_[count_] = pos;
    ++count_;
  }
  bool full() const { return count_ == MAX; }

 private:
  std::array<std::string_view, MAX> words_{};
  std::array<Pos, MAX> positions_{};
  std::array<bool, MAX> taken_{};
  std::size_t count_ = 0;
};

// Binding strength of expressions, weakest first.
enum class Prec : std::uint8_t {
  Lowest,
  Comma,
  Yield,  // yield, arrow functions, assignment
  Assign = Yield,
  Conditional,
  Nullish,
  LogicalOr,
  LogicalAnd,
  BitOr,
  BitXor,
  BitAnd,
  Equality,
  Relational,
  Shift,
  Additive,
  Multiplicative,
  Exponent,
  Prefix,
  Postfix,
  New,   // `new X` without arguments
  Call,  // calls, and members of calls
  Member,
  Primary,
};

// Binding strength of TypeScript types, weakest first.
enum class TypePrec : std::uint8_t {
  Lowest,  // function, constructor and conditional types
  Union,
  Intersection,
  Operator,  // keyof, unique, readonly, infer
  Postfix,   // T[], T[K]
  Primary,
};

// Grammar restrictions that hold for the expression being printed.
enum ExprFlags : unsigned {
  NONE = 0,
  // Inside a for-statement head: a bare `in` operator would end the head.
  FORBID_IN = 1 << 0,
};

// Where an expression starts, for the tokens it may not start with there.
enum class StatementStart : std::uint8_t {
  Statement,      // an expression statement: not `{`, `function`, `class`, `let [`
  ArrowBody,      // an arrow's expression body: not `{`
  ExportDefault,  // after `export default`: not `function` or `class`
  ForInit,        // a for head: not `let`
  ForOfAsync,     // the identifier `async` as a for-of target
};

// The comments of one print, in key order, with the marks of those already written. Printing
// mostly moves forward through the source, so lookups start from the last one.
class PendingComments {
 public:
  explicit PendingComments(const CommentStore& store);

  bool empty() const { return keys_.empty(); }
  bool has_untaken_leading_in(Pos from, Pos to) { return any(from, to, LEADING); }
  bool has_untaken_trailing_in(Pos from, Pos to) { return any(from, to, TRAILING); }
  // Whether an untaken leading comment at `key` holds a line break (a line comment, or a block
  // comment spanning lines).
  bool has_untaken_breaking_leading(Pos key);

  template <class Fn>
  void take_leading_in(Pos from, Pos to, Fn&& fn) {
    take(from, to, LEADING, fn);
  }
  template <class Fn>
  void take_trailing_in(Pos from, Pos to, Fn&& fn) {
    take(from, to, TRAILING, fn);
  }
  template <class Fn>
  void take_trailing(Pos key, Fn&& fn) {
    take(key, key, TRAILING, fn);
  }

 private:
  static constexpr std::uint8_t LEADING = 1;
  static constexpr std::uint8_t TRAILING = 2;
  struct Entry {
    Comment comment;
    std::uint8_t side;
    bool taken;
  };

  // Index of the first key >= from.
  std::size_t lower(Pos from);
  bool any(Pos from, Pos to, std::uint8_t side) {
    for (std::size_t i = lower(from); i < keys_.size() && keys_[i] <= to; ++i) {
      if (entries_[i].side == side && !entries_[i].taken) return true;
    }
    return false;
  }
  template <class Fn>
  void take(Pos from, Pos to, std::uint8_t side, Fn& fn) {
    for (std::size_t i = lower(from); i < keys_.size() && keys_[i] <= to; ++i) {
      Entry& e = entries_[i];
      if (e.side != side || e.taken) continue;
      e.taken = true;
      fn(static_cast<const Comment&>(e.comment));
    }
  }

  std::vector<Pos> keys_;
  std::vector<Entry> entries_;
  std::size_t hint_ = 0;
};

class Printer {
 public:
  Printer(const SourceRegistry& registry, const CommentStore* comments, const PrintOptions& options)
      : registry_(registry), options_(options) {
    if (comments != nullptr && !comments->empty()) {
      pending_.emplace(*comments);
      comments_ = &*pending_;
    }
  }

  Result<PrintOutput, PrintError> run(const Program& program);

  // --- statements (printer.cc)
  void program(const Program& p);
  void statement(const Node* n);
  void statement_inner(const Node* n);
  // Statements with a printer of their own.
  void if_statement(const Node* n);
  void switch_statement(const Node* n);
  void try_statement(const Node* n);
  void while_statement(const Node* n);
  void do_while_statement(const Node* n);
  void for_statement(const Node* n);
  void for_in_of_statement(const Node* n);
  void export_default_declaration(const Node* n);
  void export_default_expression(const Node* n);
  void export_all(const Node* n);
  void restricted_argument(const Node* arg);
  void statement_list(const NodeList& list, bool prologue, Pos close);
  void block(const Node* n);
  void block_body(const NodeList& body, Span span, bool prologue);
  void body_statement(const Node* body);
  void var_decl(const VarDecl& d, unsigned flags);
  void function(const Function& f, bool is_expr);
  void function_rest(const Function& f);
  void class_(const Class& c);
  // `@a @b.c()`: each decorator followed by a line break, or by a blank when `inline_`.
  void decorators(const NodeList& list, bool inline_);
  // The class declaration of an export, whose decorators were written before `export`.
  const Node* decorated_before_export_ = nullptr;
  // Set while the declaration of an export is written: its class decorators stay on its line.
  bool in_export_ = false;
  // The decorators of an export's class written before `export`, when they stand there.
  // Returns the input position after them, or NO_POSITION when none were written.
  Pos decorators_before_export(const Node* declaration);
  // Where the words after a list of decorators begin: after the last one, or at `start`.
  static Pos after_decorators(const NodeList& list, Pos start);
  void class_member(const Node* n);
  void method_head(bool is_async, bool is_generator, bool is_get, bool is_set, HeadWords& head);
  void import_decl(const ImportDecl& d);
  void export_named(const ExportNamedDecl& d);
  void attributes(const Node* attrs);
  void module_name(const Node* n);
  void semicolon();

  // --- expressions (printer_expressions.cc)
  void expr(const Node* n, Prec min, unsigned flags = NONE);
  void expr_inner(const Node* n, Prec min, unsigned flags);
  // Expressions with a printer of their own.
  void array_literal(const Node* n);
  void object_literal(const Node* n);
  void binary_expr(const Node* n, unsigned flags);
  void member_expr(const Node* n);
  void new_expr(const Node* n);
  void import_call(const Node* n);
  void unary_expr(const Node* n, unsigned flags);
  void update_expr(const Node* n, unsigned flags);
  void yield_expr(const Node* n, unsigned flags);
  void assign_expr(const Node* n, unsigned flags);
  void conditional_expr(const Node* n, unsigned flags);
  void sequence_expr(const Node* n, unsigned flags);
  void call_expr(const Node* n);
  void tagged_template(const Node* n);
  void meta_property(const Node* n);
  void as_or_satisfies_expr(const Node* n, unsigned flags);

  void expr_lhs(const Node* n, Prec min);
  void expr_statement_value(const Node* n, unsigned flags, StatementStart where);
  void arguments(const NodeList& args, Span owner);
  void template_lit(const TemplateLit& t, bool tagged);
  void property(const Property& p, bool in_pattern);
  void object_key(const Node* key, bool computed);
  void params(const NodeList& params, Span owner);
  void param(const Node* n);
  void pattern(const Node* n);
  void arrow(const ArrowFunction& a, unsigned flags);
  void num_lit(const NumLit& n);
  void str_lit(const StrLit& s);
  void text_token(std::string_view s);
  Prec prec_of(const Node* n) const;

  // --- JSX and TypeScript (printer_typescript.cc)
  void jsx(const Node* n);
  void jsx_inner(const Node* n);
  void jsx_name(const Node* n);
  void jsx_child(const Node* c);
  void type(const Node* n, TypePrec min = TypePrec::Lowest);
  void type_inner(const Node* n, TypePrec min);
  // Types with a printer of their own.
  void conditional_type(const Node* n);
  void infer_type(const Node* n);
  void mapped_type(const Node* n);
  void literal_type(const Node* n);
  void template_literal_type(const Node* n);
  void type_query(const Node* n);
  void import_type(const Node* n);
  void type_predicate(const Node* n);
  void type_list(const NodeList& list, std::string_view sep, TypePrec min);
  void type_name(const Node* n);
  void type_ann(const Node* n);
  void type_params(const Node* n, bool arrow = false);
  void type_args(const Node* n);
  void type_member(const Node* n);
  void type_members(const NodeList& members, Span span);
  void signature(const Node* type_params_node, const NodeList& params_list, const Node* ret,
                 bool arrow_return);
  void modifiers(std::uint16_t mods, HeadWords& head);
  bool ts_declaration(const Node* n);
  // Declarations with a printer of their own.
  void interface_declaration(const Node* n);
  void enum_declaration(const Node* n);
  void module_declaration(const Node* n);
  void import_equals(const Node* n);

  // --- output (printer.cc)
  void word(std::string_view s);
  void punct(std::string_view s);
  void text(std::string_view s);  // may contain line breaks
  void space() {
    if (!line_start_ && !pending_newline_ && !out_.empty() && out_.back() != ' ')
      out_.push_back(' '), ++column_;
  }
  void newline();
  void indent() { ++indent_; }
  void dedent() { --indent_; }
  // Indentation stops growing past this many levels, and objects deeper than that print on one
  // line: otherwise deeply nested input (every level a line indented further) would print as
  // output quadratic in its size.
  static constexpr std::uint32_t MAX_INDENT_LEVELS = 16;
  std::uint32_t indent_columns() const {
    return std::min(indent_, MAX_INDENT_LEVELS) * options_.indent_width;
  }
  void mark(Pos pos);
  // Writes the keyword `kw`, mapped to where the input has it: the next token after `after`
  // (past blanks, comments and any of the characters in `skip`), when that token is `kw`.
  // Returns the input position after the keyword, or NO_POSITION when it was not found.
  Pos keyword(std::string_view kw, Pos after, std::string_view skip = {});
  // The words that open the input at `from` (none without a position).
  HeadWords head_words(Pos from) const;
  // Writes `w`, mapped to its place among `head` when it is there, also over a mark already
  // standing at this output place (that of the node, which the input may open with another
  // word). Returns the input position after the word, or NO_POSITION.
  Pos head_word(std::string_view w, HeadWords& head);
  void fail(std::string message);
  void need(const Node* n, std::string_view what, const Node* owner);

  // --- comments (printer.cc)
  void leading_comments(const Node* n, bool own_line);
  void trailing_comments(const Node* n);
  void comments_in(Pos from, Pos to, bool own_line);
  void same_line_comments(Pos from, Pos to);
  bool in_source(Pos p) const { return p != NO_POSITION && p >= source_lo_ && p <= source_hi_; }
  void write_comment(const Comment& c, bool own_line);
  void flush_comment_space();
  bool followed_by_line_break(const Comment& c) const;
  bool has_line_comment_at(Pos pos) const;
  bool same_source(Pos a, Pos b) const;

  const SourceRegistry& registry_;
  std::optional<PendingComments> pending_;
  PendingComments* comments_ = nullptr;
  PrintOptions options_;
  // Where `n`'s first token maps to: its own start, unless a pass gave it an origin.
  Pos origin_of(const Node* n) const {
    if (options_.origins != nullptr && !options_.origins->empty()) {
      auto it = options_.origins->find(n);
      if (it != options_.origins->end()) return it->second;
    }
    return n->span.start;
  }

  std::string out_;
  std::vector<MappingPoint> mappings_;
  std::uint32_t line_ = 0;
  std::uint32_t column_ = 0;  // UTF-16 units
  std::uint32_t indent_ = 0;
  bool line_start_ = true;
  // A line comment was written: the next token goes on a new line.
  bool pending_newline_ = false;
  // A block comment was written inline: a space separates it from the next token.
  bool space_after_comment_ = false;
  // Inside a `declare` module: declarations are ambient without writing `declare`.
  bool ambient_ = false;
  // Object literals print on one line (import attributes).
  bool inline_objects_ = false;
  // Comments up to this position have been written (positions of the printed program's source).
  Pos cursor_ = NO_POSITION;
  Pos source_lo_ = NO_POSITION;
  Pos source_hi_ = NO_POSITION;
  // The statement being printed stands in a directive prologue.
  bool prologue_ = false;
  // Trailing comments at this position belong to the statement being printed, which writes
  // them after its semicolon.
  Pos statement_end_ = NO_POSITION;
  bool failed_ = false;
  std::string error_;

 private:
  void push(std::string_view s);
};

bool is_ident_char(unsigned char c);

// Prints a name chain such as `a.b.c` (nested to the left, one node per dot) without recursion,
// so that its length is bounded by memory, not by the stack. `split` gives the halves and the
// separator of an inner node and returns false for a leaf; `leaf` prints a leaf.
template <class Split, class Leaf>
void print_name_chain(Printer& p, const Node* n, Split split, Leaf leaf) {
  const Node* left = nullptr;
  const Node* right = nullptr;
  std::string_view sep;
  if (n == nullptr || !split(n, left, right, sep)) {
    leaf(n);  // a plain name: no allocation
    return;
  }
  struct Item {
    const Node* node;
    std::string_view sep;  // set: write this separator instead of a node
  };
  std::vector<Item> todo{{n, {}}};
  while (!todo.empty() && !p.failed_) {
    const Item item = todo.back();
    todo.pop_back();
    if (!item.sep.empty()) {
      p.punct(item.sep);
      continue;
    }
    if (item.node == nullptr || !split(item.node, left, right, sep)) {
      leaf(item.node);
      continue;
    }
    p.mark(item.node->span.start);
    todo.push_back({right, {}});
    todo.push_back({nullptr, sep});
    todo.push_back({left, {}});
  }
}

}  // namespace varlo::js::detail
