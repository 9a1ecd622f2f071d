'use strict';
// Macro expansion end to end: the calling convention of the macro runner, value conversion in
// both directions, promise handling, every failure reaching the waiting worker, and many
// transforms with macros outstanding at once.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { transform, Type, createMacroRunner } = require('..');
const { createRequire } = require('node:module');

const corpus = createRequire(path.join(__dirname, 'corpus', 'node_modules', 'noop.js'));
const { SourceMapConsumer } = corpus('source-map-js');

const HEADER = "import { m } from 'mac' with { type: 'macro' };\n";

// Transforms `body` after the macro import of `m` and returns the code or the rejection message.
async function expand(body, runner, type = Type.JS) {
  try {
    const { code } = await transform(type, 'in.js', HEADER + body, runner);
    return { code };
  } catch (e) {
    return { error: e.message, errorCode: e.code };
  }
}

test('the runner gets null, source, exported name, arguments and location, with this undefined', async () => {
  const seen = [];
  const runner = function (...args) {
    seen.push({ self: this, args });
    return 1;
  };
  const { code } = await transform(
    Type.JS,
    'in.js',
    "import def, { m as alias } from './mod.js' with { type: 'macro' };\nlet a =\n\t\talias(1, 'x'), b = def();\n",
    runner,
  );
  assert.strictEqual(code, 'let a = 1, b = 1;\n');
  assert.deepStrictEqual(seen, [
    { self: undefined, args: [null, './mod.js', 'm', [1, 'x'], { line: 3, col: 8 }] },
    { self: undefined, args: [null, './mod.js', 'default', [], { line: 3, col: 27 }] },
  ]);
});

test('a value and a promise of the value replace the call alike', async () => {
  assert.deepStrictEqual(await expand('f(m());', () => 5), { code: 'f(5);\n' });
  assert.deepStrictEqual(await expand('f(m());', () => Promise.resolve(5)), { code: 'f(5);\n' });
  const slow = () => new Promise((resolve) => setTimeout(() => resolve('late'), 20));
  assert.deepStrictEqual(await expand('f(m());', slow), { code: 'f("late");\n' });
});

test('arguments arrive as real JavaScript values', async () => {
  let args;
  await expand('m(/a+/gi, [1, { b: "c" }], null, undefined, -0, 1e21, "\\u{1F600}");', (_e, _s, _n, a) => {
    args = a;
    return null;
  });
  assert.ok(args[0] instanceof RegExp);
  assert.strictEqual(args[0].source, 'a+');
  assert.strictEqual(args[0].flags, 'gi');
  assert.deepStrictEqual(args.slice(1), [[1, { b: 'c' }], null, undefined, -0, 1e21, '\u{1F600}']);
  assert.ok(Object.is(args[4], -0));
});

test('lone surrogates cross to JavaScript and back unchanged', async () => {
  let args;
  const { code } = await expand('x = m("\\uD800", "a\\uDC00b", { "\\uD83D": 1 }, "\\u{1F600}\\uFFFD");', (_e, _s, _n, a) => {
    args = a;
    return ['\uDFFF', 'x\uD800', '\u{1F600}'];
  });
  assert.deepStrictEqual(args, ['\uD800', 'a\uDC00b', { '\uD83D': 1 }, '\u{1F600}\uFFFD']);
  assert.strictEqual(code, 'x = ["\\uDFFF", "x\\uD800", "\u{1F600}"];\n');
});

test('returned values become syntax: objects, arrays, regular expressions, functions', async () => {
  class Base {
    constructor() {
      this.own = 1;
    }
  }
  Base.prototype.inherited = 'yes';
  Object.defineProperty(Base.prototype, 'hidden', { value: 3, enumerable: false });
  const cases = [
    [() => new Date(0), 'x = {};\n'],
    [() => new Base(), 'x = {\n    own: 1,\n    inherited: "yes"\n};\n'],
    [() => [1, , 'a'], 'x = [1, undefined, "a"];\n'],
    [() => /x\/y/m, 'x = /x\\/y/m;\n'],
    [() => function add(a, b) { return a + b; }, null],
  ];
  for (const [runner, expected] of cases) {
    const { code, error } = await expand('x = m();', runner);
    assert.strictEqual(error, undefined);
    if (expected !== null) assert.strictEqual(code, expected);
    else assert.match(code, /function add\(a, b\)/);
  }
});

