'use strict';
// Repeated resolve calls: the answer of a call already made is replayed, and must be the same
// as a fresh resolution would give, in a new object, for exactly that resolver and call.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');

const { Resolver } = require('..');
const { tree } = require('./fixtures/resolver/tree.js');

const t = tree({
  'package.json': { name: 'app' },
  'src/index.js': '',
  'src/a.js': '',
  'other/index.js': '',
  'other/a.ts': '',
  'node_modules/cond/package.json': {
    name: 'cond',
    exports: { '.': { worker: './worker.js', import: './import.js', require: './require.cjs' } },
  },
  'node_modules/cond/worker.js': '',
  'node_modules/cond/import.js': '',
  'node_modules/cond/require.cjs': '',
  'one/pkg/package.json': { name: 'pkg', main: 'one.js' },
  'one/pkg/one.js': '',
  'two/pkg/package.json': { name: 'pkg', main: 'two.js' },
  'two/pkg/two.js': '',
});
test.after(() => t.remove());

const call = (filename, specifierType = 'esm', parent = t.p('src/index.js'), extra = {}) => ({
  filename,
  specifierType,
  parent,
  ...extra,
});
const fresh = (options, request) => new Resolver(t.root, options).resolve(request);

// A resolver on the disk through an "fs" object whose kind callback first calls
// `whenAsked(resolver, path)`: a way to resolve on the same resolver during a resolution.
function calledBack(options, whenAsked) {
  const resolver = new Resolver(t.root, {
    ...options,
    fs: {
      read: (p) => fs.readFileSync(p),
      readLink: (p) => fs.readlinkSync(p),
      kind(p) {
        whenAsked(resolver, p);
        try {
          const st = fs.statSync(p);
          return st.isFile() ? 1 : st.isDirectory() ? 2 : 0;
        } catch {
          return 0;
        }
      },
    },
  });
  return resolver;
}

test('a repeated call gets an equal result in a new object', () => {
  const r = new Resolver(t.root, { mode: 2, packageExports: true });
  for (const request of [call('./a'), call('./missing'), call('cond'), call('fs'), call('./a?x=1')]) {
    const first = r.resolve(request);
    const second = r.resolve(request);
    assert.deepStrictEqual(second, first);
    assert.deepStrictEqual(second, fresh({ mode: 2, packageExports: true }, request));
    assert.deepStrictEqual(Object.keys(second), Object.keys(first));
    assert.notStrictEqual(second, first);
    assert.notStrictEqual(second.invalidateOnFileChange, first.invalidateOnFileChange);
    assert.notStrictEqual(second.invalidateOnFileCreate, first.invalidateOnFileCreate);
    first.invalidateOnFileCreate.push('changed by the caller');
    first.resolution = null;
    assert.deepStrictEqual(r.resolve(request), second);
  }
});

test('answers are kept apart by resolver, specifier type, parent, filename and conditions', () => {
  const node = new Resolver(t.root, { mode: 2, packageExports: true });
  const bundler = new Resolver(t.root, { mode: 1, packageExports: true });
  const requests = [
    call('cond'),
    call('cond', 'commonjs'),
    call('cond', 'esm', t.p('src/index.js'), { packageConditions: ['worker'] }),
    call('./a'),
    call('./a', 'esm', t.p('other/index.js')),
    call('./a', 'url'),
    call('./a.js'),
  ];
  // Twice over, interleaved, so that every call after the first meets the others' answers.
  for (let round = 0; round < 2; round++) {
    for (const request of requests) {
      for (const [r, options] of [
        [node, { mode: 2, packageExports: true }],
        [bundler, { mode: 1, packageExports: true }],
      ]) {
        assert.deepStrictEqual(r.resolve(request), fresh(options, request), JSON.stringify(request));
      }
    }
  }
  assert.strictEqual(node.resolve(call('cond')).resolution.value, t.p('node_modules/cond/import.js'));
  assert.strictEqual(node.resolve(call('cond', 'commonjs')).resolution.value, t.p('node_modules/cond/require.cjs'));
  assert.notStrictEqual(node.resolve(call('./a')).moduleType, bundler.resolve(call('./a')).moduleType);
});

