// TypeScript's own parser (the `typescript` package, run in Node) decides which TypeScript
// inputs are valid; our parser must agree on each of these inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "varlo/js/parser.h"
#include "varlo/support/json_string.h"

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

// One input without an expected verdict, because the verdict comes from TypeScript at run time.
// The tsx flag goes to both sides: into the JSON for the script and into the choice between
// SourceType::Tsx and SourceType::Ts.
struct TsCase {
  const char* code;
  bool tsx;
};

// The headings "valid" and "invalid" only sort the rows for the reader; moving a row between them
// changes no result. Some inputs appear under both settings of tsx because the meaning of `<`
// depends on it. `<T,>(x: T) => x` is a generic arrow in either mode, while `<T>(x: T) => x` is
// one in .ts but opens an element named T in .tsx, which is then left unclosed.
const TsCase CASES[] = {
    // valid
    {"let x: number = 1;", false},
    {"function f<T extends object = {}>(a: T, ...r: T[]): a is T { return true }", false},
    {"type A = { [K in keyof T as `get${Capitalize<K & string>}`]-?: () => T[K] };", false},
    {"type B = T extends [infer H extends string, ...infer R] ? H : never;", false},
    {"type C = abstract new (...args: any[]) => object;", false},
    {"type D = typeof import('./m', { with: { 'resolution-mode': 'import' } });", false},
    {"let e = <T,>(x: T) => x;", false},
    {"let e = <T,>(x: T) => x;", true},
    {"let f = <div>{x as any}</div>;", true},
    {"class G<T> { constructor(private readonly a: T, protected b?: string) {} }", false},
    {"abstract class H { abstract m(): void; protected abstract p: number; }", false},
    {"declare module 'x' { export default function f(): void; }", false},
    {"namespace N.M { export namespace O { export const a = 1; } }", false},
    {"enum E { A = 1 << 0, B = A | 2, 'C' = 3 }", false},
    {"let g = a satisfies B as C;", false},
    {"let h = f<string>;", false},
    {"let i = a < b > c;", false},
    {"if (a < b && c > (d)) {}", false},
    {"let j: [a?: string, ...b: number[]] = [];", false},
    {"function k(this: void, x = 1) {}", false},
    {"export type { T } from './t'; import type D from './d';", false},
    {"import x = require('x'); export = x;", false},
    {"let l = obj!.prop!.deep!;", false},
    {"let m: unique symbol;", false},
    {"type N = `a${string}b${number}`;", false},
    {"let o = a ? (b): c => d : e;", false},
    {"let p = a ? (b) : c => d;", false},
    {"for (const x of <any>y) {}", false},
    {"accessor;", false},
    {"class Q { accessor r = 1; static accessor s: string; declare t: number; override u() {} }",
     false},
    {"function over(a: string): void;\nfunction over(a: any) {}", false},
    {"let v = new Map<string, Array<number>>();", false},
    {"type W = A extends B ? C extends D ? 1 : 2 : 3;", false},
    {"let y: (typeof x)[number];", false},
    {"interface Z { (x: number): string; new (x: number): Z; readonly [key: string]: any; "
     "method?<T>(): void; }",
     false},
    {"const enum CE { A }", false},
    {"declare global { interface Window { a: 1 } }", false},
    {"let aa = async <T>(x: T): Promise<T> => x;", false},
    {"export as namespace Lib;", false},
    {"let ab = x as unknown as T[];", false},
    {"type AC = new () => void;", false},
    {"let ad = <T>(<any>x);", false},
    // arrows with a return type nested inside a conditional's consequent
    {"let ae = c ? f((x): number => x) : 0;", false},
    {"let af = c ? [(x): number => x, { k: (y): string => y }] : 0;", false},
    {"let ag = c ? g(a, (x): T => x)[h((y): U => y)] : 0;", false},
    {"let ah = c ? `${(x): T => x}` : 0;", false},
    {"let ai = c ? new C((x): T => x) : d ? f((y): U => y) : 0;", false},
    // the names of a type's parameters are no bindings
    {"export type AT = (...arguments: unknown[]) => void;", false},
    {"export interface AU { m(eval: string): void; new (arguments: number): AU; }", false},
    // decorators: TypeScript's experimental form and the standard one
    {"@dec class AV {}", false},
    {"@a.b.c() @(x ? y : z) export class AW {}", false},
    {"export @dec class AX {}", false},
    {"export default @dec class {}", false},
    {"@dec export default class {}", false},
    {"let ay = @dec class {};", false},
    {"@dec abstract class AZ {}", false},
    {"class BA { @m() method() {} @f static x = 1; @g accessor y = 2; @h get z() { return 1 } "
     "@i set z(v) {} @j #p = 1; @k ['c']() {} @l static async *gen() {} }",
     false},
    {"class BB { constructor(@Inject(T) private t: T, @p() q?: string) {} m(@a @b x: number) {} }",
     false},
    {"@Component<Props>({ selector: 'x' }) class BC {}", false},
    // `<<` opening type arguments whose first type has type parameters
    {"let aj = dual<<A>(a: A) => A>(2, f);", false},
    {"type AK = Effect<<E extends X>(e: E) => void, never>;", false},
    {"let al = new C<<T>() => T>();", false},
    {"type AM = import('m').A<<T>() => T>;", false},
    {"let an: Array<<T>(a: T) => T> = [], ao = a << b >> c;", false},
    {"let ap = f?.<<T>() => T>();", false},
    // invalid
    {"let x: = 1;", false},
    {"type = 1;", false},
    {"let a = <div></div>;", false},
    {"let b = <T>x;", true},
    {"function f(a?: number = 1 {}", false},
    {"type A = { [K in T] };", false},
    {"class B { m() }", false},
    {"interface C { a: number b: string }", false},
    {"enum D { A B }", false},
    {"let e: [a: string, b];", false},
    {"let f = x as;", false},
    {"type G = (a: string) =>;", false},
    {"namespace { }", false},
    {"let h = <T>(x: T) => x;", true},
    {"let i: Array<number>> = 1;", false},
    {"function j(): asserts {}", false},
    {"import type from;", false},
    {"export = ;", false},
    {"let k = a ? (b) : c => d : e : f;", false},
    {"type L = keyof;", false},
    {"<T>(x: T) => x;", true},
    {"let m = <a>}</a>;", true},
    {"let n = <a>></a>;", true},
    // heritage clauses and type queries do not split `<<`
    {"class AM extends B<<T>() => T> {}", false},
    {"class AN implements I<<U>() => U> {}", false},
    {"type AQ = typeof f<<T>() => T>;", false},
    // a decorator before an expression other than a class (TypeScript's parser lets
    // `@dec function` through to its checker; ours rejects it, see parser_syntax_test)
    {"let at = @dec 1;", false},
};