// source-map-js reads the map: the first token of each replacement leads back to the start of
// the call it replaced, whatever the value became; `names` stays empty, no sources content.
test('the replacement of a macro call maps to the start of the call', async () => {
  const cases = [
    [() => 42, '42'],
    [() => 'text', '"text"'],
    [() => ({ k: [1, 2] }), '{'],
    [() => [true, null], '['],
    [() => -1, '-1'],
    [() => /re/g, '/re/g'],
    [() => undefined, 'undefined'],
    [() => (a, b) => a + b, '('],
    [() => function named() {}, 'function'],
  ];
  const body = 'let first = 1;\nfoo(x,\n    m(1, 2), y);\nconst z = {\n  key: m()\n};\n';
  // Where each replacement starts in the output, and where its call starts in the input.
  const calls = [
    { after: 'foo(x, ', line: 4, column: 4 },
    { after: 'key: ', line: 6, column: 7 },
  ];
  for (const [runner, start] of cases) {
    const { code, map } = await transform(Type.JS, 'in.js', HEADER + body, runner);
    const parsed = JSON.parse(map);
    assert.deepStrictEqual(parsed.names, []);
    assert.strictEqual(parsed.sourcesContent, undefined);
    const consumer = new SourceMapConsumer(parsed);
    const lines = code.split('\n');
    for (const call of calls) {
      const line = lines.findIndex((text) => text.includes(call.after));
      const column = lines[line].indexOf(call.after) + call.after.length;
      assert.ok(lines[line].startsWith(start, column), `${start} in\n${code}`);
      const original = consumer.originalPositionFor({ line: line + 1, column });
      assert.deepStrictEqual(
        { line: original.line, column: original.column },
        { line: call.line, column: call.column },
        `${start} in\n${code}`,
      );
    }
  }
});

test('rejections with a JsMacroError become load or execution errors', async () => {
  const load = await expand('m();', () => Promise.reject({ kind: 1, message: 'not found' }));
  assert.strictEqual(load.errorCode, 'GenericFailure');
  assert.match(load.error, /Error loading macro: not found/);
  assert.match(load.error, /in\.js:1:1\]/, 'reported at the import');

  const run = await expand('x = m();', () => Promise.reject({ kind: 2, message: 'boom' }));
  assert.match(run.error, /Error evaluating macro: boom/);
  assert.match(run.error, /in\.js:2:5\]/, 'reported at the call');

  const other = await expand('m();', () => Promise.reject({ kind: 3, message: 'x' }));
  assert.match(other.error, /Error loading macro: Invalid error kind/);
  assert.doesNotMatch(other.error, /: x\b/);
});

test('a failed load is reported once and the module is not asked again', async () => {
  let calls = 0;
  const result = await expand('m(); m(); m();', () => {
    calls++;
    return Promise.reject({ kind: 1, message: 'gone' });
  });
  assert.strictEqual(calls, 1);
  assert.strictEqual(result.error.match(/Error loading macro/g).length, 1);
});

test('two failed calls give one rejection holding both reports in order', async () => {
  const result = await expand('m("first");\nm("second");\n', (_e, _s, _n, [text]) => {
    return Promise.reject({ kind: 2, message: `failed ${text}` });
  });
  const first = result.error.indexOf('failed first');
  const second = result.error.indexOf('failed second');
  assert.ok(first >= 0 && second > first, result.error);
});

test('a macro used other than as a call rejects at each use instead of emitting a dangling name', async () => {
  for (const [body, line, column] of [
    ['export { m };', 2, 10],
    ['const f = m;', 2, 11],
    ['m.x(1);', 2, 1],
    ['f(\n  m);', 3, 3],
  ]) {
    let calls = 0;
    const result = await expand(body, () => calls++);
    assert.strictEqual(calls, 0, body);
    assert.match(result.error, /macro `m` can only be called/, body);
    assert.ok(result.error.includes(`in.js:${line}:${column}`), `${body}\n${result.error}`);
  }
});

