// Which imports are macro imports, what each of their bindings stands for, and their removal.
#include <string>
#include <vector>

#include "macro_pass_test_support.h"
#include "varlo/macros/macro_imports.h"

namespace varlo::macros::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks which import declarations count as macro imports, what their bindings stand for and that
// the pass removes them. The table of declarations is tried in two ways, through is_macro_import
// on the parsed node and through a full PassRun. Binding tests look at the table
// take_macro_imports fills, or at the module and export names the callback receives. Removal tests
// compare the printed code with reprint, which shows that other imports and statements stay in
// place. The source type defaults to Js and is set to Ts for type-only imports.
struct RecognitionCase {
  const char* import;
  bool is_macro;
  js::SourceType type = js::SourceType::Js;
};

TEST(MacroImportRecognition, TypeMacroEntryInWithOrAssertClause) {
  // The value is compared after escapes are decoded: the raw string hands \x72 to the JavaScript
  // parser, which reads it as r, so the fifth entry counts. Case matters, so Macro is refused, and
  // key and value cannot trade places. Neighbouring entries do no harm, and an import without
  // bindings or with type-only ones counts too.
  const RecognitionCase cases[] = {
      {R"(import { a } from "m" with { type: "macro" };)", true},
      {R"(import { a } from "m" assert { type: "macro" };)", true},
      {R"(import { a } from "m" with { "type": "macro" };)", true},
      {R"(import { a } from "m" with { 'type': 'macro' };)", true},
      {R"(import { a } from "m" with { type: "mac\x72o" };)", true},
      {R"(import { a } from "m" with { other: "x", type: "macro", };)", true},
      {R"(import "m" with { type: "macro" };)", true},
      {R"(import type { a } from "m" with { type: "macro" };)", true, js::SourceType::Ts},
      {R"(import { type a } from "m" with { type: "macro" };)", true, js::SourceType::Ts},
      {R"(import { a } from "m" with { type: "json" };)", false},
      {R"(import { a } from "m" with { type: "Macro" };)", false},
      {R"(import { a } from "m" with { macro: "type" };)", false},
      {R"(import { a } from "m" with { types: "macro" };)", false},
      {R"(import { a } from "m" with {};)", false},
      {R"(import { a } from "m";)", false},
      {R"(import * as ns from "m";)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.import);
    js::SourceRegistry registry;
    js::AstContext cx;
    auto file = registry.add("input.js", js::SourceNameKind::RealPath, c.import);
    ASSERT_TRUE(file);
    auto program = js::parse_program(**file, cx, js::ParseOptions::for_type(c.type));
    ASSERT_TRUE(program) << program.error().message;
    ASSERT_EQ((*program)->body.size(), 1u);
    // Stops the test before the cast below could be applied to another kind of node.
    ASSERT_EQ((*program)->body[0]->kind, js::NodeKind::ImportDecl);
    EXPECT_EQ(is_macro_import(*(*program)->body[0]->as<js::ImportDecl>()), c.is_macro);

    ScriptedCallback callback;
    PassRun run(c.import, callback, c.type);
    if (c.is_macro) {
      // The import was the whole program, so removing it leaves nothing to print.
      EXPECT_EQ(run.code(), "");
    } else {
      EXPECT_EQ(run.code(), reprint(c.import, c.type));
    }
  }
}

// Entries the parser accepts only as a general object literal: a value that is not a string
// literal never makes a macro import.
TEST(MacroImportRecognition, EntriesThatAreNotPlainStringPropertiesDoNotCount) {
  js::AstContext cx;
  // Builds an import of m whose attributes hold one property made from the given parts. The nodes
  // come from the arena of cx, so they are usable only while cx lives.
  auto make_decl = [&](js::Node* key, js::Node* value, bool computed, bool shorthand) {
    auto* prop = cx.arena.make<js::Property>();
    prop->key = key;
    prop->value = value;
    prop->computed = computed;
    prop->shorthand = shorthand;
    auto* attrs = cx.arena.make<js::ObjectExpr>();
    js::Node* items[] = {prop};
    attrs->properties = js::make_list(cx.arena, items, 1);
    auto* decl = cx.arena.make<js::ImportDecl>();
    decl->source = js::make_string(cx.arena, "m");
    decl->attributes = attrs;
    return decl;
  };
  auto* type_key = js::make_ident(cx.arena, cx.intern("type"));
  auto* template_value = cx.arena.make<js::TemplateLit>();
  auto* ident_value = js::make_ident(cx.arena, cx.intern("macro"));
  // The accepted form comes first as a control: it shows that the hand-built declaration is
  // otherwise complete, so the refusals below are due to the changed value or key.
  EXPECT_TRUE(
      is_macro_import(*make_decl(type_key, js::make_string(cx.arena, "macro"), false, false)));
  EXPECT_FALSE(is_macro_import(*make_decl(type_key, template_value, false, false)));
  EXPECT_FALSE(is_macro_import(*make_decl(type_key, ident_value, false, false)));
  // A quoted key is fine by itself, as the parsed cases above show. Here it is the computed flag,
  // as in ["type"], that rules the entry out.
  EXPECT_FALSE(is_macro_import(*make_decl(js::make_string(cx.arena, "type"),
                                          js::make_string(cx.arena, "macro"), true, false)));
  auto* spread = cx.arena.make<js::SpreadElement>();
  spread->argument = ident_value;
  auto* with_spread = make_decl(type_key, js::make_string(cx.arena, "macro"), false, false);
  // The spread goes to index 0, ahead of the matching entry, so the search has to pass over it and
  // go on.
  with_spread->attributes->as<js::ObjectExpr>()->properties.insert(cx.arena, 0, spread);
  EXPECT_TRUE(is_macro_import(*with_spread));
}

TEST(MacroImportBindings, EachBindingKindNamesItsExport) {
  // The callback is asked for the exported name, not the local one: b asks for x y, which can be
  // written only as a string, and d asks for c. def stands for default, and for ns the name comes
  // from the property at the call.
  const std::string src = R"(
import { a, "x y" as b, c as d } from "m" with { type: "macro" };
import def, * as ns from "./ns.js" with { type: "macro" };
a(); b(); d(); def(); ns.f();
)";
  ScriptedCallback callback;
  PassRun run(src, callback);
  EXPECT_THAT(run.errors(), IsEmpty());
  EXPECT_THAT(callback.describe_calls(),
              ElementsAre("m:a()", "m:x y()", "m:c()", "./ns.js:default()", "./ns.js:f()"));
  // An answer here is the call's text without the module name, left behind as a string statement.
  // The first is expected in parentheses, since a bare string at the start of a program would be a
  // directive.
  EXPECT_EQ(run.code(), reprint(R"js(("a()"); "x y()"; "c()"; "default()"; "f()";)js"));
}

