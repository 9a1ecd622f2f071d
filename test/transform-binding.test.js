'use strict';
// The `transform` export and `Type`: argument checks, result shape, rejections, many at once.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const { transform, Type } = require('..');

const never = () => {
  throw new Error('the macro runner must not be called');
};

test('Type holds the four source kinds as writable data properties in order', () => {
  assert.deepStrictEqual(Object.entries(Type), [
    ['JS', 0],
    ['JSX', 1],
    ['TS', 2],
    ['TSX', 3],
  ]);
  assert.strictEqual(Object.getOwnPropertyDescriptor(Type, 'TSX').writable, true);
});

test('a type outside the enumeration throws synchronously', () => {
  for (const bad of [4, -1, 1000]) {
    assert.throws(() => transform(bad, 'a.js', '', never), {
      code: 'InvalidArg',
      message: `value \`${bad}\` does not match any variant of enum \`Type\``,
    });
  }
});

test('a type that is not a number throws with the conversion reason', () => {
  for (const bad of ['js', undefined, {}]) {
    assert.throws(
      () => transform(bad, 'a.js', '', never),
      (e) => e.code === 'NumberExpected' && e.message.startsWith('Failed to convert napi value into enum `Type`. NumberExpected, '),
    );
  }
});

test('filename, code and macroRunner are checked before any work starts', () => {
  assert.throws(() => transform(Type.JS, 1, '', never), { code: 'InvalidArg', message: 'expect String, got: Number' });
  assert.throws(() => transform(Type.JS, 'a.js', null, never), { code: 'InvalidArg', message: 'expect String, got: Null' });
  assert.throws(() => transform(Type.JS, 'a.js', ''), /macroRunner/);
});

test('a file without macros resolves to exactly { code, map } and never calls the runner', async () => {
  const result = await transform(Type.JS, 'a.js', 'let   x = 1;', never);
  assert.deepStrictEqual(Object.keys(result), ['code', 'map']);
  assert.strictEqual(result.code, 'let x = 1;\n');
  const map = JSON.parse(result.map);
  assert.strictEqual(map.version, 3);
  assert.deepStrictEqual(map.sources, ['a.js']);
  assert.strictEqual(map.sourcesContent, undefined);
});

test('a syntax error rejects (never throws) with GenericFailure naming the file and position', async () => {
  let promise;
  assert.doesNotThrow(() => {
    promise = transform(Type.TS, 'src/odd name.ts', 'const a = <b />;', never);
  });
  await assert.rejects(promise, (e) => {
    assert.ok(e instanceof Error);
    assert.strictEqual(e.code, 'GenericFailure');
    assert.match(e.message, /src\/odd name\.ts:1:1[0-9]/);
    return true;
  });
});

test('many transforms at once all settle with their own results', async () => {
  const jobs = [];
  for (let i = 0; i < 200; i++) {
    const ok = i % 5 !== 0;
    const code = ok ? `export const v${i} = ${i};` : `export const = ${i};`;
    jobs.push(
      transform(Type.JS, `f${i}.js`, code, never).then(
        (r) => ({ i, ok: true, r }),
        (e) => ({ i, ok: false, e }),
      ),
    );
  }
  for (const { i, ok, r, e } of await Promise.all(jobs)) {
    assert.strictEqual(ok, i % 5 !== 0, `job ${i}`);
    if (ok) {
      assert.strictEqual(r.code, `export const v${i} = ${i};\n`);
      assert.deepStrictEqual(JSON.parse(r.map).sources, [`f${i}.js`]);
    } else {
      assert.match(e.message, new RegExp(`f${i}\\.js`));
    }
  }
});

// The report theme depends on the process environment, so each case runs in a child process:
// with pipes as standard streams, or inside a pseudo-terminal made by script(1).
const SCRIPT = '/usr/bin/script';
const hasScript = require('node:fs').existsSync(SCRIPT);

function renderIn(env, { terminal = false } = {}) {
  const code = `
    const { transform, Type } = require(${JSON.stringify(path.join(__dirname, '..'))});
    transform(Type.JS, 'bad.js', 'let x = ;', () => {}).catch((e) => process.stdout.write(e.message));
  `.replace(/\s+/g, ' ');
  const childEnv = { ...process.env, ...env };
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete childEnv[k];
  const child = terminal
    ? spawnSync(SCRIPT, ['-qec', `${JSON.stringify(process.execPath)} -e ${JSON.stringify(code)}`, '/dev/null'], {
        env: childEnv,
        encoding: 'utf8',
      })
    : spawnSync(process.execPath, ['-e', code], { env: childEnv, encoding: 'utf8' });
  assert.strictEqual(child.status, 0, child.stderr);
  assert.match(child.stdout, /bad\.js:1:9/);
  return child.stdout;
}

const COLOUR = /\x1b\[/;
const ASCII = /^[\x00-\x7f]*$/;

test('reports outside a terminal are plain ASCII without colour, whatever NO_COLOR says', () => {
  for (const NO_COLOR of ['1', '0', undefined]) {
    const text = renderIn({ NO_COLOR });
    assert.doesNotMatch(text, COLOUR);
    assert.match(text, ASCII);
  }
});

test('in a terminal NO_COLOR removes the colour but keeps Unicode drawing', { skip: !hasScript && 'needs script(1)' }, () => {
  const plain = renderIn({ NO_COLOR: '1' }, { terminal: true });
  assert.doesNotMatch(plain, COLOUR);
  assert.doesNotMatch(plain, ASCII);
  for (const NO_COLOR of ['0', undefined]) {
    assert.match(renderIn({ NO_COLOR }, { terminal: true }), COLOUR);
  }
});
