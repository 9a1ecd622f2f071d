'use strict';
// The macro example: its expanded code is valid JavaScript that prints back to itself, and its
// source map points each mapped name back at the same name in the input (independent readers:
// acorn and source-map-js from the test corpus).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { createRequire } = require('node:module');

const { transform, Type, createMacroRunner } = require('..');

const root = path.join(__dirname, '..');
const corpus = createRequire(path.join(__dirname, 'corpus', 'node_modules', 'noop.js'));
const acorn = corpus('acorn');
const { SourceMapConsumer } = corpus('source-map-js');

const app = path.join(root, 'examples', 'macros', 'src', 'app.js');
const never = () => {
  throw new Error('no macros expected');
};

async function expandExample() {
  return transform(Type.JS, 'src/app.js', fs.readFileSync(app, 'utf8'), createMacroRunner(app));
}

test('the example expands every macro into valid code that reprints to itself', async () => {
  const { code } = await expandExample();
  assert.doesNotMatch(code, /type: ['"]macro['"]/);
  assert.match(code, /export const VERSION = "1\.4\.2";/);
  assert.match(code, /export const FIRST_TEN = \[0, 1, 1, 2, 3, 5, 8, 13, 21, 34\];/);
  acorn.parse(code, { ecmaVersion: 'latest', sourceType: 'module' });
  const again = await transform(Type.JS, 'out.js', code, never);
  assert.strictEqual(again.code, code);
});

test('the example map sends each mapped name back to the same name in the input', async () => {
  const input = fs.readFileSync(app, 'utf8').split('\n');
  const { code, map } = await expandExample();
  const parsed = JSON.parse(map);
  assert.deepStrictEqual(parsed.sources, ['src/app.js']);
  assert.strictEqual(parsed.sourcesContent, undefined);
  const output = code.split('\n');
  const consumer = new SourceMapConsumer(parsed);
  const word = /^[A-Za-z_$][\w$]*/;
  // A macro call's replacement maps its first token to the call's start, whatever it prints as.
  const macroCall = /^(version|fibonacci|keywordPattern|featureTable|clamp|strings)\s*[.(]/;
  let checked = 0;
  let replacements = 0;
  consumer.eachMapping((m) => {
    assert.ok(m.originalLine >= 1 && m.originalLine <= input.length, `line ${m.originalLine}`);
    const generated = output[m.generatedLine - 1].slice(m.generatedColumn).match(word);
    const originalText = input[m.originalLine - 1].slice(m.originalColumn);
    if (!originalText.startsWith('import') && macroCall.test(originalText)) {
      replacements++;
      return;
    }
    const original = originalText.match(word);
    if (generated && original) {
      assert.strictEqual(generated[0], original[0], `${m.generatedLine}:${m.generatedColumn}`);
      checked++;
    }
  });
  assert.ok(checked > 20, `checked ${checked} names`);
  assert.ok(replacements >= 5, `mapped ${replacements} macro replacements`);
});

test('varlo macros prints the expanded example and writes its map', () => {
  const mapFile = path.join(fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'varlo-cli-')), 'app.js.map');
  const child = spawnSync(process.execPath, [path.join(root, 'bin', 'varlo.js'), 'macros', app, '--map', mapFile], {
    encoding: 'utf8',
  });
  assert.strictEqual(child.status, 0, child.stderr);
  assert.match(child.stdout, /export const IS_KEYWORD = \/\^\(\?:if\|else\|while\)\$\/u;/);
  assert.strictEqual(JSON.parse(fs.readFileSync(mapFile, 'utf8')).version, 3);
  fs.rmSync(path.dirname(mapFile), { recursive: true, force: true });
});

test('varlo macros reports macro failures on standard error with status 1', () => {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'varlo-cli-'));
  const file = path.join(dir, 'bad.ts');
  fs.writeFileSync(file, "import { x } from './nope.js' with { type: 'macro' };\nlet a: number = x();\n");
  const child = spawnSync(process.execPath, [path.join(root, 'bin', 'varlo.js'), 'macros', file], { encoding: 'utf8' });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.strictEqual(child.status, 1);
  assert.strictEqual(child.stdout, '');
  assert.match(child.stderr, /Error loading macro: /);
  assert.match(child.stderr, /bad\.ts:1:1/);
});
