'use strict';
// Source maps token by token: every identifier and keyword written to the output maps to the
// same word at its exact place in the input (read back with source-map-js from the test corpus).
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { createRequire } = require('node:module');

const { transform, Type } = require('..');

const corpus = createRequire(path.join(__dirname, 'corpus', 'node_modules', 'noop.js'));
const { SourceMapConsumer } = corpus('source-map-js');

const ts = corpus('typescript');

// The identifier and keyword tokens of `code` (TypeScript's parser and scanner: tokens inside
// strings, templates, regular expressions and comments are none), with their offsets.
function tokens(code, file) {
  const kind = file.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const sf = ts.createSourceFile(file, code, ts.ScriptTarget.Latest, true, kind);
  const out = [];
  const visit = (node) => {
    for (const child of node.getChildren(sf)) {
      if (child.kind >= ts.SyntaxKind.FirstJSDocNode && child.kind <= ts.SyntaxKind.LastJSDocNode) continue;
      if (child.getChildCount(sf) > 0) {
        visit(child);
      } else if (
        child.kind === ts.SyntaxKind.Identifier ||
        (child.kind >= ts.SyntaxKind.FirstKeyword && child.kind <= ts.SyntaxKind.LastKeyword)
      ) {
        out.push({ word: child.getText(sf), offset: child.getStart(sf) });
      }
    }
  };
  visit(sf);
  return out;
}

function lineStarts(text) {
  const starts = [0];
  for (let i = 0; i < text.length; i++) if (text[i] === '\n') starts.push(i + 1);
  return starts;
}

// Every identifier and keyword of the output whose mapping does not lead to the same word in
// the input, as `word at line:column -> where it maps`.
async function unmappedWords(type, input, file = 'in.ts') {
  const { code, map } = await transform(type, file, input, () => null);
  const consumer = new SourceMapConsumer(JSON.parse(map));
  const at = new Map();
  consumer.eachMapping((m) => at.set(`${m.generatedLine}:${m.generatedColumn}`, m));
  const outLines = lineStarts(code);
  const inLines = lineStarts(input);
  const wrong = [];
  for (const { word, offset } of tokens(code, file)) {
    let line = 0;
    while (line + 1 < outLines.length && outLines[line + 1] <= offset) line++;
    const column = offset - outLines[line];
    const m = at.get(`${line + 1}:${column}`);
    const start = m && inLines[m.originalLine - 1] + m.originalColumn;
    const original = m && input.slice(start, start + word.length);
    if (original !== word) {
      wrong.push(`${word} at ${line + 1}:${column} -> ${m ? `${m.originalLine}:${m.originalColumn}` : 'nothing'}`);
    }
  }
  return wrong;
}

test('keywords and names inside type lists map to their exact input position', async () => {
  const cases = [
    'let x = y as const, z = (w)  as  /* c */ const;',
    'const a = b as Array<ns.T>, c = d satisfies Record<K, V>;',
    'type E = Promise<Array<string>>;\nlet m: Map<string, Array<Foo>> = new Map<Bar, Baz.Q>();',
    'f<A, B<C>>(1);\ndual<<T>(a: T) => T>(2);',
    'class K<T extends U = V> extends Base implements I<W> {\n  p: X<Y>;\n}',
    'type C<Q> = Q extends infer R extends string ? R : never;',
    'interface I extends J, K<L> {}\ninterface M<N> extends O {}',
    'function l(x: unknown): x is T {\n  return x instanceof T || "k" in o;\n}',
    'if (a) b();\nelse c();\ntry {} catch {} finally {}',
    'for (const h of i) for (j in k);\ndo { l(); } while (m);\ndo n(); while (o);',
    'export async function* p() {}\nasync function q() {}\ntype R = { [S in keyof T]: U };',
    'import type { V } from "w";\nexport * from "x";\nexport type * from "y";\nexport type * as z from "a";',
    'import a, { b as c, d } from "m";\nimport * as ns from "n";\nexport { e as f } from "o";\nexport * as g from "p";',
    'import { type h, i } from "q";\nexport type { j } from "r";\nexport { type k as l };\nlet k, l;',
    'async function m() {\n  for await (const n of o);\n}\nfunction p() {\n  return new.target;\n}\nexport const q = import.meta;',
    'type P =\n  | Q\n  | R<S>;\ntype T = & U & V;\ntype W = { [X in Y as `z${X}`]: X };',
  ];
  for (const input of cases) {
    assert.deepStrictEqual(await unmappedWords(Type.TS, input), [], input);
  }
});

