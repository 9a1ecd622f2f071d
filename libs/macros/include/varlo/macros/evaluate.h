// Static evaluation of macro arguments: a small interpreter over the syntax tree that
// understands literals, object and array literals, template literals, a fixed set of operators,
// member access and references to constants whose values are known.
#pragma once

#include <optional>
#include <string_view>

#include "varlo/js/ast.h"
#include "varlo/macros/constant_table.h"

namespace varlo::macros {

// Evaluates `expr`, reading constants from `constants`; changes nothing. A failure is the span
// of the expression to blame.
EvalResult evaluate(const js::Node* expr, const ConstantTable& constants);

// The kind of value `expr` evaluates to, without copying the value out of the table.
Result<MacroValueKind, js::Span> evaluate_kind(const js::Node* expr,
                                               const ConstantTable& constants);

// The number that unary `+` makes of a String: an optional sign, then digits with an optional
// fraction and exponent (".5" and "5." included), or the words inf, infinity or nan in any
// letter case. None for anything else, including the empty text and surrounding blanks.
std::optional<double> parse_decimal_number(std::string_view text);

}  // namespace varlo::macros
