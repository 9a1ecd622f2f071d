// Turns the value a macro returned into the expression that replaces the macro call.
#pragma once

#include <string_view>

#include "varlo/js/ast.h"
#include "varlo/js/ast_context.h"
#include "varlo/js/parser.h"
#include "varlo/js/source_registry.h"
#include "varlo/macros/macro_value.h"
#include "varlo/support/result.h"

namespace varlo::macros {

// Builds an expression for `value` in `cx`. Created nodes have no position. A Function value's
// source text is registered in `sources` as a new "<macro expansion>" source and parsed as one
// ECMAScript expression (no JSX, no TypeScript, no comments kept); a text that does not parse
// as one is the only failure.
Result<js::Node*, js::ParseError> value_to_expression(const MacroValue& value,
                                                      js::SourceRegistry& sources,
                                                      js::AstContext& cx);

// Whether `key` may be written as an identifier key of an object literal: a valid identifier
// name (Unicode ID_Start/ID_Continue, `$`, `_`, ZWNJ and ZWJ) that is not a reserved word of
// strict mode code and not `await`.
bool is_identifier_key(std::string_view key);

}  // namespace varlo::macros