TEST(MacroImportBindings, RecordsSourceExportAndImportSpan) {
  const std::string src =
      "import { x as y } from \"m\" with { type: \"macro\" };\n"
      "import * as ns from \"n\" assert { type: \"macro\" };\n";
  js::SourceRegistry registry;
  js::AstContext cx;
  auto file = registry.add("input.js", js::SourceNameKind::RealPath, src);
  ASSERT_TRUE(file);
  auto program = js::parse_program(**file, cx, js::ParseOptions::for_type(js::SourceType::Js));
  ASSERT_TRUE(program);
  // The spans are copied now because take_macro_imports empties the body, after which these
  // declarations can no longer be reached through it.
  js::Span first = (*program)->body[0]->span;
  js::Span second = (*program)->body[1]->span;
  MacroBindings bindings;
  EXPECT_EQ(take_macro_imports(**program, bindings), 2u);
  EXPECT_TRUE((*program)->body.empty());
  ASSERT_EQ(bindings.size(), 2u);
  // The key is the local name y, while the entry holds the module, the exported name x and the
  // span of the import. Scopes are not resolved in this test, and the second part of the key is 0
  // for both names.
  const MacroImport& y = bindings.at(BindingKey{cx.intern("y"), 0});
  EXPECT_EQ(y, (MacroImport{"m", "x", first}));
  const MacroImport& ns = bindings.at(BindingKey{cx.intern("ns"), 0});
  // A namespace stands for no single export, hence nullopt; the export name is found at the call.
  EXPECT_EQ(ns, (MacroImport{"n", std::nullopt, second}));
  // The span runs from the import keyword through the semicolon and leaves out the line break.
  EXPECT_EQ((*file)->slice(first), "import { x as y } from \"m\" with { type: \"macro\" };");
}

TEST(MacroImportBindings, CallsBeforeTheImportAreRewritten) {
  ScriptedCallback callback;
  // The import stands after the call that uses it, so the bindings have to be gathered from the
  // whole body before calls are rewritten. The default answer to a(1) is its own text, which
  // becomes the value of v.
  PassRun run(R"(export const v = a(1); import { a } from "m" with { type: "macro" };)", callback);
  EXPECT_THAT(callback.describe_calls(), ElementsAre("m:a(1)"));
  EXPECT_EQ(run.code(), reprint(R"js(export const v = "a(1)";)js"));
}