test('words after the first of a declaration, member or parameter map to their own input position', async () => {
  const cases = [
    // Modifiers, in the printer's order and in others.
    'class A {\n  static readonly a = 1;\n  public static async *b() {}\n  private readonly c: number;\n  protected abstract override d;\n  declare static e;\n  static accessor f = 1;\n  static get g() { return 1; }\n  static set g(v) {}\n}',
    'class B {\n  readonly public a;\n  static /* s */ readonly  b = 2;\n  @dec static c;\n  @dec() readonly d;\n  static readonly [k: string]: number;\n}',
    'class C {\n  constructor(private readonly a, public b, @dec() protected c, readonly public d) {}\n}',
    // Names that are also modifier words.
    'class D {\n  static static() {}\n  static async() {}\n  async get() {}\n  get async() { return 1; }\n  readonly readonly = 1;\n}',
    'const o = { async *a() {}, get b() { return 1; }, async c() {}, set d(v) {} };',
    // `declare`, `abstract`, `const` and `async` before the declaring keyword.
    'declare const a: number;\ndeclare let b;\nexport declare const c: number;\ndeclare function d(): void;',
    'abstract class E {}\nexport abstract class F {}\ndeclare abstract class G {}\nexport declare abstract class H {}',
    'declare const enum I { A }\nconst enum J { A }\ndeclare namespace K {}\ndeclare module "l" {}\ndeclare global {}',
    'declare type M = 1;\ndeclare interface N {}\nfunction o<const T, in out U>() {}\ntype P = abstract new () => T;',
    'async function q() {\n  await using r = s;\n}\nexport default async function () {}',
    // Anonymous classes and decorated ones.
    'const a = class extends Base {};\nexport default class extends Other {}',
    '@dec class A {}\n@dec export class B {}\nexport @dec class C {}\n@dec export default class {}',
    // Declaration-file forms.
    'export as namespace N;\ndeclare namespace N {\n  export import J = K;\n  import type L = M.O;\n}',
  ];
  for (const input of cases) {
    assert.deepStrictEqual(await unmappedWords(Type.TS, input), [], input);
  }
});

// Real sources: every identifier and keyword token of the printed code maps to the same word of
// the input.
test('identifiers and keywords of printed corpus sources map to the same input word', async () => {
  const fs = require('node:fs');
  const root = path.join(__dirname, 'corpus', 'node_modules');
  const files = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) {
        if (e.name !== 'node_modules') walk(p);
      } else if (/\.tsx?$/.test(e.name) && !e.name.endsWith('.d.ts')) {
        files.push(p);
      }
    }
  };
  for (const dir of ['rxjs/src', 'zod/src', '@loopback/core/src', '@loopback/context/src', '@loopback/metadata/src']) {
    walk(path.join(root, dir));
  }
  assert.ok(files.length > 500, `corpus sources found: ${files.length}`);
  const wrong = [];
  for (const file of files) {
    const input = fs.readFileSync(file, 'utf8');
    const type = file.endsWith('x') ? Type.TSX : Type.TS;
    for (const w of await unmappedWords(type, input, path.basename(file))) {
      wrong.push(`${path.relative(root, file)}: ${w}`);
    }
  }
  assert.deepStrictEqual(wrong.slice(0, 20), []);
});
