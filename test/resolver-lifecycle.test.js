'use strict';
// Resolvers and the callbacks they hold are released with the JavaScript object.
const test = require('node:test');
const assert = require('node:assert');
const v8 = require('node:v8');
const vm = require('node:vm');

const { Resolver } = require('..');
const { memfs } = require('./fixtures/resolver/memfs.js');

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

test('collected resolvers release their file-system callbacks', async () => {
  let collected = 0;
  const registry = new FinalizationRegistry(() => collected++);
  for (let i = 0; i < 200; i++) {
    const { fs } = memfs({ '/p/src/index.js': '', '/p/src/a.js': '' });
    const r = new Resolver('/p', {
      mode: 1,
      packageExports: true,
      fs,
      moduleDirResolver: () => '/p/src',
    });
    assert.strictEqual(r.resolve({ filename: './a.js', specifierType: 'esm', parent: '/p/src/index.js' }).resolution.value, '/p/src/a.js');
    registry.register(fs.kind, i);
  }
  for (let round = 0; round < 20 && collected < 200; round++) {
    gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.ok(collected > 0, 'no callback was ever released');
});

test('a resolver stays usable while it is reachable', () => {
  const { fs } = memfs({ '/p/src/index.js': '', '/p/src/a.js': '' });
  const r = new Resolver('/p', { mode: 2, packageExports: true, fs });
  gc();
  for (let i = 0; i < 1000; i++) {
    assert.strictEqual(r.resolve({ filename: './a', specifierType: 'commonjs', parent: '/p/src/index.js' }).resolution.value, '/p/src/a.js');
  }
});