// TypeScript merges declarations, so one name may be imported twice; the later import wins.
TEST(MacroImportBindings, ALaterRegistrationOfTheSameBindingReplacesTheEarlier) {
  // Ts is passed because importing one name twice is a syntax error in plain JavaScript. Both
  // declarations lead to the same binding, and the call asks the module second alone.
  ScriptedCallback callback;
  PassRun run(R"(import { a } from "first" with { type: "macro" };
import { a } from "second" with { type: "macro" };
a();)",
              callback, js::SourceType::Ts);
  EXPECT_THAT(callback.describe_calls(), ElementsAre("second:a()"));
}

TEST(MacroImportRemoval, OtherItemsStayInOrder) {
  const std::string src = R"(import x from "x";
import { a } from "m" with { type: "macro" };
import data from "./d.json" with { type: "json" };
import "side-effect";
import { b } from "n" assert { type: "macro" };
export const v = a(x) ?? b(data);
)";
  ScriptedCallback callback;
  PassRun run(src, callback);
  // The json import has an attribute clause as well but is not a macro import, so it stays. Both
  // macro calls fail on their arguments and become null on their own, while the operator between
  // them is kept.
  EXPECT_EQ(run.code(), reprint(R"(import x from "x";
import data from "./d.json" with { type: "json" };
import "side-effect";
export const v = null ?? null;
)"));
  // Imported bindings are not constants.
  EXPECT_THAT(
      run.describe_errors(),
      ElementsAre("EvaluationError: x@" + std::to_string(offset_of(src, "a(x)") + 2),
                  "EvaluationError: data@" + std::to_string(offset_of(src, "b(data)") + 2)));
}

TEST(MacroImportRemoval, WithoutMacroBindingsTheBodyIsLeftUntouched) {
  const char* sources[] = {
      // No import carries the macro attribute: nothing is a macro call.
      R"(import { a } from "m" with { type: "json" }; const o = { k: 1 }; a(o); a(1);)",
      // A macro import without bindings is removed; there is nothing to call.
      R"(import "m" with { type: "macro" }; import { a } from "n"; a(1);)",
  };
  // Both runs share this callback, so the single check of its calls at the end covers both
  // programs.
  ScriptedCallback callback;
  PassRun untouched(sources[0], callback);
  EXPECT_EQ(untouched.code(), reprint(sources[0]));
  PassRun removed(sources[1], callback);
  // The a of the second source comes from n through an ordinary import, so a(1) stays although the
  // same module also held a macro import.
  EXPECT_EQ(removed.code(), reprint(R"(import { a } from "n"; a(1);)"));
  EXPECT_THAT(callback.calls, IsEmpty());
  EXPECT_THAT(untouched.errors(), IsEmpty());
  EXPECT_THAT(removed.errors(), IsEmpty());
}

TEST(MacroImportRemoval, AModuleWhoseOnlyMacroImportIsUnusedLosesTheImport) {
  ScriptedCallback callback;
  // Nothing refers to a, which shows that removal does not depend on a call being expanded.
  PassRun run(R"(import { a } from "m" with { type: "macro" };
export function f() { return 1; }
)",
              callback);
  EXPECT_EQ(run.code(), reprint("export function f() { return 1; }"));
  EXPECT_THAT(callback.calls, IsEmpty());
}

TEST(MacroImportRemoval, AScriptIsWalkedButHasNoMacros) {
  // With no import or export the text is parsed as a script, not a module. o is handed to the
  // ordinary functions f and m, but no macro asks for its value, so losing it as a constant leads
  // to no error.
  const std::string src = "const o = { a: 1 };\nf(o);\nfunction m() { return o.a; }\nm(o);\n";
  ScriptedCallback callback;
  PassRun run(src, callback);
  // code() copes with a null program but the dereference below does not, so the test stops here if
  // parsing failed.
  ASSERT_NE(run.program(), nullptr);
  EXPECT_FALSE(run.program()->is_module);
  EXPECT_EQ(run.code(), reprint(src));
  EXPECT_THAT(run.errors(), IsEmpty());
  EXPECT_THAT(callback.calls, IsEmpty());
}

}  // namespace
}  // namespace varlo::macros::testing
