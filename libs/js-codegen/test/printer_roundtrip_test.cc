/*
 * Sends JavaScript, JSX and TypeScript source through the parser and the printer and checks that
 * the printed text still means the same. parse_and_print does one pass and returns plain strings
 * in a Printed. check_round_trip chains two passes, records local failures, and queues each
 * surviving pair of original and printed text in an Oracle. expect_oracle_agrees then reports the
 * failures and has Node compare the whole batch at once, so it has to come after the last
 * check_round_trip of a test. The last test skips the Oracle and relies on the project's own
 * parser alone. The tests need the corpus packages to be installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "printer_node_oracle.h"
#include "varlo/js/parser.h"
#include "varlo/js/printer.h"
#include "varlo/support/json_string.h"

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

// Result of one pass, to be read in order: code means something only if parsed is true and
// print_error is empty. When parsed is false, parse_error holds the parser's message, or stays
// empty if the text could not be registered as a source at all.
struct Printed {
  bool parsed = false;
  std::string parse_error;
  bool is_module = false;
  std::string code;
  std::string print_error;
};

ParseOptions options_for(SourceType type, ParseGoal goal) {
  ParseOptions o = ParseOptions::for_type(type);
  o.goal = goal;
  return o;
}

// The registry, the tree and the comments are locals that die on return, so only strings and flags
// leave this function. The registry and comment store filled during parsing are the same ones the
// printer receives, which lets it see the comments of the source.
Printed parse_and_print(const std::string& text, const ParseOptions& options, bool twice = false) {
  Printed out;
  SourceRegistry reg;
  auto file = reg.add("input", SourceNameKind::RealPath, text);
  if (!file) return out;
  AstContext cx;
  CommentStore comments;
  auto program = parse_program(**file, cx, options, &comments);
  if (!program) {
    out.parse_error = program.error().message;
    return out;
  }
  out.parsed = true;
  out.is_module = (*program)->is_module;
  auto printed = print_program(**program, reg, &comments);
  if (!printed) {
    out.print_error = printed.error().message;
    return out;
  }
  out.code = std::move(printed->code);
  // Printing the same tree again must give the same text, which shows that the first print left
  // the tree and the comment store fit for reuse. The comparison uses out.code because
  // printed->code has already been moved from. A second print that fails outright gets the same
  // message.
  if (twice) {
    auto again = print_program(**program, reg, &comments);
    if (!again || again->code != out.code) out.print_error = "printing twice gave different text";
  }
  return out;
}

Printed parse_and_print(const std::string& text, SourceType type, ParseGoal goal = ParseGoal::Auto,
                        bool twice = false) {
  return parse_and_print(text, options_for(type, goal), twice);
}

// Collects pairs of texts as one growing JSON array, so that a test with thousands of files starts
// Node once and not once per file. json stays unfinished, with its opening bracket only, until
// run() closes it.
struct Oracle {
  std::string json = "[";
  std::size_t count = 0;

  void add(const std::string& name, std::string_view lang, bool module, const std::string& a,
           const std::string& b) {
    // count is raised here as well as tested: the first entry gets no comma before it, each later
    // one does.
    if (count++ != 0) json += ",";
    json += "{\"name\":";
    support::append_json_string(json, name);
    // lang goes in without escaping, which is fine for the plain words lang_of returns; the other
    // strings may hold quotes or line breaks and need append_json_string.
    json += ",\"lang\":\"" + std::string(lang) + "\",\"module\":";
    json += module ? "true" : "false";
    json += ",\"original\":";
    support::append_json_string(json, a);
    json += ",\"printed\":";
    support::append_json_string(json, b);
    json += "}";
  }

  // Runs the independent parsers; returns their report.
  std::string run() {
    // Closing the array makes json final, so run() may be called once only, and nothing may be
    // added after it.
    json += "]";
    const std::string path = std::string(VARLO_TEST_DIR) + "/test/printer_ast_compare.cjs";
    auto r = testing::run_node("require('" + path + "');", json);
    // A bad exit status is reported here, but the output is still returned, so the caller's check
    // on the report runs too.
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    return r.out;
  }
};

// The switch has no default, so compilers that check enum coverage can warn when a SourceType is
// added. The views point at string literals and stay valid after the return.
std::string_view lang_of(SourceType t) {
  switch (t) {
    case SourceType::Js:
      return "js";
    case SourceType::Jsx:
      return "jsx";
    case SourceType::Ts:
      return "ts";
    case SourceType::Tsx:
      return "tsx";
  }
  return "js";
}

// Checks: the printed text parses with our parser, reprints to itself, and an independent
// parser builds the same tree for it as for the original.
void check_round_trip(const std::string& name, const std::string& text, SourceType type,
                      ParseGoal goal, Oracle& oracle, std::vector<std::string>& failures) {
  Printed first = parse_and_print(text, type, goal, true);
  // Text that the parser rejects is skipped without a failure. Tests that need every input to
  // parse have to check that themselves before calling, as the two tests with hand-written cases
  // do.
  if (!first.parsed) return;
  if (!first.print_error.empty()) {
    failures.push_back(name + ": " + first.print_error);
    return;
  }
  // Under Auto the second pass is pinned to the kind of program the first pass found, so it cannot
  // be detected afresh from the printed text. If the first pass saw a module, the printed text
  // must parse as a module. An explicit goal is kept as it is.
  const ParseGoal again_goal =
      goal == ParseGoal::Auto ? (first.is_module ? ParseGoal::Module : ParseGoal::Script) : goal;
  Printed second = parse_and_print(first.code, type, again_goal);
  if (!second.parsed) {
    failures.push_back(name + ": printed text does not parse: " + second.parse_error + "\n" +
                       first.code.substr(0, 600));
    return;
  }
  // Finds the first differing character, or the end of the shorter text, to show both versions
  // around it.
  if (second.code != first.code) {
    std::size_t at = 0;
    while (at < first.code.size() && at < second.code.size() && first.code[at] == second.code[at])
      ++at;
    // The window starts up to 120 characters before the difference and is 240 long: at = 500 shows
    // 380 to 619, while at = 50 starts at 0, as the unsigned subtraction would wrap. Since `at`
    // never passes the end of either text, neither substr can throw.
    const std::size_t from = at > 120 ? at - 120 : 0;
    failures.push_back(name + ": reprinting changed the text near\n" +
                       first.code.substr(from, 240) + "\n---\n" + second.code.substr(from, 240));
    return;
  }
  // Only text that passed the local checks gets here, so a mismatch from the Oracle means that the
  // tree changed although the printed text was stable.
  oracle.add(name, lang_of(type), first.is_module, text, first.code);
}

// Failures come out as one message with at most 30 entries, so a widespread break stays readable;
// the count compared with max_failures is still the full one. The Oracle is not const because
// run() completes its JSON.
void expect_oracle_agrees(Oracle& oracle, const std::vector<std::string>& failures,
                          std::size_t max_failures = 0) {
  std::ostringstream msg;
  for (std::size_t i = 0; i < failures.size() && i < 30; ++i) msg << failures[i] << "\n";
  EXPECT_LE(failures.size(), max_failures) << msg.str();
  // With nothing queued there is nothing to compare, and Node is not started.
  if (oracle.count == 0) return;
  const std::string report = oracle.run();
  // This is a search for exact text, so the script has to write an empty `mismatches` list without
  // spaces.
  EXPECT_NE(report.find("\"mismatches\":[]"), std::string::npos) << report.substr(0, 4000);
}

TEST(PrinterRoundTrip, TrickySyntaxParsesBackToTheSameTree) {
  ASSERT_TRUE(testing::has_corpus_package("acorn") && testing::has_corpus_package("typescript") &&
              testing::has_corpus_package("@babel/parser"))
      << "oracles missing: run scripts/setup.sh";
  struct Case {
    SourceType type;
    const char* text;
  } cases[] = {
      {SourceType::Js, "a = (b, c); (function () {})(); (class {}).x; ({}).y; ({ a } = b);"},
      {SourceType::Js, "x = a ** -b; y = (-a) ** b; z = (a ?? b) || c; w = a ?? (b && c);"},
      {SourceType::Js, "new (f())(); new (a.b().c)(); new a.b.c(); (new X).y; new new X()();"},
      {SourceType::Js, "for (var i = (a in b); i;) ; for (x of (a, b)) ; for ((let) of x) ;"},
      {SourceType::Js, "for ((async) of x) ; for (let in x) ; for (let.x in y) ;"},
      {SourceType::Js, "a = () => ({}); b = async (x) => await x; c = () => (1, 2);"},
      {SourceType::Js, "label: for (;;) { if (a) continue label; else break label; }"},
      // A comparison before `>`, where TypeScript would see type arguments if a line break
      // (here forced by a line comment) or a parenthesis followed the `>`.
      {SourceType::Ts, "x = a < b // c\n > d; y = (a < b) > (c, d); z = a < b >> c >= (d);"},
      {SourceType::Js, "if (a) { if (b) c(); } else d(); if (a) b(); else if (c) d(); else e();"},
      {SourceType::Js, "1..toString(); 1.5.toFixed(); 0x10.toString(); 1e3.x; (1).y; 1n.z;"},
      {SourceType::Js, "a?.b.c; (a?.b).c; a?.(); a?.[0]?.(1); (a?.b)();"},
      {SourceType::Js, "x = `a${b}c${`d${e}`}`; y = tag`x\\ny${z}`; w = `line\\nbreak`;"},
      {SourceType::Js,
       "class A extends (B, C) { static #x = 1; #y; get z() { return this.#x; } "
       "static { init(); } accessor w = 2; static async *gen() {} 'quoted'() {} "
       "[computed] = 3; #m() { return #x in this; } }"},
      {SourceType::Js, "async function* f() { for await (const x of y) yield* x; yield; }"},
      // Decorators, standard and TypeScript's, in every position.
      {SourceType::Js,
       "@a @b.c.d() @(e[0]) class A { @f m() {} @g.h static x = 1; @i accessor #y; "
       "@(j, k) get z() {} } x = @l class {}; export @m class B {} @n export default class {}"},
      {SourceType::Ts,
       "@Component({ selector: 'x' }) export class A { @Input() name: string; "
       "@HostListener('click', ['$event']) onClick(e) {} constructor(@Inject(T) private t: T, "
       "@Optional() @Self() readonly u?: U) { init(); } @a() static async *g() {} }"},
      {SourceType::Ts, "export default @dec<T>() abstract class {} @a.b<C>()() class D {}"},
      {SourceType::Js, "var { a, b: [c, , d = 1, ...e], ...f } = g; [x, , ] = y; [, ] = z;"},
      {SourceType::Js,
       "import def, * as ns from 'm'; import { a as b, 'c d' as e } from 'n' "
       "with { type: 'json' }; export { b as 'x y' }; export * as q from 'm';"},
      {SourceType::Js,
       "import x from 'm' assert { type: 'json' }; export default (function () {});"},
      {SourceType::Js, "export default class {} "},
      {SourceType::Js, "export default async function () {} export const v = import.meta.url;"},
      {SourceType::Js, "a = b ? c : d ? e : f; g = (h ? i : j) ? k : l; m = n ? (o, p) : q;"},
      {SourceType::Js,
       "x = typeof typeof y; z = void 0; delete a[b]; w = - -v; u = + +t; s = - --r;"},
      {SourceType::Js, "a = /re/g.test(b) / 2; c = d / /e/.source;"},
      {SourceType::Js, "'use strict'; 'another'; x = 1; ('not a directive');"},
      {SourceType::Js, "switch (x) { case 1: a(); case 2: { b(); } break; default: c(); }"},
      {SourceType::Js, "try { a(); } catch { b(); } finally { c(); } try {} catch ({ e }) {}"},
      {SourceType::Js, "do x(); while (y); do { z(); } while (w) v();"},
      {SourceType::Js,
       "x = { get a() { return 1; }, set a(v) {}, async b() {}, *c() {}, "
       "async *d() {}, [e]: 1, 'f': 2, 3: 4, __proto__: null, g, ...h };"},
      {SourceType::Js, "a = b => c => d; e = (f = 1, { g } = {}, ...h) => 0; i = async () => {};"},
      {SourceType::Js,
       "x = y || (z = 1); a ||= b; c &&= d; e ?"
       "?= f; g **= 2; h >>>= 1;"},
      {SourceType::Js, "x = (a, b) => a; y = (async function () {}); z = async (a) => a;"},
      {SourceType::Js,
       "using_ = 1; { using res = get(); } async function f() { await using r = g(); }"},
      {SourceType::Js,
       "x = import('m', { with: { type: 'json' } }); function f() { y = new.target; }"},
      {SourceType::Js, "const s = '\\u2028 \\x41 \"q\" \\'';\nconst t = \"tab\\tend\";"},
      {SourceType::Js, "#!/usr/bin/env node\n// leading\nrun(); /* trailing */\n"},
      {SourceType::Jsx,
       "x = <div a=\"1\" b={2} {...c}>text {d} <br /><></><A.B.C /><ns:tag "
       "ns:attr='v'/>{/* comment */}{...kids}</div>;"},
      {SourceType::Jsx, "z = cond ? <a /> : <b>&amp; &#123; x</b>;"},
      {SourceType::Jsx,
       "f = () => <div>\n  line one\n  {a && <b c={`t${d}`} e={<g />} />}\n  "
       "<>{' '}&nbsp;</>\n</div>; h = <this.x y='\\' z=\"a\nb\" />;"},
      {SourceType::Tsx,
       "const C = <T,>(p: { v: T }) => <div>{p.v as any}</div>; "
       "function F(): JSX.Element { return <F />; }"},
      {SourceType::Js,
       "a = b\n(c); x = { get get() {}, set set(v) {}, async() {}, get() {}, "
       "async *[k]() {}, static: 1 }; class K { 'constructor'() {} static = 1; "
       "static static = 2; get; set = 3; accessor = 4; static async = 5; }"},
      {SourceType::Js,
       "'use\\x20strict'; function g() { 'use strict'; return; } "
       "a = b - -c - (-d) + +e + (+f); g = h-- > i; j = k < !--l;"},
      {SourceType::Js, "if (a) function f() {} label: function g() {} x = function* () {};"},
      {SourceType::Ts,
       "let a: number | string = 1; type T<U extends object = {}> = keyof U | U[];"},
      {SourceType::Ts,
       "interface I<T> extends J<T>, K { a?: T; readonly b: string; (x: number): "
       "void; new (y: string): I<T>; [k: string]: unknown; m?<U>(u: U): U; }"},
      {SourceType::Ts, "enum E { A = 1, B, 'C' = 3 } const enum F { X } declare enum G {}"},
      {SourceType::Ts,
       "namespace A.B.C { export const x = 1; } declare module 'm' { export "
       "function f(): void; } declare global { interface Window { v: 1; } }"},
      {SourceType::Ts,
       "class C<T> extends D<T> implements I, J<T> { private readonly x: T; "
       "protected static y?: number = 1; declare z: string; public constructor("
       "private a: string, public readonly b = 2) { super(); } abstract m(): void; "
       "override n(): this { return this; } get p(): T { return this.x; } }"},
      {SourceType::Ts, "abstract class Q { abstract x: number; }"},
      {SourceType::Ts,
       "x = y as unknown as T; z = w satisfies U; v = <V>u; t = s!; r = [1] as const;"},
      {SourceType::Ts,
       "f<T>(x); g = h<string>; type F = (a: number, ...b: string[]) => void; "
       "type G = new () => object; type H = abstract new () => void;"},
      {SourceType::Ts,
       "type A = [a: string, b?: number, ...c: boolean[]]; type B = [string, "
       "number?, ...boolean[]]; type C = T extends (infer U extends string)[] ? U "
       ": never;"},
      {SourceType::Ts,
       "type M = { readonly [K in keyof T as `get${K & string}`]-?: T[K] }; "
       "type N = { +readonly [K in U]+?: V };"},
      {SourceType::Ts,
       "type U = (A | B)[]; type V = (() => void) | null; type W = keyof (A | B); "
       "type X = A & (B | C); type Y = typeof import('m'); type Z = import('m').T<U>;"},
      {SourceType::Ts,
       "function isS(x: unknown): x is string { return true; } function "
       "assertS(x: unknown): asserts x is string {} function a(this: Window): "
       "asserts this {} declare function o(a?: number): void;"},
      {SourceType::Ts,
       "import type { A } from './a'; import { type B, C } from './b'; export "
       "type { A }; import fs = require('fs'); export import Q = A.B; export = fs;"},
      {SourceType::Ts,
       "let u: unique symbol; let q: typeof a.b<c>; let d!: number; "
       "function f(a?, b?: string) {} let l: -1 | 'a' | `t${number}` | 1n | true;"},
      {SourceType::Tsx,
       "const el = <Comp<string> prop={1 as number} />; const f = <T,>(x: T) => x;"},
  };
  Oracle oracle;
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "case " + std::to_string(i) + ": " + cases[i].text;
    // An extra pass only to learn whether the parser accepts the case. check_round_trip would
    // silently skip rejected text, and a typing error in a case would then look like a success.
    Printed p = parse_and_print(cases[i].text, cases[i].type);
    if (!p.parsed) {
      failures.push_back(name + ": the parser rejects it: " + p.parse_error);
      continue;
    }
    check_round_trip(name, cases[i].text, cases[i].type, ParseGoal::Auto, oracle, failures);
  }
  expect_oracle_agrees(oracle, failures);
}

