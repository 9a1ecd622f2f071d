'use strict';
// Identifiers and regular-expression property names of current Unicode, as Node itself parses
// them, go through transform unchanged.
const test = require('node:test');
const assert = require('node:assert');
const vm = require('node:vm');
const { transform, Type } = require('..');

const noMacros = () => {
  throw new Error('no macro expected');
};

test('identifiers added in Unicode 15.1, 16.0 and 17.0 parse, plain and escaped', async () => {
  const names = [
    '\u{2EBF0}', // CJK Unified Ideographs Extension I (15.1)
    '\u{10D4A}', // Garay (16.0)
    '\u{10940}', // Sidetic (17.0)
    'a\u{1E5D0}', // Ol Onal letter (16.0) after a Latin start
  ];
  for (const name of names) {
    const escaped = Array.from(name, (c) => `\\u{${c.codePointAt(0).toString(16)}}`).join('');
    for (const id of [name, escaped]) {
      const code = `const ${id} = 1;\nexport { ${id} };\n`;
      assert.doesNotThrow(() => new vm.Script(code.replace(/export .*\n/, '')), `node parses ${id}`);
      const { code: out } = await transform(Type.JS, '/x/a.js', code, noMacros);
      assert.match(out, /const /, id);
    }
  }
});

test('\\p{...} names are those Node accepts', async () => {
  const cases = [
    ['\\p{sc=Garay}', true],
    ['\\p{Script_Extensions=Sidetic}', true],
    ['\\p{ID_Start}', true],
    ['\\p{L}', true],
    ['\\p{gc=Lu}', true],
    ['\\p{Hyphen}', false],
    ['\\p{sc=Hrkt}', false],
    ['\\p{id_start}', false],
  ];
  for (const [body, valid] of cases) {
    let nodeAccepts = true;
    try {
      new RegExp(body, 'u');
    } catch {
      nodeAccepts = false;
    }
    assert.strictEqual(nodeAccepts, valid, `node on ${body}`);
    const code = `export const r = /${body}/u;\n`;
    const result = transform(Type.JS, '/x/a.js', code, noMacros);
    if (valid) await assert.doesNotReject(result, body);
    else await assert.rejects(result, /Invalid property name/, body);
  }
});