// Writes all cases to one JSON file, runs node once over it, reads back one verdict per case and
// then compares our parser with them. Starting node once for the batch avoids a process per case,
// but makes the order of the array the sole link between a case and its verdict.
TEST(TypeScriptOracle, AgreesWithTypeScriptsParser) {
  const fs::path script = fs::path(VARLO_TEST_DIR) / "test" / "ts_oracle.cjs";
  const fs::path ts =
      fs::path(VARLO_SOURCE_DIR) / "test/corpus/node_modules/typescript/package.json";
  // Checked before node is started, so that a missing package gives a hint to the setup script and
  // not an error from inside node.
  ASSERT_TRUE(fs::exists(ts)) << "typescript is missing from test/corpus: run scripts/setup.sh";
  fs::path input =
      fs::temp_directory_path() / ("varlo_ts_oracle_" + std::to_string(getpid()) + ".json");
  {
    // The stream lives in a block of its own. Leaving the block closes the file and flushes it,
    // which must happen before node opens it.
    std::ofstream out(input);
    out << "[";
    bool first = true;
    for (const TsCase& c : CASES) {
      std::string code;
      // No quotes are written around the code below, so this call has to supply them along with
      // the escapes. Rows with quotes or a line break depend on that.
      support::append_json_string(code, c.code);
      // Yields elements such as {"code":"type = 1;","tsx":false}. The comma goes before each
      // element but the first, since JSON allows none after the last.
      out << (first ? "" : ",") << "{\"code\":" << code << ",\"tsx\":" << (c.tsx ? "true" : "false")
          << "}";
      first = false;
    }
    out << "]";
  }
  // The shell splits the command at spaces; the quotes keep a directory name with a space in one
  // argument.
  std::string cmd = "node '" + script.string() + "' '" + input.string() + "'";
  // Only the standard output of node arrives here. What it writes to standard error goes to the
  // test's own error stream and is not part of result.
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << "cannot run node";
  std::string result;
  // A read may return fewer bytes than the buffer holds, so the loop appends exactly n and ends at
  // 0. The pipe is drained before pclose, as node could otherwise block or fail while still
  // writing.
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) result.append(buf, n);
  // Waits for node to end and returns its wait status, which is 0 only for a normal exit with code
  // 0.
  int status = pclose(pipe);
  // Comes before the check of the status, because a failing ASSERT returns from the test and would
  // leave the temporary file behind.
  fs::remove(input);
  ASSERT_EQ(status, 0) << "node failed: " << result;
  // The answer is a JSON array of {"ok":bool,...}; read the verdicts in order.
  std::vector<bool> verdicts;
  // The key with its quotes and colon is five characters long, so the value starts at `at + 5`. In
  // [{"ok":true}] the key is found at 2 and "true" at 7. For false the four characters compared
  // are "fals", which gives a false verdict. This needs output without a space after the colon.
  for (std::size_t at = result.find("\"ok\":"); at != std::string::npos;
       at = result.find("\"ok\":", at + 1))
    verdicts.push_back(result.compare(at + 5, 4, "true") == 0);
  // The loop below pairs verdicts and cases by index. A missing or extra answer would shift the
  // pairs or read past the end, so the counts must match first.
  ASSERT_EQ(verdicts.size(), std::size(CASES));
  std::size_t valid = 0;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const TsCase& c = CASES[i];
    AstContext cx;
    auto r = parse_program(c.code, 1, cx,
                           ParseOptions::for_type(c.tsx ? SourceType::Tsx : SourceType::Ts));
    // Only the verdicts must agree. The messages and positions of the two parsers are not
    // compared, though ours is printed when they differ.
    EXPECT_EQ(r.has_value(), verdicts[i])
        << (c.tsx ? "[tsx] " : "[ts] ") << c.code
        << "\n  typescript: " << (verdicts[i] ? "valid" : "invalid")
        << ", varlo: " << (r ? "valid" : "invalid (" + r.error().message + ")");
    // Counts TypeScript's verdicts, not ours; a bool adds 0 or 1.
    valid += verdicts[i];
  }
  // The two bounds make sure both answers occur often enough to mean something. With 100 cases the
  // count of valid ones would have to lie between 11 and 89, so a script that gave the same answer
  // to everything fails here whatever our parser says.
  EXPECT_GT(valid, 10u);
  EXPECT_LT(valid, std::size(CASES) - 10);
}

}  // namespace
}  // namespace varlo::js