// Repeats open and close n times around middle: `(`, `x`, `)` with n = 2 gives `((x))`. The
// repeats must balance each other, but one open may start several levels, as `{a: [{b:` does when
// paired with `}]}`.
std::string nested(std::string_view open, std::string_view middle, std::string_view close, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += open;
  s += middle;
  for (int i = 0; i < n; ++i) s += close;
  return s;
}

TEST(PrinterRoundTrip, DeepNestingAndLongNameChainsParseBackToTheSameTree) {
  // Deeper than the indentation limit, where objects go on one line, and with comments there.
  constexpr int kDepth = 40;
  // Builds `a.b0.b1.b2.b0` and so on: 301 names in 901 characters, used below as a JSX tag, a type
  // name, an import alias, a type argument and in heritage clauses.
  std::string chain = "a";
  for (int i = 0; i < 300; ++i) chain += ".b" + std::to_string(i % 3);
  struct Case {
    SourceType type;
    std::string text;
  } cases[] = {
      {SourceType::Js, "x = " + nested("{a: 1, b:", "{}", "}", kDepth)},
      {SourceType::Js, "x = " + nested("{a: /* c */ [{b: 2, // line\n c:", "1", "}]}", kDepth)},
      {SourceType::Js, nested("{ a(); // l\n", "b();", "}", kDepth)},
      {SourceType::Js, nested("function f() { let o = {a:", "{b: 1}", "}; }", kDepth)},
      {SourceType::Js, "x = " + nested("() => { return {a: ", "`t\n${1}`", "}; }", kDepth)},
      {SourceType::Ts, nested("namespace N { let t: {a: {b: 1}}; ", "", "}", kDepth)},
      {SourceType::Jsx, "x = <" + chain + " a={{b: {c: 1}}} />;"},
      {SourceType::Ts, "let x: " + chain + "<typeof " + chain + ">; import y = " + chain + ";"},
      {SourceType::Ts, "let x: import('m')." + chain + "; class C implements " + chain + " {}"},
      {SourceType::Ts, "f<" + chain + ">(); interface I extends " + chain + " {}"},
  };
  Oracle oracle;
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Only the index goes into the name, since these texts are too long to be useful in a message.
    const std::string name = "deep case " + std::to_string(i);
    Printed p = parse_and_print(cases[i].text, cases[i].type);
    if (!p.parsed) {
      failures.push_back(name + ": the parser rejects it: " + p.parse_error);
      continue;
    }
    check_round_trip(name, cases[i].text, cases[i].type, ParseGoal::Auto, oracle, failures);
  }
  expect_oracle_agrees(oracle, failures);
}

