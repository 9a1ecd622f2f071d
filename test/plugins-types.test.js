'use strict';
// The plug-ins' declarations, checked by tsc as a user's project would load them through the
// package's "exports": default imports and `import = require` under node16, default imports
// under bundler resolution, with wrong options rejected (the fixtures' @ts-expect-error lines).
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');
const fixtures = path.join(__dirname, 'fixtures', 'plugin-types');

for (const resolution of ['node16', 'bundler']) {
  test(`tsc accepts the plug-in declarations under moduleResolution ${resolution}`, () => {
    const run = spawnSync(process.execPath, [tsc, '-p', path.join(fixtures, `tsconfig.${resolution}.json`)], {
      encoding: 'utf8',
    });
    assert.strictEqual(run.status, 0, run.stdout + run.stderr);
  });
}
