'use strict';
// The "fs" option: resolution over JavaScript file-system functions instead of the disk.
const test = require('node:test');
const assert = require('node:assert');

const { Resolver } = require('..');
const { memfs } = require('./fixtures/resolver/memfs.js');

const esm = (filename, parent) => ({ filename, specifierType: 'esm', parent });

function resolverOver(fs, options = {}) {
  return new Resolver('/p', { mode: 1, packageExports: true, fs, ...options });
}

test('resolves files and packages over an in-memory tree that is not on disk', () => {
  const { fs } = memfs({
    '/p/package.json': '{"name": "app"}',
    '/p/src/index.js': '',
    '/p/src/util.js': '',
    '/p/node_modules/pkg/package.json': '{"name": "pkg", "main": "lib/main.js"}',
    '/p/node_modules/pkg/lib/main.js': '',
  });
  const r = resolverOver(fs);
  assert.deepStrictEqual(r.resolve(esm('./util', '/p/src/index.js')).resolution, {
    type: 'Path',
    value: '/p/src/util.js',
  });
  const pkg = r.resolve(esm('pkg', '/p/src/index.js'));
  assert.deepStrictEqual(pkg.resolution, { type: 'Path', value: '/p/node_modules/pkg/lib/main.js' });
  assert.ok(pkg.invalidateOnFileChange.includes('/p/node_modules/pkg/package.json'));
  const missing = r.resolve(esm('./nope', '/p/src/index.js'));
  assert.strictEqual(missing.resolution, undefined);
  assert.strictEqual(missing.error.type, 'FileNotFound');
});

test('a directory written with a trailing slash is asked about without it', () => {
  const { fs, calls } = memfs({
    '/p/src/index.js': '',
    '/p/src/dir/index.js': '',
    '/p/node_modules/pkg/package.json': '{}',
    '/p/node_modules/pkg/sub/index.js': '',
  });
  const r = resolverOver(fs);
  for (const [specifier, value] of [
    ['./dir/', '/p/src/dir/index.js'],
    ['./dir//', '/p/src/dir/index.js'],
    ['pkg/sub/', '/p/node_modules/pkg/sub/index.js'],
  ]) {
    assert.deepStrictEqual(r.resolve(esm(specifier, '/p/src/index.js')).resolution, { type: 'Path', value }, specifier);
  }
  assert.deepStrictEqual(
    calls.filter(([, p]) => p.endsWith('/')),
    [],
  );
});

test('each fact is asked once per path for the life of the Resolver', () => {
  const { fs, calls } = memfs({ '/p/src/index.js': '', '/p/src/util.js': '' });
  const r = resolverOver(fs);
  r.resolve(esm('./util', '/p/src/index.js'));
  const first = calls.length;
  assert.ok(first > 0);
  r.resolve(esm('./util', '/p/src/index.js'));
  assert.strictEqual(calls.length, first);
  const seen = new Set(calls.map((c) => c.join(' ')));
  assert.strictEqual(seen.size, calls.length, `repeated calls: ${JSON.stringify(calls)}`);
});

test('read returning a string: the package.json read fails and counts as missing', () => {
  const { fs } = memfs({
    '/p/src/index.js': '',
    '/p/node_modules/pkg/package.json': '{"main": "main.js"}',
    '/p/node_modules/pkg/main.js': '',
    '/p/node_modules/pkg/index.js': '',
  });
  const read = fs.read;
  fs.read = (p) => (p.endsWith('package.json') ? read(p).toString() : read(p));
  const res = resolverOver(fs).resolve(esm('pkg', '/p/src/index.js'));
  assert.ok(
    res.invalidateOnFileCreate.some((e) => e.filePath === '/p/node_modules/pkg/package.json'),
    JSON.stringify(res.invalidateOnFileCreate),
  );
  // The package is found through its index file; the side-effects lookup then meets the same
  // unreadable package.json, and that failure is the answer.
  assert.strictEqual(res.resolution, undefined);
  assert.deepStrictEqual(res.error, { type: 'IOError', message: 'InvalidArg, expect Object, got: String' });
});