// Every way the runner can misbehave still answers the waiting worker, as an execution error
// reported at the call.
test('misbehaving runners never leave a transform hanging', async () => {
  const cases = [
    ['throws synchronously', () => { throw new Error('sync boom'); }, 'Error evaluating macro: sync boom'],
    ['throws a non-Error', () => { throw 'plain text'; }, 'Error evaluating macro: plain text'],
    ['returns a symbol', () => Symbol('s'), 'Could not convert value returned from macro to AST.'],
    ['returns a bigint', () => 10n, 'Could not convert value returned from macro to AST.'],
    ['nests a bigint', () => ({ a: [1, 2n] }), 'Could not convert value returned from macro to AST.'],
    ['fulfils with a symbol', async () => Symbol('s'), 'Could not convert value returned from macro to AST.'],
    ['returns a cyclic object', () => { const o = {}; o.o = o; return o; }, 'Could not convert value returned from macro to AST.'],
    ['has a throwing getter', () => ({ get x() { throw new Error('getter'); } }), 'getter'],
    ['rejects with a string', () => Promise.reject('nope'), 'not a JsMacroError: expect Object, got: String'],
    ['rejects with undefined', () => Promise.reject(undefined), 'not a JsMacroError: expect Object, got: Undefined'],
    ['rejects with an Error', () => Promise.reject(new Error('e')), 'Error evaluating macro: Missing field `kind`'],
    ['rejects without message', () => Promise.reject({ kind: 2 }), 'Missing field `message`'],
    ['rejects with a text kind', () => Promise.reject({ kind: '2', message: 'm' }), 'expect Number, got: String on JsMacroError.kind'],
    ['rejects with a number message', () => Promise.reject({ kind: 2, message: 3 }), 'expect String, got: Number on JsMacroError.message'],
  ];
  const results = await Promise.all(cases.map(([, runner]) => expand('x = m();', runner)));
  cases.forEach(([label, , expected], i) => {
    assert.ok(results[i].error !== undefined, `${label}: rejected`);
    assert.ok(results[i].error.includes(expected), `${label}: ${results[i].error}`);
  });
});

test('a failure while preparing the call answers the worker', async () => {
  const saved = globalThis.RegExp;
  try {
    globalThis.RegExp = undefined;
    const result = await expand('m(/a/);', () => 1);
    assert.match(result.error, /Error evaluating macro: Failed to prepare the macro call/);
  } finally {
    globalThis.RegExp = saved;
  }
});