test('a moduleDirResolver is asked again on every call', () => {
  let dir = t.p('one/pkg');
  let calls = 0;
  const r = new Resolver(t.root, {
    mode: 1,
    packageExports: false,
    moduleDirResolver() {
      calls++;
      return dir;
    },
  });
  assert.strictEqual(r.resolve(call('pkg')).resolution.value, t.p('one/pkg/one.js'));
  dir = t.p('two/pkg');
  assert.strictEqual(r.resolve(call('pkg')).resolution.value, t.p('two/pkg/two.js'));
  assert.strictEqual(calls, 2);
});

test('a failing call is not remembered as an answer', () => {
  const r = new Resolver(t.root, { mode: 1, packageExports: false });
  for (let i = 0; i < 2; i++) {
    assert.throws(() => r.resolve(call('./a', 'custom')), { message: 'Unsupported specifier type: custom' });
    assert.throws(() => r.resolve(call('./a', 'nope')), { message: 'Invalid specifier type: nope' });
  }
  assert.throws(() => Resolver.prototype.resolve.call({}, call('./a')), { code: 'InvalidArg' });
  assert.strictEqual(r.resolve(call('./a')).resolution.value, t.p('src/a.js'));
});

test('calls resolved again keep their own conditions, also around a call made from a file-system callback', () => {
  const options = { mode: 2, packageExports: true };
  // An empty packageConditions list changes no answer but makes every call resolve natively.
  const again = (filename, parent = t.p('src/index.js')) => call(filename, 'esm', parent, { packageConditions: [] });
  const requests = [again('./a'), again('cond'), again('./missing'), again('./a', t.p('other/index.js')), again('fs')];
  const r = new Resolver(t.root, options);
  for (let round = 0; round < 2; round++) {
    for (const request of requests) assert.deepStrictEqual(r.resolve(request), fresh(options, request), JSON.stringify(request));
  }

  const outer = again('./a');
  const inner = again('./missing', t.p('other/index.js'));
  let nested;
  // Asked once the outer call has found its file and records its package scope: resolve
  // something else on the same resolver meanwhile.
  const withCallback = calledBack(options, (r, p) => {
    if (nested === undefined && p === t.p('src/package.json')) nested = r.resolve(inner);
  });
  assert.deepStrictEqual(withCallback.resolve(outer), fresh(options, outer));
  assert.deepStrictEqual(nested, fresh(options, inner));
});

test('each call resolves from its own parent, whatever the calls before it were', () => {
  const options = { mode: 2, packageExports: true };
  const src = t.p('src/index.js');
  const other = t.p('other/index.js');
  const one = new Resolver(t.root, options);
  const two = new Resolver(t.root, options);
  const check = (r, parent, extra = { packageConditions: [] }) => {
    const request = call('./a', 'esm', parent, extra);
    assert.deepStrictEqual(r.resolve(request), fresh(options, request), parent);
  };
  // Resolvers keep apart; a call that throws after its parent was read, or before, still
  // counts as a call from that parent.
  check(one, src);
  check(two, other);
  check(one, src);
  check(one, other, {});
  check(one, src, {});
  assert.throws(() => one.resolve(call('./a', 'esm', other, { packageConditions: [1] })), { code: 'InvalidArg' });
  check(one, other);
  check(one, src);
  assert.throws(() => one.resolve(call('./a', 'custom', other)), { message: 'Unsupported specifier type: custom' });
  check(one, other);
  check(one, src);
  check(two, other);

  // A call made from a file-system callback, from another parent or the same one.
  for (const nestedParent of [other, src]) {
    let nested;
    const withCallback = calledBack(options, (r, p) => {
      if (nested === undefined && p === t.p('src/package.json')) {
        nested = r.resolve(call('./a', 'esm', nestedParent, { packageConditions: [] }));
      }
    });
    check(withCallback, src);
    assert.deepStrictEqual(nested, fresh(options, call('./a', 'esm', nestedParent)));
    check(withCallback, src);
    check(withCallback, other);
    check(withCallback, other);
    check(withCallback, src);
  }
});

