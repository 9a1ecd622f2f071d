/*
 * Turns an evaluated macro value back into a JavaScript syntax tree. The converter recurses
 * through arrays and objects, building nodes in the context's arena, while a function value is
 * parsed again from its source text. The first error ends the walk and is handed up unchanged.
 * Object keys are written bare only where is_identifier_key allows it, and quoted otherwise.
 */
#include "varlo/macros/value_to_expression.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "stack_room.h"
#include "varlo/support/unicode.h"
#include "varlo/support/utf8.h"

namespace varlo::macros {

namespace {

using js::Node;

// Reserved words of strict mode code, and `await`, sorted for binary search.
constexpr std::array<std::string_view, 46> RESERVED = {
    "await",     "break",  "case",     "catch",  "class",      "const",   "continue",  "debugger",
    "default",   "delete", "do",       "else",   "enum",       "export",  "extends",   "false",
    "finally",   "for",    "function", "if",     "implements", "import",  "in",        "instanceof",
    "interface", "let",    "new",      "null",   "package",    "private", "protected", "public",
    "return",    "static", "super",    "switch", "this",       "throw",   "true",      "try",
    "typeof",    "var",    "void",     "while",  "with",       "yield",
};

// The binary search relies on RESERVED being sorted; a word added out of order could be missed.
bool is_reserved(std::string_view word) {
  return std::binary_search(RESERVED.begin(), RESERVED.end(), word);
}

// Holds only references, so the registry and the context must outlive it.
class Converter {
 public:
  Converter(js::SourceRegistry& sources, js::AstContext& cx) : sources_(sources), cx_(cx) {}

  // Nested values come back through here and not straight to convert_here, so each level of
  // recursion asks for stack room first.
  Result<Node*, js::ParseError> convert(const MacroValue& v) {
    return with_stack_room([&]() -> Result<Node*, js::ParseError> { return convert_here(v); });
  }

 private:
  Result<Node*, js::ParseError> convert_here(const MacroValue& v) {
    js::Arena& arena = cx_.arena;
    switch (v.kind()) {
      case MacroValueKind::Undefined:
        // JavaScript has no literal for undefined; it is an ordinary identifier.
        return static_cast<Node*>(js::make_ident(arena, cx_.intern("undefined")));
      case MacroValueKind::Null:
        return static_cast<Node*>(js::make_null(arena));
      case MacroValueKind::Bool:
        return static_cast<Node*>(js::make_bool(arena, v.as_bool()));
      case MacroValueKind::Number:
        return static_cast<Node*>(js::make_number(arena, v.as_number()));
      case MacroValueKind::String:
        return static_cast<Node*>(js::make_string(arena, v.as_string()));
      case MacroValueKind::Regex:
        return static_cast<Node*>(js::make_regex(arena, v.as_regex().source, v.as_regex().flags));
      case MacroValueKind::Array: {
        const auto& items = v.as_array();
        auto* array = arena.make<js::ArrayExpr>();
        Node** data = arena.make_array<Node*>(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
          auto element = convert(items[i]);
          // The slots filled so far are simply abandoned in the arena; the list is attached to its
          // node only once each element has been converted.
          if (!element) return element;
          data[i] = *element;
        }
        array->elements = js::NodeList(data, static_cast<std::uint32_t>(items.size()));
        return static_cast<Node*>(array);
      }
      case MacroValueKind::Object: {
        const MacroObject& entries = v.as_object();
        auto* object = arena.make<js::ObjectExpr>();
        Node** data = arena.make_array<Node*>(entries.size());
        std::size_t i = 0;
        for (const auto& entry : entries) {
          auto value = convert(entry.value);
          if (!value) return value;
          auto* prop = arena.make<js::Property>();
          // `a` stays bare, while `b-c` and `3` become string keys.
          if (is_identifier_key(entry.key)) {
            prop->key = js::make_ident(arena, cx_.intern(entry.key));
          } else {
            prop->key = js::make_string(arena, entry.key);
          }
          // Written plainly, `__proto__: v` would set the prototype and lose the entry.
          if (entry.key == "__proto__") {
            // The name passes is_identifier_key, so the key made above is an identifier, and in
            // brackets that would read a variable. The string gives `["__proto__"]: v`, an
            // ordinary entry.
            prop->key = js::make_string(arena, entry.key);
            prop->computed = true;
          }
          prop->value = *value;
          data[i++] = prop;
        }
        object->properties = js::NodeList(data, static_cast<std::uint32_t>(entries.size()));
        return static_cast<Node*>(object);
      }
      case MacroValueKind::Function:
        return parse_function(v.as_function().source_text);
    }
    // Each listed kind returns inside the switch, so this is reached only by a kind without a
    // case.
    return unexpected(js::ParseError{"unknown macro value", {}});
  }

  // Registers the text as a source of its own first, because the parser needs a base position for
  // the spans of the new nodes.
  Result<Node*, js::ParseError> parse_function(const std::string& text) {
    auto file = sources_.add_macro_expansion(text);
    if (!file) {
      return unexpected(
          js::ParseError{"The macro's function text does not fit into the source positions", {}});
    }
    // The text has to be plain JavaScript: type annotations and JSX are switched off.
    js::ParseOptions options;
    options.typescript = false;
    options.jsx = false;
    options.goal = js::ParseGoal::Script;
    return js::parse_expression((*file)->text(), (*file)->base(), cx_, options);
  }

  js::SourceRegistry& sources_;
  js::AstContext& cx_;
};

}  // namespace

Result<Node*, js::ParseError> value_to_expression(const MacroValue& value,
                                                  js::SourceRegistry& sources, js::AstContext& cx) {
  return Converter(sources, cx).convert(value);
}

// Stricter than the grammar of property names, which also permits reserved words: `default` yields
// false here and so gets quoted, which means the same.
bool is_identifier_key(std::string_view key) {
  if (key.empty()) return false;
  std::size_t i = 0;
  bool first = true;
  while (i < key.size()) {
    const std::size_t n = support::utf8_sequence_length(key, i);
    // This check must come before decoding and before `i` advances, since a length of 0 would keep
    // the loop in place forever.
    if (n == 0) return false;  // malformed UTF-8
    const char32_t c = support::utf8_code_point(key, i, n);
    i += n;
    bool ok = c == '$' || c == '_';
    if (!ok) {
      if (first) {
        ok = support::unicode::is_id_start(c);
      } else {
        // The zero width non-joiner and joiner may appear in an identifier, but not as its first
        // character.
        ok = c == 0x200C || c == 0x200D || support::unicode::is_id_continue(c);
      }
    }
    if (!ok) return false;
    first = false;
  }
  return !is_reserved(key);
}

}  // namespace varlo::macros