// Binary mode keeps carriage returns as they are on every platform, so the parser sees the bytes
// of the file. A file that cannot be opened yields an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PrinterRoundTrip, Test262PassTestsParseBackToTheSameTree) {
  const fs::path root = fs::path(testing::corpus_modules()) / "test262-parser-tests";
  ASSERT_TRUE(fs::exists(root / "pass")) << "test262-parser-tests missing: run scripts/setup.sh";
  Oracle oracle;
  std::vector<std::string> failures;
  std::size_t files = 0;
  for (const char* dir : {"pass", "pass-explicit"}) {
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(root / dir)) paths.push_back(e.path());
    // Directory iteration has no defined order; sorting keeps the order of failures, and so the
    // first 30 shown, the same from run to run.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      const std::string name = p.filename().string();
      // The goal comes from the file name and is never left to detection: `x.module.js` is parsed
      // as a module and `x.js` as a script. Some texts are valid under both goals but mean
      // different things.
      const bool module = name.find(".module.js") != std::string::npos;
      ++files;
      check_round_trip(std::string(dir) + "/" + name, read_file(p), SourceType::Js,
                       module ? ParseGoal::Module : ParseGoal::Script, oracle, failures);
    }
  }
  // Guards against a partly installed corpus, with which the loops would pass after checking next
  // to nothing. Files are counted before parsing, so rejected ones count too.
  EXPECT_GT(files, 3000u);
  expect_oracle_agrees(oracle, failures);
}

