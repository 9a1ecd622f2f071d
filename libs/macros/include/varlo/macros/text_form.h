// The text forms of values used when the evaluator turns a value into text (string
// concatenation, template literals, object keys).
#pragma once

#include <string>

#include "varlo/macros/macro_value.h"

namespace varlo::macros {

// The shortest decimal text that reads back to the same double, never in exponent form
// (1e21 is "1000000000000000000000", 1e-7 is "0.0000001"); integral values have no fraction
// part; NaN is "NaN", the infinities "inf" and "-inf", negative zero "-0".
std::string number_text(double value);
void append_number_text(std::string& out, double value);

// Appends the text form of a Bool ("true"/"false"), Number (as above) or String (itself).
// Returns false, appending nothing, for any other kind.
bool append_text_form(std::string& out, const MacroValue& value);

}  // namespace varlo::macros