test('a promise that is dropped without settling still answers the worker', () => {
  const script = `
    const { transform, Type } = require(${JSON.stringify(path.join(__dirname, '..'))});
    const t = setInterval(() => globalThis.gc(), 10);
    transform(Type.JS, 'a.js', ${JSON.stringify(HEADER + 'm();')}, () => new Promise(() => {}))
      .catch((e) => { clearInterval(t); process.stdout.write(e.message); });
  `;
  const child = spawnSync(process.execPath, ['--expose-gc', '-e', script], { encoding: 'utf8', timeout: 20000 });
  assert.strictEqual(child.status, 0, child.stderr);
  assert.match(child.stdout, /Error evaluating macro: the macro's promise was dropped without being settled/);
});

test('many transforms with macros outstanding at once all settle, each file one call at a time', async () => {
  const files = 64;
  const callsPerFile = 8;
  const outstanding = new Map();
  let overall = 0;
  let maxOverall = 0;
  const runner = async (_e, source, _name, [file, index]) => {
    assert.strictEqual(outstanding.get(file) ?? 0, 0, `file ${file} has one call at a time`);
    outstanding.set(file, 1);
    maxOverall = Math.max(maxOverall, ++overall);
    await new Promise((resolve) => setTimeout(resolve, Math.random() * 5));
    overall--;
    outstanding.set(file, 0);
    if (index === 5 && file % 7 === 0) throw { kind: 2, message: `fail ${file}` };
    return `${source}:${file}:${index}`;
  };
  const jobs = [];
  for (let f = 0; f < files; f++) {
    const body = Array.from({ length: callsPerFile }, (_, i) => `export const v${i} = m(${f}, ${i});`).join('\n');
    jobs.push(expand(body, runner));
  }
  const results = await Promise.all(jobs);
  results.forEach((result, f) => {
    if (f % 7 === 0) {
      assert.match(result.error, new RegExp(`Error evaluating macro: fail ${f}\\b`));
    } else {
      for (let i = 0; i < callsPerFile; i++) assert.ok(result.code.includes(`v${i} = "mac:${f}:${i}"`), result.code);
    }
  });
  if (os.availableParallelism?.() > 1) assert.ok(maxOverall > 1, 'calls of different files overlap');
});

test('a macro import without calls is removed; other imports are kept', async () => {
  const { code } = await transform(
    Type.TS,
    'in.ts',
    "import { m } from 'mac' with { type: 'macro' };\nimport j from './j.json' with { type: 'json' };\nlet a: number = 1;\n",
    () => 1,
  );
  assert.doesNotMatch(code, /mac/);
  assert.match(code, /^import j from '\.\/j\.json' with \{/);
  assert.match(code, /let a: number = 1;\n$/);
});

// Macro modules for createMacroRunner, written to a temporary directory so that the test runner
// does not take them for tests.
const FIXTURES = {
  'macros.mjs': "export const answer = () => 42;\nexport async function later(value, ms) {\n  await new Promise((resolve) => setTimeout(resolve, ms));\n  return value;\n}\nexport function fail(message) {\n  throw new Error(message);\n}\nexport default function fromDefault(x) {\n  return `default ${x}`;\n}\nexport const notAFunction = 7;\n",
  'helpers.cjs': "exports.double = (n) => n * 2;\n",
  'broken.mjs': "export const x = ;\n",
  // A package that only `import` can load (no require condition).
  'node_modules/esm-only/package.json': '{ "name": "esm-only", "exports": { "import": "./index.mjs" } }\n',
  'node_modules/esm-only/index.mjs': "export const hello = (name) => `hi ${name}`;\n",
};
const fixtureDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-macros-'));
for (const [name, text] of Object.entries(FIXTURES)) {
  fs.mkdirSync(path.dirname(path.join(fixtureDir, name)), { recursive: true });
  fs.writeFileSync(path.join(fixtureDir, name), text);
}
test.after(() => fs.rmSync(fixtureDir, { recursive: true, force: true }));
const fixture = path.join(fixtureDir, 'app.js');

async function runWith(code) {
  try {
    return (await transform(Type.JS, fixture, code, createMacroRunner(fixture))).code;
  } catch (e) {
    return e.message;
  }
}

test('createMacroRunner loads macros relative to the transformed file and calls them', async () => {
  const code = await runWith(
    "import fromDefault, { answer, later } from './macros.mjs' with { type: 'macro' };\n" +
      "import * as h from './helpers.cjs' with { type: 'macro' };\n" +
      "export const a = answer(), b = later('v', 5), c = fromDefault(1), d = h.double(21);\n",
  );
  assert.strictEqual(code, 'export const a = 42, b = "v", c = "default 1", d = 42;\n');
});

test('createMacroRunner finds packages by the rules of import', async () => {
  const code = await runWith("import { hello } from 'esm-only' with { type: 'macro' };\nexport const g = hello('you');\n");
  assert.strictEqual(code, 'export const g = "hi you";\n');
});

test('createMacroRunner rejects with kind 1 when the module cannot be loaded', async () => {
  const missing = await runWith("import { a } from './missing.mjs' with { type: 'macro' };\na();\n");
  assert.match(missing, /Error loading macro: .*missing\.mjs/);
  const broken = await runWith("import { x } from './broken.mjs' with { type: 'macro' };\nx();\n");
  assert.match(broken, /Error loading macro: /);
  const bare = await runWith("import { x } from 'no-such-package-anywhere' with { type: 'macro' };\nx();\n");
  assert.match(bare, /Error loading macro: /);
});

test('createMacroRunner rejects with kind 2 when the export throws, is missing or is no function', async () => {
  const text = await runWith(
    "import { fail, nothing, notAFunction } from './macros.mjs' with { type: 'macro' };\n" +
      "fail('bad input');\nnothing();\nnotAFunction();\n",
  );
  assert.match(text, /Error evaluating macro: bad input/);
  assert.match(text, /Error evaluating macro: \.\/macros\.mjs has no export `nothing`/);
  assert.match(text, /Error evaluating macro: \.\/macros\.mjs exports a non-function as `notAFunction`/);
});

test('terminating a worker thread with macros outstanding neither crashes nor hangs', () => {
  const script = `
    const { Worker, isMainThread } = require('node:worker_threads');
    if (isMainThread) {
      for (let i = 0; i < 6; i++) {
        const w = new Worker(__filename);
        setTimeout(() => w.terminate(), 20 + i * 10);
      }
    } else {
      const { transform, Type } = require(${JSON.stringify(path.join(__dirname, '..'))});
      const code = ${JSON.stringify(HEADER + 'm(1); m(2); m(3);')};
      for (let i = 0; i < 20; i++) {
        transform(Type.JS, 'a.js', code, () => new Promise((r) => setTimeout(() => r(i), 5)));
        transform(Type.JS, 'b.js', code, () => new Promise(() => {}));
      }
    }
  `;
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-workers-')), 'main.js');
  fs.writeFileSync(file, script);
  for (let round = 0; round < 3; round++) {
    const child = spawnSync(process.execPath, [file], { encoding: 'utf8', timeout: 20000 });
    assert.strictEqual(child.signal, null, `round ${round}: ${child.stderr}`);
    assert.strictEqual(child.status, 0, `round ${round}: ${child.stderr}`);
  }
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
});