test('read may return any Uint8Array, not only a Buffer', () => {
  const { fs } = memfs({
    '/p/src/index.js': '',
    '/p/node_modules/pkg/package.json': '{"main": "m.js"}',
    '/p/node_modules/pkg/m.js': '',
  });
  const read = fs.read;
  fs.read = (p) => new Uint8Array(read(p));
  const res = resolverOver(fs).resolve(esm('pkg', '/p/src/index.js'));
  assert.deepStrictEqual(res.resolution, { type: 'Path', value: '/p/node_modules/pkg/m.js' });
});

test('read returning a Promise (an asynchronous function) fails the read', () => {
  const { fs } = memfs({ '/p/src/index.js': '', '/p/src/package.json': '{}', '/p/src/a.js': '' });
  fs.read = async () => Buffer.from('{}');
  const res = resolverOver(fs).resolve(esm('./a.js', '/p/src/index.js'));
  assert.deepStrictEqual(res.error, { type: 'IOError', message: 'InvalidArg' });
});

test('a throwing readLink becomes an IOError carrying the exception text, and is not left pending', () => {
  const { fs } = memfs({ '/p/src/index.js': '', '/p/src/target.js': '' }, { '/p/src/a.js': 'target.js' });
  fs.readLink = () => {
    throw new TypeError('link broke');
  };
  const r = resolverOver(fs);
  const res = r.resolve(esm('./a.js', '/p/src/index.js'));
  assert.strictEqual(res.resolution, undefined);
  assert.deepStrictEqual(res.error, { type: 'IOError', message: 'GenericFailure, TypeError: link broke' });
  // The exception was consumed by the binding: nothing is thrown now or later.
  assert.strictEqual(r.resolve(esm('./target.js', '/p/src/index.js')).resolution.value, '/p/src/target.js');
});

test('wrong return types of the functions', () => {
  const { fs } = memfs({ '/p/src/index.js': '' }, { '/p/src/a.js': 'index.js' });
  fs.readLink = () => 42;
  const r = resolverOver(fs);
  assert.deepStrictEqual(r.resolve(esm('./a.js', '/p/src/index.js')).error, {
    type: 'IOError',
    message: 'InvalidArg, expect String, got: Number',
  });

  const m2 = memfs({ '/p/src/index.js': '' }, { '/p/src/a.js': 'index.js' });
  m2.fs.readLink = null;
  assert.deepStrictEqual(resolverOver(m2.fs).resolve(esm('./a.js', '/p/src/index.js')).error, {
    type: 'IOError',
    message: 'InvalidArg, expect Function, got: Null',
  });
});

test('symbolic links: relative targets resolve against the link directory', () => {
  const { fs } = memfs(
    { '/p/src/index.js': '', '/p/real/lib/x.js': '' },
    { '/p/src/linked': '../real/lib' },
  );
  const r = resolverOver(fs);
  assert.deepStrictEqual(r.resolve(esm('./linked/x.js', '/p/src/index.js')).resolution, {
    type: 'Path',
    value: '/p/real/lib/x.js',
  });
});

test('kind: only the low three bits count, and a non-number reads as missing', () => {
  const files = { '/p/src/index.js': '', '/p/src/a.js': '' };
  const r9 = memfs(files);
  const kind9 = r9.fs.kind;
  r9.fs.kind = (p) => (p === '/p/src/a.js' ? 9 : kind9(p));
  assert.deepStrictEqual(resolverOver(r9.fs).resolve(esm('./a.js', '/p/src/index.js')).resolution, {
    type: 'Path',
    value: '/p/src/a.js',
  });

  const rs = memfs(files);
  const kinds = rs.fs.kind;
  rs.fs.kind = (p) => (p === '/p/src/a.js' ? '1' : kinds(p));
  assert.strictEqual(resolverOver(rs.fs).resolve(esm('./a.js', '/p/src/index.js')).error.type, 'FileNotFound');

  const rt = memfs(files);
  rt.fs.kind = () => {
    throw new Error('kind failed');
  };
  assert.strictEqual(resolverOver(rt.fs).resolve(esm('./a.js', '/p/src/index.js')).error.type, 'FileNotFound');
});

