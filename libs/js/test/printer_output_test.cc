/*
 * Golden tests for the printer: source text is parsed, printed and compared with the exact
 * expected output, comments and whitespace included. Most cases go through one helper that turns a
 * parse or print failure into text, so a failure shows up as a readable string mismatch. The last
 * case calls the parser and printer directly because it also inspects the source mappings.
 */
#include <gtest/gtest.h>

#include <string>

#include "varlo/js/parser.h"
#include "varlo/js/printer.h"

namespace varlo::js {
namespace {

std::string reprint(std::string_view text, SourceType type = SourceType::JS) {
  SourceRegistry reg;
  auto file = reg.add("/p/in.js", SourceNameKind::REAL_PATH, std::string(text));
  AstContext cx;
  CommentStore comments;
  // The comment store is filled by the parser and then read by the printer, so both calls must get
  // the same one.
  auto program = parse_program(**file, cx, ParseOptions::for_type(type), &comments);
  if (!program) return "parse error: " + program.error().message;
  auto out = print_program(**program, reg, &comments);
  if (!out) return "print error: " + out.error().message;
  return out->code;
}

TEST(PrinterOutput, CommentsShebangAttributesAndTemplates) {
  const char* input = R"(#!/usr/bin/env node
// a
/* b */
"use strict";
import x from "m" assert { type: "json" };
/**
 * Docs.
 */
export function f(a /* first */, b) {
  // nothing yet
}
const t = `one\ntwo\\n${x}`, u = String.raw`a\nb`;
if (x) { // why
  y();
} // after if
/* before end */ z(); // end
// last
)";
  // Not a plain round trip: `assert` comes out as `with`, and the `\n` escape in the untagged
  // template becomes a real line break while `\\n` stays escaped. The tagged `String.raw` template
  // must keep its raw spelling, because the tag can observe it.
  EXPECT_EQ(reprint(input), R"(#!/usr/bin/env node
// a
/* b */
"use strict";
import x from "m" with { type: "json" };
/**
 * Docs.
 */
export function f(a /* first */, b) {
    // nothing yet
}
const t = `one
two\\n${x}`, u = String.raw`a\nb`;
if (x) { // why
    y();
} // after if
/* before end */ z(); // end
// last
)");
}

TEST(PrinterOutput, CommentsInClassesObjectsCallsAndJsx) {
  const char* input = R"(class A {
  // field
  x = 1; // one
  /** method */
  m() {}
}
const o = {
  a: 1, // first
  // before b
  b: 2,
};
f(/* empty */);
const el = <div>{/* inside */}</div>;
)";
  // The object's trailing comma goes and the indent widens to four spaces, yet each comment stays
  // beside the member it came with, even inside an empty argument list or JSX container.
  EXPECT_EQ(reprint(input, SourceType::JSX), R"(class A {
    // field
    x = 1; // one
    /** method */
    m() {}
}
const o = {
    a: 1, // first
    // before b
    b: 2
};
f(/* empty */);
const el = <div>{/* inside */}</div>;
)");
}

TEST(PrinterOutput, EveryStatementEndsWithItsSemicolon) {
  EXPECT_EQ(reprint("a = b\n/* no semicolon */\nc()\nfunction g() { return }"),
            "a = b;\n/* no semicolon */\nc();\nfunction g() {\n    return;\n}\n");
  // A program without statements still prints its comments, ending in a newline, whereas empty
  // input gives no newline at all.
  EXPECT_EQ(reprint("/* only */\n// comments"), "/* only */\n// comments\n");
  EXPECT_EQ(reprint(""), "");
}

TEST(PrinterOutput, TypeScriptDeclarations) {
  const char* input = R"(declare module "m" { export function f(): void; }
namespace A.B { export const x = 1 }
enum E { A, // a
 B = 2 }
abstract class C<T> implements I { private readonly x?: T; abstract m(): void }
type M = { readonly [K in keyof T]-?: T[K] };
)";
  // The comma after `A` has to come before its line comment, or the comment would swallow it.
  EXPECT_EQ(reprint(input, SourceType::TS), R"(declare module "m" {
    export function f(): void;
}
namespace A.B {
    export const x = 1;
}
enum E {
    A, // a
    B = 2
}
abstract class C<T> implements I {
    private readonly x?: T;
    abstract m(): void;
}
type M = { readonly [K in keyof T]-?: T[K]; };
)");
}

TEST(PrinterOutput, MappingsPointAtNodeStarts) {
  SourceRegistry reg;
  auto file = *reg.add("/p/in.js", SourceNameKind::REAL_PATH, "let  a =\n  b;");
  AstContext cx;
  auto program = parse_program(*file, cx, ParseOptions::for_type(SourceType::JS));
  ASSERT_TRUE(program);
  auto out = print_program(**program, reg, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->code, "let a = b;\n");
  // `a` (offset 5) is written at column 4, `b` (offset 11) at column 8.
  bool saw_a = false, saw_b = false;
  // Both flags start false, so a missing mapping fails the test just as a misplaced one does. If
  // several mappings share a source position, the last one decides.
  for (const MappingPoint& m : out->mappings) {
    if (m.source_pos == file->pos_at(5)) saw_a = m.generated_line == 0 && m.generated_column == 4;
    if (m.source_pos == file->pos_at(11)) saw_b = m.generated_line == 0 && m.generated_column == 8;
  }
  EXPECT_TRUE(saw_a && saw_b);
}

}  // namespace
}  // namespace varlo::js
