'use strict';
// The resolve call end to end on real directories: result shape, options and their effects.
const test = require('node:test');
const assert = require('node:assert');

const { Resolver } = require('..');
const { tree } = require('./fixtures/resolver/tree.js');

const t = tree({
  'package.json': { name: 'app' },
  'src/index.js': '',
  'src/a.js': '',
  'src/b.ts': '',
  'src/data.json': '{}',
  'src/mod.mjs': '',
  'src/com.cjs': '',
  'esm/package.json': { type: 'module' },
  'esm/x.js': '',
  'node_modules/plain/package.json': { name: 'plain', main: 'lib/main.js' },
  'node_modules/plain/lib/main.js': '',
  'node_modules/plain/index.js': '',
  'node_modules/pure/package.json': { name: 'pure', sideEffects: false, main: 'index.js' },
  'node_modules/pure/index.js': '',
  'node_modules/react/package.json': { name: 'react', main: 'index.js' },
  'node_modules/react/index.js': '',
  'node_modules/cond/package.json': {
    name: 'cond',
    main: 'main.js',
    exports: {
      '.': {
        worker: './worker.js',
        'my-cond': './custom.js',
        node: './node.js',
        import: './import.js',
        default: './default.js',
      },
    },
  },
  'node_modules/cond/main.js': '',
  'node_modules/cond/worker.js': '',
  'node_modules/cond/custom.js': '',
  'node_modules/cond/node.js': '',
  'node_modules/cond/import.js': '',
  'node_modules/cond/default.js': '',
  'node_modules/closed/package.json': { name: 'closed', exports: { '.': './index.js' } },
  'node_modules/closed/index.js': '',
  'node_modules/closed/secret.js': '',
  'node_modules/broken/package.json': '{"name": "broken",\n  "main": }',
  'node_modules/broken/index.js': '',
  'elsewhere/pkgdir/package.json': { name: 'somewhere', main: 'entry.js' },
  'elsewhere/pkgdir/entry.js': '',
});
test.after(() => t.remove());

const from = t.p('src/index.js');
const bundler = (options = {}) => new Resolver(t.root, { mode: 1, packageExports: true, ...options });
const node = (options = {}) => new Resolver(t.root, { mode: 2, packageExports: true, ...options });
const esm = (filename, parent = from, extra = {}) => ({ filename, specifierType: 'esm', parent, ...extra });
const cjs = (filename, parent = from, extra = {}) => ({ filename, specifierType: 'commonjs', parent, ...extra });

test('a success has exactly the result properties, in order', () => {
  const res = bundler().resolve(esm('./a.js'));
  assert.deepStrictEqual(Object.keys(res), [
    'resolution',
    'invalidateOnFileChange',
    'invalidateOnFileCreate',
    'sideEffects',
    'error',
    'moduleType',
  ]);
  assert.deepStrictEqual(res.resolution, { type: 'Path', value: t.p('src/a.js') });
  assert.deepStrictEqual(Object.keys(res.resolution), ['type', 'value']);
  assert.ok(Array.isArray(res.invalidateOnFileChange));
  assert.ok(Array.isArray(res.invalidateOnFileCreate));
  assert.strictEqual(res.sideEffects, true);
  assert.ok('error' in res);
  assert.strictEqual(res.error, undefined);
  assert.strictEqual(res.moduleType, 0);
});

test('a query is split off ESM specifiers only, and only reported on success', () => {
  const withQuery = bundler().resolve(esm('./a.js?raw'));
  assert.deepStrictEqual(Object.keys(withQuery), [
    'resolution',
    'invalidateOnFileChange',
    'invalidateOnFileCreate',
    'query',
    'sideEffects',
    'error',
    'moduleType',
  ]);
  assert.strictEqual(withQuery.query, '?raw');
  assert.strictEqual(withQuery.resolution.value, t.p('src/a.js'));

  const literal = bundler().resolve(cjs('./a.js?raw'));
  assert.strictEqual(literal.resolution, undefined);
  assert.ok(!('query' in literal));

  const failed = bundler().resolve(esm('./missing.js?raw'));
  assert.deepStrictEqual(Object.keys(failed), [
    'resolution',
    'invalidateOnFileChange',
    'invalidateOnFileCreate',
    'sideEffects',
    'error',
    'moduleType',
  ]);
  assert.strictEqual(failed.resolution, undefined);
  assert.strictEqual(failed.sideEffects, true);
  assert.strictEqual(failed.moduleType, 0);
  assert.deepStrictEqual(Object.keys(failed.error), ['type', 'relative', 'from']);
  assert.strictEqual(failed.error.type, 'FileNotFound');
});

