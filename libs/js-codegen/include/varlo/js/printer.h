// The code generator: prints a syntax tree (ECMAScript, JSX and TypeScript) as source text and
// records where each node's position was written, for the source map.
//
// Output: four-space indentation, "\n" line breaks, newest ECMAScript syntax, not minified,
// non-ASCII characters as they are, import attributes always with `with`, every statement ended
// by its semicolon (the last one of a block included), comments from the comment store at their
// positions. Literals that came from the source print their raw text; literals made by a pass
// get minimal escaping. Parentheses are added wherever precedence or a grammar restriction needs
// them, so the printed program parses back to the same tree.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "varlo/js/ast.h"
#include "varlo/js/comments.h"
#include "varlo/js/source_map.h"
#include "varlo/js/source_registry.h"
#include "varlo/support/result.h"

namespace varlo::js {

struct PrintOptions {
  std::uint32_t indent_width = 4;
  // Write the escape `\n` in the text of untagged template literals as a real line break (the
  // value is the same). Tagged templates keep their text, since a tag can read it raw.
  bool template_newlines_as_line_breaks = true;
  // Record a mapping for every emitted node position.
  bool record_mappings = true;
  // Nodes a pass made in place of input code (a macro call's replacement), each with the input
  // position its first token maps to; their own spans lie outside the input or are empty.
  const std::unordered_map<const Node*, Pos>* origins = nullptr;
};

struct PrintError {
  std::string message;
};

struct PrintOutput {
  std::string code;
  // (source position, generated line, generated UTF-16 column), in output order.
  std::vector<MappingPoint> mappings;
};

// Prints `program`. `comments` may be null; each comment is written once, and the store is only
// read, so printing the same tree twice gives the same text. `registry` tells which source the
// program's positions belong to and where comments were followed by a line break.
// Fails only for trees no parse can produce (a missing required child, an Invalid node).
Result<PrintOutput, PrintError> print_program(const Program& program,
                                              const SourceRegistry& registry,
                                              const CommentStore* comments,
                                              const PrintOptions& options = {});

// Text of a number as JavaScript writes it (shortest round trip: 1e+21, 1e-7, 0.1, -0 is "-0",
// NaN and Infinity by name).
std::string number_to_js(double value);

// A string literal for `value` (UTF-8; 3-byte encoded lone surrogates become \u escapes):
// double quotes unless single quotes need fewer escapes, escapes only where needed.
std::string quote_js_string(std::string_view value);

}  // namespace varlo::js