TEST(PrinterRoundTrip, RealPackagesParseBackToTheSameTree) {
  const fs::path root = testing::corpus_modules();
  ASSERT_TRUE(fs::exists(root / "typescript")) << "corpus missing: run scripts/setup.sh";
  Oracle oracle;
  std::vector<std::string> failures;
  std::size_t files = 0;
  for (const char* pkg :
       {"lodash-es", "preact", "rxjs", "zod", "date-fns", "typescript/lib", "@babel/parser",
        "acorn", "tslib", "enhanced-resolve", "tapable", "source-map-js", "es-module-lexer",
        "graceful-fs", "@loopback/core/src", "@loopback/context/src", "@loopback/metadata/src"}) {
    std::vector<fs::path> paths;
    // Links to directories are followed, so package content reached through a link is checked as
    // well.
    for (const auto& e : fs::recursive_directory_iterator(
             root / pkg, fs::directory_options::follow_directory_symlink)) {
      if (e.is_regular_file()) paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      // extension() returns only the part from the last dot, so `index.d.ts` gives `.ts` and is
      // parsed here with plain TypeScript options. EveryCorpusFileReprintsToItself is the test
      // that sets declaration_file for such files.
      const std::string ext = p.extension().string();
      // Left without a value on purpose: each branch below either sets it or moves on to the next
      // file.
      SourceType type;
      if (ext == ".js" || ext == ".mjs" || ext == ".cjs") {
        type = SourceType::Js;
      } else if (ext == ".jsx") {
        type = SourceType::Jsx;
      } else if (ext == ".ts" || ext == ".mts" || ext == ".cts") {
        type = SourceType::Ts;
      } else if (ext == ".tsx") {
        type = SourceType::Tsx;
      } else {
        continue;
      }
      ++files;
      check_round_trip(fs::relative(p, root).string(), read_file(p), type, ParseGoal::Auto, oracle,
                       failures);
    }
  }
  EXPECT_GT(files, 5000u);
  expect_oracle_agrees(oracle, failures);
}

