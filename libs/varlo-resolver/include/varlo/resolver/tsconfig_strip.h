// Blanking of comments and trailing commas in tsconfig.json text, so that a strict JSON reader
// can decode it while every line and column it reports still points into the original file.
#pragma once

#include <span>

namespace varlo::resolver {

// Replaces, in place, every byte of a //, /* */ or # comment and every comma that is followed
// (after white space and comments) by ] or } with a space. Line feeds that end line comments
// stay, and nothing inside a string literal is touched, so the length and every position are
// unchanged (line feeds inside block comments stay too). A / that starts no comment is blanked and
// leaves the rest of the text as it is.
void strip_json_comments(std::span<char> text);

}  // namespace varlo::resolver
