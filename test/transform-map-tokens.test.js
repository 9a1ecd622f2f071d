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

// Words of `line` outside string literals and comments, with their columns.
function words(line) {
  const out = [];
  const re = /"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|\/\*.*?\*\/|[A-Za-z_$][\w$]*/g;
  for (const m of line.matchAll(re)) {
    if (/^[A-Za-z_$]/.test(m[0])) out.push({ word: m[0], column: m.index });
  }
  return out;
}

async function unmappedWords(type, input) {
  const { code, map } = await transform(type, 'in.ts', input, () => null);
  const consumer = new SourceMapConsumer(JSON.parse(map));
  const at = new Map();
  consumer.eachMapping((m) => at.set(`${m.generatedLine}:${m.generatedColumn}`, m));
  const source = input.split('\n');
  const wrong = [];
  code.split('\n').forEach((line, i) => {
    for (const { word, column } of words(line)) {
      const m = at.get(`${i + 1}:${column}`);
      const original = m && source[m.originalLine - 1].slice(m.originalColumn, m.originalColumn + word.length);
      if (original !== word) wrong.push(`${word} at ${i + 1}:${column} -> ${m ? `${m.originalLine}:${m.originalColumn}` : 'nothing'}`);
    }
  });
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
  ];
  for (const input of cases) {
    assert.deepStrictEqual(await unmappedWords(Type.TS, input), [], input);
  }
});
