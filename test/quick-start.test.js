'use strict';
// The README's command-line example runs as written from examples/app: npx finds the package's
// own command there (examples/app/node_modules/.bin/varlo) without asking the registry.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');

test('each `npx varlo` line of the README example works in examples/app', () => {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const block = /```sh\ncd examples\/app\n([\s\S]*?)```/.exec(readme);
  assert.ok(block, 'README has the `cd examples/app` example');
  const lines = block[1].split('\n').filter((l) => l.startsWith('npx varlo '));
  assert.ok(lines.length >= 3, block[1]);
  for (const line of lines) {
    const run = spawnSync('bash', ['-c', line], {
      cwd: path.join(root, 'examples', 'app'),
      env: { ...process.env, npm_config_offline: 'true' },
      encoding: 'utf8',
    });
    assert.strictEqual(run.status, 0, `${line}\n${run.stdout}${run.stderr}`);
    assert.match(run.stdout, /resolved|"resolution"/, line);
  }
});