test('built-in modules', () => {
  const r = node();
  assert.deepStrictEqual(r.resolve(esm('fs')).resolution, { type: 'Builtin', value: { scheme: '', module: 'fs' } });
  assert.deepStrictEqual(r.resolve(esm('node:fs/promises')).resolution, {
    type: 'Builtin',
    value: { scheme: 'node', module: 'fs/promises' },
  });
  const res = r.resolve(cjs('node:path'));
  assert.deepStrictEqual(Object.keys(res.resolution.value), ['scheme', 'module']);
  assert.strictEqual(res.sideEffects, true);
  assert.strictEqual(res.moduleType, 0);
});

test('creation entries have exactly one of the three shapes', () => {
  const res = bundler().resolve(esm('not-installed'));
  assert.strictEqual(res.error.type, 'ModuleNotFound');
  assert.deepStrictEqual(res.error, { type: 'ModuleNotFound', module: 'not-installed' });
  const shapes = new Set(['filePath', 'fileName,aboveFilePath', 'glob']);
  for (const entry of res.invalidateOnFileCreate) {
    assert.ok(shapes.has(Object.keys(entry).join(',')), JSON.stringify(entry));
  }
  assert.ok(
    res.invalidateOnFileCreate.some(
      (e) => e.fileName === 'node_modules/not-installed' && e.aboveFilePath === t.p('src'),
    ),
    JSON.stringify(res.invalidateOnFileCreate),
  );
  const missing = bundler().resolve(esm('./nope'));
  assert.ok(missing.invalidateOnFileCreate.some((e) => e.filePath === t.p('src/nope.js')));
});

test('side effects follow the nearest package.json', () => {
  const r = bundler();
  assert.strictEqual(r.resolve(esm('pure')).sideEffects, false);
  assert.strictEqual(r.resolve(esm('plain')).sideEffects, true);
  const outside = r.resolve(esm('./a.js'));
  assert.strictEqual(outside.sideEffects, true);
  // The side-effects lookup records the package.json it read.
  assert.ok(r.resolve(esm('pure')).invalidateOnFileChange.includes(t.p('node_modules/pure/package.json')));
});

test('module types are computed in mode 2 only', () => {
  const cases = [
    ['./mod.mjs', 2],
    ['./com.cjs', 1],
    ['./a.js', 1],
    ['./data.json', 1],
    ['../esm/x.js', 2],
  ];
  for (const [spec, type] of cases) {
    assert.strictEqual(node().resolve(esm(spec)).moduleType, type, spec);
    assert.strictEqual(bundler().resolve(esm(spec)).moduleType, 0, spec);
  }
});

test('call conditions: known names and custom names', () => {
  const r = bundler();
  assert.strictEqual(r.resolve(esm('cond')).resolution.value, t.p('node_modules/cond/import.js'));
  assert.strictEqual(
    r.resolve(esm('cond', from, { packageConditions: ['my-cond'] })).resolution.value,
    t.p('node_modules/cond/custom.js'),
  );
  assert.strictEqual(
    r.resolve(esm('cond', from, { packageConditions: ['worker', 'my-cond'] })).resolution.value,
    t.p('node_modules/cond/worker.js'),
  );
  // With call conditions the import condition implied by the specifier type is not added.
  assert.strictEqual(
    r.resolve(esm('cond', from, { packageConditions: ['unrelated'] })).resolution.value,
    t.p('node_modules/cond/default.js'),
  );
});

test('packageExports and typescript', () => {
  const off = bundler({ packageExports: false });
  assert.strictEqual(off.resolve(esm('cond')).resolution.value, t.p('node_modules/cond/main.js'));
  assert.strictEqual(off.resolve(esm('closed/secret.js')).resolution.value, t.p('node_modules/closed/secret.js'));
  const ts = bundler({ packageExports: false, typescript: true });
  assert.strictEqual(ts.resolve(esm('cond')).resolution.value, t.p('node_modules/cond/import.js'));
  const closed = bundler().resolve(esm('closed/secret.js'));
  assert.deepStrictEqual(Object.keys(closed.error), ['type', 'module', 'path', 'error']);
  assert.strictEqual(closed.error.type, 'PackageJsonError');
  assert.strictEqual(closed.error.module, 'closed');
  assert.strictEqual(closed.error.error, 'PackagePathNotExported');
});