// The length test must come first, because the subtraction is unsigned: for `ts` and the suffix
// `.d.ts`, 2 - 5 would wrap to a huge position and compare would throw.
bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every source file of the corpus (declaration files included) prints to code that our own
// parser reads back and prints to the same text.
TEST(PrinterRoundTrip, EveryCorpusFileReprintsToItself) {
  const fs::path root = testing::corpus_modules();
  ASSERT_TRUE(fs::exists(root / "typescript")) << "corpus missing: run scripts/setup.sh";
  std::vector<std::pair<fs::path, ParseOptions>> files;
  // An explicit iterator is used because disable_recursion_pending is a member of the iterator,
  // which a range-based loop would hide.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && it->path().filename() == "test262-parser-tests") {
      it.disable_recursion_pending();  // checked file by file above, with their goals
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string name = it->path().filename().string();
    ParseOptions o;
    // Must come before the plain `.ts` test, since `x.d.ts` ends with `.ts` too and would lose its
    // declaration_file flag.
    if (ends_with(name, ".d.ts") || ends_with(name, ".d.mts") || ends_with(name, ".d.cts")) {
      o = ParseOptions::for_type(SourceType::Ts);
      o.declaration_file = true;
    } else if (ends_with(name, ".ts") || ends_with(name, ".mts") || ends_with(name, ".cts")) {
      o = ParseOptions::for_type(SourceType::Ts);
    } else if (ends_with(name, ".tsx")) {
      o = ParseOptions::for_type(SourceType::Tsx);
    } else if (ends_with(name, ".js") || ends_with(name, ".mjs") || ends_with(name, ".cjs") ||
               ends_with(name, ".jsx")) {
      o = ParseOptions::for_type(SourceType::Js);
    } else {
      continue;
    }
    files.emplace_back(it->path(), o);
  }
  // An assertion and not an expectation: with too few files the slow loop below would prove
  // little.
  ASSERT_GT(files.size(), 5000u);
  std::vector<std::string> failures;
  std::size_t printed = 0;
  for (const auto& [path, options] : files) {
    Printed first = parse_and_print(read_file(path), options);
    if (!first.parsed) continue;  // the parser's corpus test reports it
    ++printed;
    const std::string name = fs::relative(path, root).string();
    // The printed text is read with the very options used for the original, so a declaration file
    // is reprinted under declaration rules both times. The goal is not pinned to the first result
    // as it is in check_round_trip.
    Printed second = parse_and_print(first.code, options);
    if (!second.parsed) {
      failures.push_back(name + ": printed code does not parse: " + second.parse_error);
    } else if (second.code != first.code) {
      std::size_t at = 0;
      while (at < first.code.size() && at < second.code.size() && first.code[at] == second.code[at])
        ++at;
      // The same window as in check_round_trip: up to 120 characters before the difference, 240 in
      // all.
      const std::size_t from = at > 120 ? at - 120 : 0;
      failures.push_back(name + ": reprinting changed the text near\n" +
                         first.code.substr(from, 240) + "\n---\n" + second.code.substr(from, 240));
    }
  }
  std::ostringstream msg;
  for (std::size_t i = 0; i < failures.size() && i < 20; ++i) msg << failures[i] << "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " files:\n" << msg.str();
  // The loop counts a file once it has parsed and passes over rejected ones, so a single rejected
  // file leaves the count short and fails the test here.
  EXPECT_EQ(printed, files.size());
}

}  // namespace
}  // namespace varlo::js
