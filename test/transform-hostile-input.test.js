'use strict';
// Deep and long input through `transform`: output stays linear in the input, long name chains
// print without exhausting the stack, and the source map (read by source-map-js) still sends
// every mapped identifier back to the same identifier in the input.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { createRequire } = require('node:module');

const { transform, Type } = require('..');

const corpus = createRequire(path.join(__dirname, 'corpus', 'node_modules', 'noop.js'));
const acorn = corpus('acorn');
const { SourceMapConsumer } = corpus('source-map-js');

const never = () => {
  throw new Error('the macro runner must not be called');
};
const nest = (open, middle, close, n) => open.repeat(n) + middle + close.repeat(n);

test('deep nesting prints as output linear in the input', async () => {
  const cases = [
    ['objects', Type.JS, (n) => `x = ${nest('{a:', '1', '}', n)};`],
    ['blocks', Type.JS, (n) => nest('{', '', '}', n)],
    ['functions', Type.JS, (n) => nest('function f() {', '', '}', n)],
    ['arrows', Type.JS, (n) => `x = ${nest('() => {', '', '}', n)};`],
    ['namespaces', Type.TS, (n) => nest('namespace a {', '', '}', n)],
  ];
  for (const [name, type, make] of cases) {
    const small = (await transform(type, 'a.ts', make(5000), never)).code.length;
    const large = (await transform(type, 'a.ts', make(10000), never)).code.length;
    assert.ok(large <= 2 * small + 4096, `${name}: ${small} -> ${large}`);
    assert.ok(large <= 80 * make(10000).length, `${name}: ${large}`);
  }
});

test('names with tens of thousands of segments transform', async () => {
  const chain = `a${'.b'.repeat(50000)}`;
  const cases = [
    [Type.JSX, `x = <${chain} />;`],
    [Type.TS, `let x: ${chain};`],
    [Type.TS, `let y: typeof ${chain};`],
    [Type.TS, `import z = ${chain};`],
    [Type.TS, `interface I extends ${chain} {}`],
    [Type.TS, `f<${chain}>();`],
    [Type.TS, `let w: import("m")${'.b'.repeat(50000)};`],
  ];
  for (const [type, code] of cases) {
    const result = await transform(type, 'a.tsx', code, never);
    assert.ok(result.code.includes('.b'.repeat(50000)), code.slice(0, 30));
    assert.ok(result.code.length <= code.length + 8, code.slice(0, 30));
  }
});

test('the map of deeply nested code sends each identifier back to itself', async () => {
  // Deeper than the indentation limit, with each level's names distinct.
  let code = '';
  for (let i = 0; i < 40; i++) code += `function f${i}(p${i}) {\n  const o${i} = { k${i}: p${i}, n${i}: { m${i}: 1 } };\n`;
  code += 'x = ';
  for (let i = 0; i < 40; i++) code += `{ q${i}: y${i}, r${i}:\n`;
  code += '1';
  for (let i = 0; i < 40; i++) code += ' }';
  code += ';\n' + '}\n'.repeat(40);
  const result = await transform(Type.JS, 'deep.js', code, never);
  acorn.parse(result.code, { ecmaVersion: 'latest' });
  const input = code.split('\n');
  const output = result.code.split('\n');
  const consumer = new SourceMapConsumer(JSON.parse(result.map));
  let checked = 0;
  consumer.eachMapping((m) => {
    if (m.originalLine == null) return;
    const word = /^[A-Za-z_$][\w$]*/.exec(output[m.generatedLine - 1].slice(m.generatedColumn));
    if (!word) return;
    assert.strictEqual(input[m.originalLine - 1].slice(m.originalColumn, m.originalColumn + word[0].length), word[0]);
    checked++;
  });
  assert.ok(checked >= 40 * 5, `checked ${checked}`);
});