test('conditions replace the resolver conditions (mode 2 loses node with 0)', () => {
  assert.strictEqual(node().resolve(cjs('cond')).resolution.value, t.p('node_modules/cond/node.js'));
  assert.strictEqual(
    node({ conditions: 0 }).resolve(cjs('cond')).resolution.value,
    t.p('node_modules/cond/default.js'),
  );
  assert.strictEqual(
    node({ conditions: 0x20 }).resolve(cjs('cond')).resolution.value,
    t.p('node_modules/cond/worker.js'),
  );
});

test('entries: only the low 7 bits count', () => {
  assert.strictEqual(bundler().resolve(esm('plain')).resolution.value, t.p('node_modules/plain/lib/main.js'));
  assert.strictEqual(
    bundler({ entries: 0x80 }).resolve(esm('plain')).resolution.value,
    t.p('node_modules/plain/index.js'),
  );
});

test('extensions replace the trial list', () => {
  assert.strictEqual(bundler().resolve(esm('./b')).resolution.value, t.p('src/b.ts'));
  const only = node({ extensions: ['ts'] });
  assert.strictEqual(only.resolve(cjs('./b')).resolution.value, t.p('src/b.ts'));
  assert.strictEqual(only.resolve(cjs('./a')).error.type, 'FileNotFound');
});

test('includeNodeModules', () => {
  const map = bundler({ includeNodeModules: { react: false } });
  assert.deepStrictEqual(map.resolve(esm('react')).resolution, { type: 'External' });
  assert.strictEqual(map.resolve(esm('plain')).resolution.type, 'Path');
  const list = bundler({ includeNodeModules: ['plain'] });
  assert.deepStrictEqual(list.resolve(esm('react')).resolution, { type: 'External' });
  assert.strictEqual(list.resolve(esm('plain')).resolution.type, 'Path');
  const none = bundler({ includeNodeModules: false });
  assert.deepStrictEqual(none.resolve(esm('plain')).resolution, { type: 'External' });
  assert.strictEqual(none.resolve(esm('plain')).sideEffects, true);
});

test('moduleDirResolver replaces the node_modules search', () => {
  const calls = [];
  const r = bundler({
    moduleDirResolver(name, fromPath) {
      calls.push([this, name, fromPath]);
      return t.p('elsewhere/pkgdir');
    },
  });
  assert.strictEqual(r.resolve(esm('somewhere')).resolution.value, t.p('elsewhere/pkgdir/entry.js'));
  assert.deepStrictEqual(calls[0], [undefined, 'somewhere', from]);

  const boom = new Error('no');
  const throwing = bundler({
    moduleDirResolver() {
      throw boom;
    },
  });
  assert.deepStrictEqual(throwing.resolve(esm('somewhere')).error, { type: 'ModuleNotFound', module: 'somewhere' });
  for (const moduleDirResolver of [null, 5, () => 42, () => undefined]) {
    assert.deepStrictEqual(bundler({ moduleDirResolver }).resolve(esm('plain')).error, {
      type: 'ModuleNotFound',
      module: 'plain',
    });
  }
});

test('resolution errors are data in their JavaScript form', () => {
  const r = bundler();
  assert.deepStrictEqual(r.resolve(esm('')).error, { type: 'InvalidSpecifier', kind: 'EmptySpecifier' });
  const json = r.resolve(esm('broken'));
  assert.strictEqual(json.resolution, undefined);
  assert.deepStrictEqual(Object.keys(json.error), ['type', 'path', 'line', 'column', 'message']);
  assert.strictEqual(json.error.type, 'JsonError');
  assert.strictEqual(json.error.path, t.p('node_modules/broken/package.json'));
  assert.strictEqual(typeof json.error.line, 'number');
  assert.strictEqual(json.error.line, 2);
  assert.strictEqual(typeof json.error.column, 'number');
  const nf = r.resolve(cjs('./missing'));
  assert.deepStrictEqual(nf.error, { type: 'FileNotFound', relative: 'missing', from });
});

