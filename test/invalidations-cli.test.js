'use strict';
// `varlo invalidations` on the example app's build configuration.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const bin = path.join(__dirname, '..', 'bin', 'varlo.js');
const app = path.join(__dirname, '..', 'examples', 'app');
const config = path.join(app, 'varlo.config.js');

function varlo(...args) {
  const r = spawnSync(process.execPath, [bin, ...args], { cwd: app, encoding: 'utf8' });
  return { code: r.status, out: r.stdout, err: r.stderr };
}

test('--json prints the getInvalidations result of the example configuration', () => {
  const r = varlo('invalidations', 'varlo.config.js', '--json');
  assert.strictEqual(r.code, 0, r.err);
  const result = JSON.parse(r.out);
  const inApp = (rel) => path.join(app, rel);
  assert.deepStrictEqual([...result.invalidateOnFileChange].sort(), [
    inApp('package.json'),
    inApp('src/utils/format.js'),
    inApp('varlo/locales/de.js'),
    inApp('varlo/locales/en.js'),
    inApp('varlo/plugins/banner.js'),
    inApp('varlo/plugins/minify.js'),
    inApp('varlo/presets/default.json'),
  ]);
  assert.ok(result.invalidateOnFileCreate.some((c) => c.glob === inApp('varlo/locales/**/*.js')));
  // import(name) cannot be followed.
  assert.strictEqual(result.invalidateOnStartup, true);
});

test('the readable form lists the three parts; failures and bad usage exit non-zero', () => {
  const ok = varlo('invalidations', config);
  assert.strictEqual(ok.code, 0, ok.err);
  assert.match(ok.out, new RegExp(`^invalidations of ${config.replace(/[.]/g, '\\.')}\n`));
  assert.match(ok.out, /invalidate on change \(7\):\n/);
  assert.match(ok.out, /any path matching .*varlo\/locales\/\*\*\/\*\.js/);
  assert.match(ok.out, /invalidate on startup: yes\n$/);

  const missing = varlo('invalidations', 'nope.js');
  assert.strictEqual(missing.code, 1);
  assert.strictEqual(
    missing.err,
    'varlo invalidations: Failed to resolve invalidations [GenericFailure]\n' +
      `  caused by: ${path.join(app, 'nope.js')}: cannot read the file: No such file or directory (os error 2)\n`,
  );

  const usage = varlo('invalidations');
  assert.strictEqual(usage.code, 2);
  assert.match(usage.err, /usage: varlo invalidations <file>/);
  assert.match(varlo('--help').out, /varlo invalidations <file>/);
});
