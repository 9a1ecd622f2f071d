'use strict';
// The add-on that index.js loads needs nothing beyond glibc, exports only its Node-API entry
// points and needs no newer glibc than the README promises.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { bindingCandidates } = require('../lib/load-binding.js');

const ALLOWED = /^(libc|libm|libpthread|libdl|librt)\.so\.\d+$|^ld-linux[-\w.]*\.so\.\d+$/;
const binaries = bindingCandidates().filter((file) => fs.existsSync(file));

function readmeGlibc() {
  const readme = fs.readFileSync(path.join(__dirname, '..', 'README.md'), 'utf8');
  const m = /glibc (\d+\.\d+) or newer/.exec(readme);
  assert.ok(m, 'README states the oldest glibc the prebuilt add-on runs on ("glibc X.Y or newer")');
  return m[1].split('.').map(Number);
}

test('there is an add-on to check', () => {
  assert.ok(binaries.length > 0, `none of ${bindingCandidates().join(', ')} exists`);
});

for (const file of binaries) {
  const name = path.relative(path.join(__dirname, '..'), file);

  test(`${name} needs only glibc's shared libraries`, () => {
    const dynamic = execFileSync('readelf', ['-d', '-W', file], { encoding: 'utf8' });
    const needed = [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
    assert.ok(needed.includes('libc.so.6'), needed.join(' '));
    assert.deepStrictEqual(needed.filter((lib) => !ALLOWED.test(lib)), []);
  });

  test(`${name} exports only the Node-API entry points`, () => {
    const symbols = execFileSync('nm', ['-D', '--defined-only', file], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
      .map((line) => line.split(/\s+/).pop())
      .sort();
    assert.deepStrictEqual(symbols, ['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
  });

  test(`${name} needs no glibc newer than the README states`, () => {
    const dynamic = execFileSync('objdump', ['-T', file], { encoding: 'utf8' });
    const versions = [...new Set([...dynamic.matchAll(/GLIBC_(\d+)\.(\d+)(?:\.(\d+))?/g)].map((m) => m[0]))]
      .map((v) => v.slice(6).split('.').map(Number))
      .sort((a, b) => a[0] - b[0] || a[1] - b[1] || (a[2] || 0) - (b[2] || 0));
    const highest = versions[versions.length - 1];
    const promised = readmeGlibc();
    assert.ok(
      highest[0] < promised[0] || (highest[0] === promised[0] && highest[1] <= promised[1]),
      `needs GLIBC_${highest.join('.')}, README promises ${promised.join('.')}`,
    );
  });
}