test('every answer carries its own invalidation lists', () => {
  const r = bundler();
  const a = r.resolve(esm('plain'));
  const b = r.resolve(esm('plain'));
  assert.notStrictEqual(a.invalidateOnFileChange, b.invalidateOnFileChange);
  assert.deepStrictEqual([...a.invalidateOnFileChange].sort(), [...b.invalidateOnFileChange].sort());
  assert.ok(a.invalidateOnFileChange.includes(t.p('node_modules/plain/package.json')));
});

test('a resolved path that is not UTF-8 throws instead of returning', () => {
  const fs = require('fs');
  const dir = t.p('bytes');
  fs.mkdirSync(dir, { recursive: true });
  const name = Buffer.concat([Buffer.from(dir + '/b'), Buffer.from([0xff]), Buffer.from('.js')]);
  fs.writeFileSync(name, '');
  fs.symlinkSync(Buffer.concat([Buffer.from('b'), Buffer.from([0xff]), Buffer.from('.js')]), dir + '/a.js');
  let error;
  try {
    bundler().resolve(esm('./a.js', dir + '/index.js'));
  } catch (e) {
    error = e;
  }
  assert.ok(error instanceof Error);
  assert.strictEqual(error.message, 'path contains invalid UTF-8 characters');
  assert.strictEqual(error.code, 'InvalidArg');
});

test('nested errors keep their JavaScript form', () => {
  const ts = tree({
    'tsconfig.json': { extends: './base.json' },
    'base.json': { extends: './missing.json' },
    'package.json': {},
    'src/index.ts': '',
    'src/a.ts': '',
  });
  try {
    const r = new Resolver(ts.root, { mode: 1, packageExports: true });
    const res = r.resolve(esm('./a', ts.p('src/index.ts')));
    assert.strictEqual(res.resolution, undefined);
    assert.deepStrictEqual(Object.keys(res.error), ['type', 'tsconfig', 'error']);
    assert.strictEqual(res.error.type, 'TsConfigExtendsNotFound');
    assert.strictEqual(typeof res.error.error, 'object');
    assert.strictEqual(typeof res.error.error.type, 'string');
    assert.ok(res.invalidateOnFileCreate.some((e) => e.filePath === ts.p('missing.json')));
  } finally {
    ts.remove();
  }
});

test('side effects and module type come with their conditions on every resolution of a file', () => {
  const r = node();
  const answers = [
    r.resolve(esm('pure', from)),
    r.resolve(esm('pure', t.p('esm/x.js'))),
    r.resolve(cjs('./index.js', t.p('node_modules/pure/package.json'))),
  ];
  for (const res of answers) {
    assert.strictEqual(res.resolution.value, t.p('node_modules/pure/index.js'));
    assert.strictEqual(res.sideEffects, false);
    assert.strictEqual(res.moduleType, 1);
    assert.ok(res.invalidateOnFileChange.includes(t.p('node_modules/pure/package.json')));
  }
  // A file found through a search above its directory records that search every time.
  for (let i = 0; i < 2; i++) {
    const res = r.resolve(esm('./mod.mjs'));
    assert.ok(res.invalidateOnFileCreate.some((e) => e.fileName === 'package.json' && e.aboveFilePath === t.p('src')));
    assert.ok(res.invalidateOnFileChange.includes(t.p('package.json')));
  }
});

test('a package.json that fails to load next to the resolved file turns the answer into its error', () => {
  // Mode 2 finds the file without reading any package.json; the side-effects step then meets the
  // broken one (and, for a .js file, so would the module type).
  const bt = tree({
    'package.json': {},
    'src/x.js': '',
    'bad/package.json': '{"type": "module",}',
    'bad/a.js': '',
    'bad/b.cjs': '',
  });
  try {
    for (const mode of [1, 2]) {
      const r = new Resolver(bt.root, { mode, packageExports: true });
      for (const file of ['../bad/a.js', '../bad/b.cjs']) {
        const res = r.resolve(esm(file, bt.p('src/x.js')));
        assert.strictEqual(res.resolution, undefined, `${mode} ${file}`);
        assert.strictEqual(res.sideEffects, true);
        assert.strictEqual(res.moduleType, 0);
        assert.strictEqual(res.error.type, 'JsonError');
        assert.strictEqual(res.error.path, bt.p('bad/package.json'));
        assert.strictEqual(res.error.message, 'trailing comma at line 1 column 19');
        assert.ok(res.invalidateOnFileChange.includes(bt.p('bad/package.json')));
      }
    }
  } finally {
    bt.remove();
  }
});
