'use strict';
// The varlo command-line tool on the example project.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const bin = path.join(__dirname, '..', 'bin', 'varlo.js');
const app = path.join(__dirname, '..', 'examples', 'app');
const index = path.join(app, 'src', 'index.ts');

function varlo(...args) {
  const r = spawnSync(process.execPath, [bin, ...args], { cwd: app, encoding: 'utf8' });
  return { code: r.status, out: r.stdout, err: r.stderr };
}

test('resolve --json prints the result object', () => {
  const cases = [
    ['./utils/format', path.join(app, 'src/utils/format.js')],
    ['#utils/math', path.join(app, 'src/utils/math.js')],
    ['@/components/button', path.join(app, 'src/components/button.tsx')],
    ['pkg-exports/feature', path.join(app, 'node_modules/pkg-exports/feature/index.mjs')],
    ['linked-lib', path.join(app, 'packages/linked-lib/lib/index.js')],
    ['react', path.join(app, 'node_modules/preact-lite/compat/index.js')],
    ['#config', path.join(app, 'src/config.js')],
    ['./legacy.js', path.join(app, 'src/modern.js')],
  ];
  for (const [spec, file] of cases) {
    const r = varlo('resolve', spec, '--from', index, '--json');
    assert.strictEqual(r.code, 0, `${spec}: ${r.err}${r.out}`);
    const result = JSON.parse(r.out);
    assert.deepStrictEqual(result.resolution, { type: 'Path', value: file }, spec);
    assert.ok(Array.isArray(result.invalidateOnFileChange));
  }
  const jquery = JSON.parse(varlo('resolve', 'jquery', '--from', index, '--json').out);
  assert.deepStrictEqual(jquery.resolution, { type: 'Global', value: 'jQuery' });
  const fsAlias = JSON.parse(varlo('resolve', 'fs', '--from', index, '--json').out);
  assert.deepStrictEqual(fsAlias.resolution, { type: 'Empty' });
  const sideEffectFree = JSON.parse(varlo('resolve', 'linked-lib', '--from', index, '--json').out);
  assert.strictEqual(sideEffectFree.sideEffects, false);
});

test('resolve prints a readable answer, and exits 1 with the error when resolution fails', () => {
  const ok = varlo('resolve', './utils/format', '--from', index);
  assert.strictEqual(ok.code, 0, ok.err);
  assert.match(ok.out, /resolved: .*src\/utils\/format\.js/);
  assert.match(ok.out, /invalidate on change \(\d+\):/);
  assert.match(ok.out, /invalidate on create \(\d+\):/);

  const bad = varlo('resolve', './nope', '--from', index);
  assert.strictEqual(bad.code, 1);
  assert.match(bad.out, /error:\n {2}FileNotFound\n {4}relative: nope/);
});

test('mode 2 reports module types; conditions reach the exports map', () => {
  const mjs = JSON.parse(varlo('resolve', 'pkg-exports', '--from', index, '--mode', '2', '--json').out);
  assert.strictEqual(mjs.resolution.value, path.join(app, 'node_modules/pkg-exports/esm/index.mjs'));
  assert.strictEqual(mjs.moduleType, 2);
  const req = JSON.parse(
    varlo('resolve', 'pkg-exports', '--from', index, '--mode', '2', '--type', 'commonjs', '--json').out,
  );
  assert.strictEqual(req.resolution.value, path.join(app, 'node_modules/pkg-exports/cjs/index.cjs'));
  assert.strictEqual(req.moduleType, 1);
  const config = JSON.parse(varlo('resolve', '#config', '--from', index, '--mode', '2', '--json').out);
  assert.strictEqual(config.resolution.value, path.join(app, 'src/config.node.js'));
  const browser = JSON.parse(
    varlo('resolve', 'pkg-exports/feature', '--from', index, '--conditions', 'browser', '--json').out,
  );
  assert.strictEqual(browser.resolution.value, path.join(app, 'node_modules/pkg-exports/feature/browser.js'));
});

test('usage errors exit 2 with a message', () => {
  const cases = [
    [[], /usage: varlo <command>/],
    [['frobnicate'], /unknown command frobnicate/],
    [['resolve', './a'], /resolve needs --from <file>/],
    [['resolve', '--from', index], /exactly one specifier/],
    [['resolve', './a', '--from', index, '--mode', '3'], /--mode must be 1 or 2/],
    [['resolve', './a', '--from', index, '--type', 'custom'], /--type must be esm, commonjs or url/],
    [['resolve', './a', '--from', index, '--bogus'], /unknown option --bogus/],
  ];
  for (const [args, message] of cases) {
    const r = varlo(...args);
    assert.strictEqual(r.code, 2, args.join(' '));
    assert.match(r.out + r.err, message);
  }
  assert.strictEqual(varlo('--help').code, 0);
});