test('a stored answer is replayed for its exact call only', () => {
  const s = tree({
    'package.json': { name: 'app' },
    'src/index.js': '',
    'src/b.js': '',
    'src/a.js': '',
    'src/deep/x.js': '',
    'src/é/index.js': '',
    'src/é/a.js': '',
    'lib/index.js': '',
    'lib/a.mjs': '',
    'node_modules/cond/package.json': {
      name: 'cond',
      exports: { '.': { import: './import.js', require: './require.cjs' } },
    },
    'node_modules/cond/import.js': '',
    'node_modules/cond/require.cjs': '',
  });
  try {
    const options = { mode: 2, packageExports: true, extensions: ['js', 'mjs'] };
    const r = new Resolver(s.root, options);
    const at = (filename, parent, specifierType = 'esm') => ({ filename, specifierType, parent });
    const value = (request) => r.resolve(request).resolution?.value;
    const index = s.p('src/index.js');
    // Stored, then replayed.
    for (let i = 0; i < 3; i++) assert.strictEqual(value(at('./a', index)), s.p('src/a.js'));
    // The same filename from another importer, under another specifier type, and filenames
    // that extend or shorten the stored one are answers of their own.
    assert.strictEqual(value(at('./a', s.p('lib/index.js'))), s.p('lib/a.mjs'));
    assert.strictEqual(value(at('./a', s.p('src/é/index.js'))), s.p('src/é/a.js'));
    assert.strictEqual(value(at('cond', index)), s.p('node_modules/cond/import.js'));
    assert.strictEqual(value(at('cond', index, 'commonjs')), s.p('node_modules/cond/require.cjs'));
    assert.strictEqual(value(at('./a.js', index)), s.p('src/a.js'));
    assert.strictEqual(r.resolve(at('./a.', index)).error?.type, 'FileNotFound');
    // An importer whose directory the resolver has not looked in yet finds what is there now,
    // not the answer stored for the same filename from elsewhere.
    fs.mkdirSync(s.p('new'));
    fs.writeFileSync(s.p('new/a.js'), '');
    assert.strictEqual(value(at('./a', s.p('new/index.js'))), s.p('new/a.js'));
    assert.strictEqual(value(at('./a', index)), s.p('src/a.js'));

    // Siblings mostly get identical answers, a deeper importer other lists; each replay equals
    // a fresh resolver's answer for exactly that call, for ASCII and non-ASCII paths.
    const requests = [
      at('cond', index),
      at('cond', s.p('src/b.js')),
      at('cond', s.p('src/deep/x.js')),
      at('cond', s.p('src/é/index.js')),
      at('./a', s.p('src/é/index.js')),
      at('./a', s.p('src/b.js')),
      at('./missing', s.p('src/b.js')),
      at('./missing', s.p('src/deep/x.js')),
    ];
    for (let round = 0; round < 2; round++) {
      for (const request of requests) {
        assert.deepStrictEqual(r.resolve(request), new Resolver(s.root, options).resolve(request), JSON.stringify(request));
      }
    }
    assert.deepStrictEqual(r.resolve(requests[0]), r.resolve(requests[1]));
    assert.notDeepStrictEqual(r.resolve(requests[0]).invalidateOnFileCreate, r.resolve(requests[2]).invalidateOnFileCreate);
  } finally {
    s.remove();
  }
});

test('many replayed answers, long and short, one-byte and two-byte, are the answers first given', () => {
  const files = { 'package.json': { name: 'app' }, 'src/index.js': '' };
  for (let n = 0; n < 1500; n++) files[`src/f${n}.js`] = '';
  const s = tree(files);
  try {
    const r = new Resolver(s.root, { mode: 2, packageExports: true });
    const requests = [];
    for (let n = 0; n < 1500; n++) {
      // Many distinct calls and answers; every tenth one gets the same answer from another
      // importer.
      requests.push(call(`./f${n}`, 'esm', s.p('src/index.js')));
      if (n % 10 === 0) requests.push(call(`./f${n}.js`, 'commonjs', s.p(`src/f${n}.js`)));
    }
    // Long answers (a long query), in both widths.
    requests.push(call(`./f1?${'q'.repeat(40000)}`, 'esm', s.p('src/index.js')));
    requests.push(call(`./f2?${'é'.repeat(30000)}`, 'esm', s.p('src/index.js')));
    requests.push(call('./f3?é', 'esm', s.p('src/index.js')));
    const first = requests.map((request) => r.resolve(request));
    for (let round = 0; round < 2; round++) {
      requests.forEach((request, k) => assert.deepStrictEqual(r.resolve(request), first[k], request.filename.slice(0, 20)));
    }
    assert.strictEqual(first.at(-2).query.length, 30001);
    assert.deepStrictEqual(first.at(-1), new Resolver(s.root, { mode: 2, packageExports: true }).resolve(requests.at(-1)));
  } finally {
    s.remove();
  }
});
