'use strict';
// Hostile or careless input through the JavaScript API: deep trees behind "fs" callbacks,
// endless link chains, huge specifiers, unusable callback answers, out-of-range options.
const test = require('node:test');
const assert = require('node:assert');

const { Resolver } = require('..');

const esm = (filename, parent) => ({ filename, specifierType: 'esm', parent });

// A tree given as a set of files; every ancestor is a directory; `link(p)` may name p a link.
function callbacks(files, link = () => undefined) {
  const dirs = new Set(['/']);
  for (const f of files) {
    for (let i = f.indexOf('/', 1); i !== -1; i = f.indexOf('/', i + 1)) dirs.add(f.slice(0, i));
  }
  const asked = { kind: 0, readLink: 0 };
  const fs = {
    read(p) {
      if (files.has(p)) return Buffer.from(p.endsWith('.json') ? '{}' : '');
      throw new Error(`ENOENT: ${p.length} bytes`);
    },
    readLink(p) {
      asked.readLink++;
      const t = link(p);
      if (t === undefined) throw new Error('EINVAL');
      return t;
    },
    kind(p) {
      asked.kind++;
      if (link(p) !== undefined) return 4 | 1; // a link that stat calls a file
      return files.has(p) ? 1 : dirs.has(p) ? 2 : 0;
    },
  };
  return { fs, asked };
}

test('a file 10,000 directories deep behind fs callbacks is a clean FileNotFound', () => {
  // Past the 4096-byte path limit the operating system applies; under it, deep trees resolve.
  for (const depth of [10000, 2000]) {
    const dir = '/p/' + 'd/'.repeat(depth);
    const { fs } = callbacks(new Set(['/p/package.json', dir + 'main.js', dir + 'x.js']));
    const r = new Resolver('/p', { mode: 1, packageExports: true, fs });
    const result = r.resolve(esm('./x', dir + 'main.js'));
    if (depth === 10000) {
      assert.strictEqual(result.error.type, 'FileNotFound');
    } else {
      assert.deepStrictEqual(result.resolution, { type: 'Path', value: dir + 'x.js' });
    }
  }
});

test('readLink chains stop after 40 hops with "Circular symlink"', () => {
  // /p/l<n> -> l<n+1> for ever, or up to a real file.
  for (const [length, ok] of [
    [Infinity, false],
    [41, false],
    [40, true],
  ]) {
    const link = (p) => {
      const m = /^\/p\/l(\d+)$/.exec(p);
      if (!m) return undefined;
      const n = Number(m[1]);
      return n + 1 < length ? `l${n + 1}` : 'real.js';
    };
    const { fs, asked } = callbacks(new Set(['/p/package.json', '/p/i.js', '/p/real.js']), link);
    const r = new Resolver('/p', { mode: 2, packageExports: true, fs });
    const result = r.resolve(esm('./l0', '/p/i.js'));
    if (ok) {
      assert.deepStrictEqual(result.resolution, { type: 'Path', value: '/p/real.js' }, String(length));
    } else {
      assert.strictEqual(result.resolution, undefined, String(length));
      assert.strictEqual(result.error.type, 'IOError');
      assert.match(result.error.message, /Circular symlink/);
      assert.ok(asked.readLink <= 41, `${asked.readLink} links read`);
    }
  }
});

test('a moduleDirResolver answer that is not an absolute path means ModuleNotFound', () => {
  for (const answer of ['node_modules/pkg', './pkg', '', 'pkg']) {
    const r = new Resolver('/', {
      mode: 1,
      packageExports: true,
      moduleDirResolver: () => answer,
    });
    const result = r.resolve(esm('pkg', __filename));
    assert.strictEqual(result.resolution, undefined, answer);
    assert.deepStrictEqual(result.error, { type: 'ModuleNotFound', module: 'pkg' }, answer);
  }
});

test('a 100 MB specifier fails fast with a message', () => {
  const r = new Resolver(__dirname, { mode: 1, packageExports: true });
  for (const filename of ['./' + 'a/'.repeat(50e6), 'pkg/' + 'a'.repeat(100e6), '/' + 'a'.repeat(100e6)]) {
    let result;
    try {
      result = r.resolve(esm(filename, __filename));
    } catch (error) {
      assert.ok(error.message.length > 0, 'the error has a message');
      continue;
    }
    assert.strictEqual(result.resolution, undefined);
    assert.ok(['FileNotFound', 'ModuleNotFound'].includes(result.error.type), result.error.type);
  }
});

test('a mode other than 1 or 2 is refused, however the number is written', () => {
  const cases = [
    [2 ** 32 + 1, /value 4294967297 is too large for an unsigned 8-bit integer/],
    [2 ** 32 + 2, /value 4294967298 is too large/],
    [2 ** 53, /is too large/],
    [256, /value 256 is too large/],
    [3, /Invalid mode/],
    [0, /Invalid mode/],
  ];
  for (const [mode, message] of cases) {
    assert.throws(() => new Resolver('/p', { mode, packageExports: true }), message, String(mode));
  }
  assert.doesNotThrow(() => new Resolver('/p', { mode: 2, packageExports: true }));
});
