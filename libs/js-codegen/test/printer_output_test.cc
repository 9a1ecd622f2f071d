/*
 * Checks the exact text the printer produces for small inputs, and the mappings that go with it.
 * Most tests send source through reprint(), which parses and prints it in one step, and compare
 * the result with a literal. The mapping tests run those steps by hand because they need the
 * file's positions, and the last one also edits the tree between parsing and printing and feeds
 * the mappings to SourceMapBuilder.
 */
#include <gtest/gtest.h>

#include <string>

#include "varlo/js/parser.h"
#include "varlo/js/printer.h"
#include "varlo/js/source_map.h"

namespace varlo::js {
namespace {

// Failures come back as text instead of stopping the test, so a parse or print error shows up in
// the EXPECT_EQ output in place of the expected code. The syntax is chosen by `type`; the file
// name stays the same for TypeScript and JSX input.
std::string reprint(std::string_view text, SourceType type = SourceType::Js,
                    bool declaration_file = false) {
  SourceRegistry reg;
  auto file = reg.add("/p/in.js", SourceNameKind::RealPath, std::string(text));
  AstContext cx;
  CommentStore comments;
  ParseOptions options = ParseOptions::for_type(type);
  options.declaration_file = declaration_file;
  auto program = parse_program(**file, cx, options, &comments);
  if (!program) return "parse error: " + program.error().message;
  auto out = print_program(**program, reg, &comments);
  if (!out) return "print error: " + out.error().message;
  return out->code;
}

// Besides keeping comments in place, the output differs from the input in three ways: `assert`
// becomes `with`, indentation grows to four spaces, and the `\n` escape in the untagged template
// becomes a real line break. The escaped backslash in `\\n` stays, and so does the `String.raw`
// template, whose tag can see the raw spelling.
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

// Covers comments with no statement of their own to hang on: between members, in an empty argument
// list and inside a JSX expression container. The trailing comma after `b: 2` is dropped, while
// `// first` stays behind the comma it followed.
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
  EXPECT_EQ(reprint(input, SourceType::Jsx), R"(class A {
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

// The inputs leave their semicolons to automatic insertion. The added one goes directly after the
// statement, before a comment on the next line. Input with only comments prints just those, and
// empty input prints nothing, not even a line break.
TEST(PrinterOutput, EveryStatementEndsWithItsSemicolon) {
  EXPECT_EQ(reprint("a = b\n/* no semicolon */\nc()\nfunction g() { return }"),
            "a = b;\n/* no semicolon */\nc();\nfunction g() {\n    return;\n}\n");
  EXPECT_EQ(reprint("/* only */\n// comments"), "/* only */\n// comments\n");
  EXPECT_EQ(reprint(""), "");
}

// Namespace, enum and class members move to lines of their own and gain missing semicolons, but
// the mapped type stays on one line. The comment after `A,` must follow the comma, since a comma
// behind a line comment would be part of it.
TEST(PrinterOutput, TypeScriptDeclarations) {
  const char* input = R"(declare module "m" { export function f(): void; }
namespace A.B { export const x = 1 }
enum E { A, // a
 B = 2 }
abstract class C<T> implements I { private readonly x?: T; abstract m(): void }
type M = { readonly [K in keyof T]-?: T[K] };
)";
  EXPECT_EQ(reprint(input, SourceType::Ts), R"(declare module "m" {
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

// Adjacent `<` or `>` of type lists are written apart, never as a shift token; shifts stay.
TEST(PrinterOutput, TypeListAnglesNeverFormShiftTokens) {
  // A space is expected only where two angles would touch: `Array<number>>` becomes `Array<number>
  // >`, while the opening `A<B<C<D` stays tight. The second case shows that a line break in the
  // input shrinks to that same single space. The last case holds real shift operators, which must
  // stay whole.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"dual<<A>(a: A) => A>(2, f)", "dual< <A>(a: A) => A>(2, f);\n"},
      {"dual< \n<A>(a: A) => A>(2, f)", "dual< <A>(a: A) => A>(2, f);\n"},
      {"type X = Effect<<E extends X>(e: E) => void, never>",
       "type X = Effect< <E extends X>(e: E) => void, never>;\n"},
      {"let m: Map<string, Array<number>> = n", "let m: Map<string, Array<number> > = n;\n"},
      {"type D = A<B<C<D>>>", "type D = A<B<C<D> > >;\n"},
      {"new C<<T>() => T>()", "new C< <T>() => T>();\n"},
      {"class K extends B< <T>() => T> implements I<J<U>> {}",
       "class K extends B< <T>() => T> implements I<J<U> > {}\n"},
      {"x = a << b >> c >>> d; y <<= 1; z >>= 2", "x = a << b >> c >>> d;\ny <<= 1;\nz >>= 2;\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(reprint(c.in, SourceType::Ts), c.out) << c.in;
}

// Decorators print where they stood: class and member decorators on lines of their own, those
// after `export`, of class expressions and of parameters on the line of what they decorate.
TEST(PrinterOutput, DecoratorsKeepTheirPlace) {
  // `@dec export class` and `export @dec class` are both valid and must each keep their own order.
  // The parenthesized decorator keeps its parentheses, and an object literal in a decorator's
  // arguments is still broken over several lines.
  const struct {
    const char* in;
    SourceType type;
    const char* out;
  } cases[] = {
      {"@a @b.c.d() @(e ? f : g) class A { @h m() {} @i.j static x = 1; @k accessor #y; }",
       SourceType::Js,
       "@a\n@b.c.d()\n@(e ? f : g)\nclass A {\n    @h\n    m() {}\n    @i.j\n    static x = 1;\n"
       "    @k\n    accessor #y;\n}\n"},
      {"@dec export class B {}", SourceType::Js, "@dec\nexport class B {}\n"},
      {"export @dec class C {}", SourceType::Js, "export @dec class C {}\n"},
      {"@dec export default class {}", SourceType::Js, "@dec\nexport default class {}\n"},
      {"export default @dec class {}", SourceType::Js, "export default @dec class {}\n"},
      {"x = @dec() class {};", SourceType::Js, "x = @dec() class {};\n"},
      {"class D { constructor(@Inject(T) private t: T, @a @b() u) {} }", SourceType::Ts,
       "class D {\n    constructor(@Inject(T) private t: T, @a @b() u) {}\n}\n"},
      {"@Component<P>({ s: 1 }) abstract class E { @Input() declare name?: string; }",
       SourceType::Ts,
       "@Component<P>({\n    s: 1\n})\nabstract class E {\n    @Input()\n    declare name?: "
       "string;\n}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(reprint(c.in, c.type), c.out) << c.in;
}

// Everything in a declaration file is ambient, but a default export is never written `declare`.
TEST(PrinterOutput, DeclarationFileDefaultExportHasNoDeclare) {
  // The final `true` turns on declaration_file. The plain `export function` gains `declare` from
  // it, though the input has none, while both default exports stay without.
  EXPECT_EQ(reprint("export default function (): { a: 1 };\nexport default class {}\n"
                    "export function f(): void;",
                    SourceType::Ts, true),
            "export default function(): {\n    a: 1;\n};\nexport default class {}\n"
            "export declare function f(): void;\n");
}

TEST(PrinterOutput, MappingsPointAtNodeStarts) {
  SourceRegistry reg;
  // The double space and the line break make source offsets differ from output columns, so a
  // mapping that merely copied offsets would fail.
  auto file = *reg.add("/p/in.js", SourceNameKind::RealPath, "let  a =\n  b;");
  AstContext cx;
  auto program = parse_program(*file, cx, ParseOptions::for_type(SourceType::Js));
  ASSERT_TRUE(program);
  auto out = print_program(**program, reg, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->code, "let a = b;\n");
  // `a` (offset 5) is written at column 4, `b` (offset 11) at column 8.
  bool saw_a = false, saw_b = false;
  for (const MappingPoint& m : out->mappings) {
    // Each flag is assigned, not accumulated: if several mappings share the source position, the
    // last one decides the result.
    if (m.source_pos == file->pos_at(5)) saw_a = m.generated_line == 0 && m.generated_column == 4;
    if (m.source_pos == file->pos_at(11)) saw_b = m.generated_line == 0 && m.generated_column == 8;
  }
  EXPECT_TRUE(saw_a && saw_b);
}

}  // namespace
}  // namespace varlo::js

namespace varlo::js {
namespace {

// A tree as the macro pass leaves it: the macro import removed, a call replaced by a created
// object, another by a function parsed from a "<macro expansion>" source.
TEST(PrinterOutput, RewrittenTreePrintsAndMapsOnlyInputCode) {
  SourceRegistry reg;
  const std::string text =
      "import { m } from \"x\" with { type: \"macro\" };\n"
      "const a = m(1); // keep\n"
      "const f = m(2);\n"
      "b();\n";
  auto file = *reg.add("/p/in.js", SourceNameKind::RealPath, text);
  AstContext cx;
  CommentStore comments;
  auto parsed = parse_program(*file, cx, ParseOptions::for_type(SourceType::Js), &comments);
  ASSERT_TRUE(parsed);
  Program* program = *parsed;
  ASSERT_EQ(program->body.size(), 4u);
  // Removing the import shifts the rest down, so body[0] is now `const a` and body[1] is `const
  // f`.
  program->body.erase(0);
  auto* first = program->body[0]->as<VarDecl>()->declarations[0]->as<VarDeclarator>();
  // These nodes are built by hand and given no source position, so there is no input code for them
  // to map to.
  auto* obj = cx.arena.make<ObjectExpr>();
  auto* prop = cx.arena.make<Property>();
  prop->key = make_string(cx.arena, "my-key");
  prop->value = make_number(cx.arena, -0.5);
  obj->properties.push_back(cx.arena, prop);
  first->init = obj;
  // The expansion is registered in the same registry and parsed from its own base, so its nodes
  // carry positions that resolve to the expansion rather than the input file. That is how build()
  // recognizes and drops their mappings.
  auto expansion = *reg.add_macro_expansion("(x) => x + 1");
  auto fn = parse_expression(expansion->text(), expansion->base(), cx,
                             ParseOptions::for_type(SourceType::Js));
  ASSERT_TRUE(fn);
  program->body[1]->as<VarDecl>()->declarations[0]->as<VarDeclarator>()->init = *fn;

  auto out = print_program(*program, reg, &comments);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->code,
            "const a = {\n    \"my-key\": -0.5\n}; // keep\nconst f = (x) => x + 1;\nb();\n");
  SourceMapBuilder builder(reg);
  builder.add_all(out->mappings);
  const SourceMap map = builder.build();
  // No file was included explicitly, so the input is listed only because mappings refer to it. The
  // expansion must not appear as a second source.
  ASSERT_EQ(map.sources, std::vector<std::string>{"/p/in.js"});
  for (const Mapping& m : map.mappings) {
    // Nothing maps into the created object (line 2) or after `const f = ` (the expansion).
    EXPECT_FALSE(m.generated_line == 3 && m.generated_column >= 10) << m.generated_column;
    EXPECT_FALSE(m.generated_line == 1) << m.generated_column;
  }
}

}  // namespace
}  // namespace varlo::js
