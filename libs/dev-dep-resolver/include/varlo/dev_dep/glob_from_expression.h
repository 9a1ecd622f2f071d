// Turning the argument of a computed import() or require() into a glob pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varlo::dev_dep {

// The pattern for an argument built from string and template literals joined by `+` with
// other operands, e.g. './locale/' + name gives "./locale/**" and `./locale/${n}.json` gives
// "./locale/**/*.json". Literal text keeps its escapes as written, and each of ! ( ) * ? [ \ ] { }
// in it is preceded by a backslash. Nothing when the argument does not start with a literal,
// has any other operator after a literal, or yields an empty pattern.
std::optional<std::string> glob_from_expression(std::string_view expression);

// Escapes the glob metacharacters of literal text (appended to `out`).
void escape_glob_literal(std::string_view text, std::string& out);

}  // namespace varlo::dev_dep