test('kind given as null: construction succeeds and nothing is ever found', () => {
  const { fs } = memfs({ '/p/src/index.js': '', '/p/src/a.js': '' });
  fs.kind = null;
  const res = resolverOver(fs).resolve(esm('./a.js', '/p/src/index.js'));
  assert.strictEqual(res.error.type, 'FileNotFound');
});

test('read given as a non-function: every read fails with the type mismatch', () => {
  const { fs } = memfs({ '/p/src/index.js': '', '/p/src/package.json': '{}', '/p/src/a.js': '' });
  fs.read = 1;
  const res = resolverOver(fs).resolve(esm('./a.js', '/p/src/index.js'));
  assert.deepStrictEqual(res.error, { type: 'IOError', message: 'InvalidArg, expect Function, got: Number' });
});

test('a read that throws reports GenericFailure with the string form of the exception', () => {
  const { fs } = memfs({ '/p/src/index.js': '', '/p/src/package.json': '{}', '/p/src/a.js': '' });
  fs.read = () => {
    throw new RangeError('disk on fire');
  };
  const res = resolverOver(fs).resolve(esm('./a.js', '/p/src/index.js'));
  assert.deepStrictEqual(res.error, { type: 'IOError', message: 'GenericFailure, RangeError: disk on fire' });
  const plain = memfs({ '/p/src/index.js': '', '/p/src/package.json': '{}', '/p/src/a.js': '' });
  plain.fs.read = () => {
    throw 'just a string';
  };
  assert.deepStrictEqual(resolverOver(plain.fs).resolve(esm('./a.js', '/p/src/index.js')).error, {
    type: 'IOError',
    message: 'GenericFailure, just a string',
  });
});

test('the functions are called with undefined as this and the path as the only argument', () => {
  const { fs } = memfs({ '/p/src/index.js': '', '/p/src/a.js': '' });
  const seen = [];
  const kind = fs.kind;
  fs.kind = function (...args) {
    seen.push([this, args.length]);
    return kind(...args);
  };
  resolverOver(fs).resolve(esm('./a.js', '/p/src/index.js'));
  assert.ok(seen.length > 0);
  for (const [self, n] of seen) {
    assert.strictEqual(self, undefined);
    assert.strictEqual(n, 1);
  }
});

test('the node_modules search asks about each directory once, starting at the importer\'s directory', () => {
  const { fs, calls } = memfs({
    '/p/package.json': '{"name": "app"}',
    '/p/src/a/b/i.js': '',
    '/p/src/a/b/j.js': '',
    '/p/node_modules/one/package.json': '{"main": "main.js"}',
    '/p/node_modules/one/main.js': '',
    '/p/node_modules/two/index.js': '',
  });
  const r = resolverOver(fs, { mode: 2 });
  for (const [name, parent] of [
    ['one', '/p/src/a/b/i.js'],
    ['two', '/p/src/a/b/i.js'],
    ['one', '/p/src/a/b/j.js'],
  ]) {
    assert.strictEqual(r.resolve(esm(name, parent)).resolution.type, 'Path', name);
  }
  const asked = calls.map(([what, p]) => `${what} ${p}`);
  // Never below the importer file, never a package inside a missing node_modules.
  assert.deepStrictEqual(asked.filter((c) => /\.js\/|b\/node_modules\/|a\/node_modules\/|src\/node_modules\//.test(c) && !/node_modules$/.test(c)), []);
  for (const dir of ['/p/src/a/b', '/p/src/a', '/p/src']) {
    assert.strictEqual(asked.filter((c) => c === `kind ${dir}/node_modules`).length, 1, dir);
  }
  // A package.json already read is not asked about again as a file.
  assert.strictEqual(asked.filter((c) => c === 'kind /p/node_modules/one/package.json').length, 0);
  assert.strictEqual(asked.filter((c) => c === 'read /p/node_modules/one/package.json').length, 1);
});
