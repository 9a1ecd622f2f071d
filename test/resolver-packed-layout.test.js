'use strict';
// The packed result between the native encoder and lib/packed-result.js: one table of numbers,
// checked against the native side's copy when the package loads.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');

const { Resolver } = require('..');
const { LAYOUT, decodeResolveResult } = require('../lib/packed-result.js');
const { checkLayout } = require('../lib/resolve.js');

const rows = () =>
  Object.entries(LAYOUT).flatMap(([group, names]) => Object.entries(names).map(([name, value]) => [group, name, value]));

test('the package loads only when both sides agree, and hides the natives', () => {
  assert.strictEqual(Resolver.natives, undefined);
  assert.deepStrictEqual(Object.keys(Resolver.prototype).sort(), ['getInvalidations', 'resolve']);
  assert.doesNotThrow(() => checkLayout(rows()));
  const cases = [
    [(r) => r.map(([g, n, v]) => (g === 'flag' && n === 'error' ? [g, n, v * 2] : [g, n, v])), /flag\.error is 8 natively, 4/],
    [(r) => r.filter(([g, n]) => !(g === 'create' && n === 'glob')), /create\.glob is not in the native table/],
    [(r) => [...r, ['resolution', 'Alias', 6]], /resolution\.Alias is 6 natively, undefined/],
  ];
  for (const [change, message] of cases) assert.throws(() => checkLayout(change(rows())), message);
});

// A packed string written by hand from the table: every part of the layout once.
function pack({ kind, flags, moduleType, a = '', b = '', query, change = [], create = [], error }) {
  const num = (n) => {
    let units = '';
    for (; n >= 0x80; n = Math.floor(n / 0x80)) units += String.fromCharCode((n % 0x80) | 0x80);
    return units + String.fromCharCode(n);
  };
  const text = (t) => num(t.length) + t;
  let s = String.fromCharCode(kind, flags, moduleType) + num(change.length) + num(create.length) + text(a) + text(b);
  if (query !== undefined) s += text(query);
  for (const c of change) s += text(c);
  for (const [tag, ...texts] of create) s += String.fromCharCode(tag) + texts.map(text).join('');
  if (error !== undefined) s += error;
  return s;
}

test('the decoder reads every part of the layout', () => {
  const { resolution: K, flag: F, create: C, errorValue: V } = LAYOUT;
  const num = (n) => {
    let units = '';
    for (; n >= 0x80; n = Math.floor(n / 0x80)) units += String.fromCharCode((n % 0x80) | 0x80);
    return units + String.fromCharCode(n);
  };
  const text = (t) => num(t.length) + t;
  // { type: 'PackageJsonError', module: 'm', error: { type: 'InvalidSpecifier', at: 3 } }
  const error =
    num(3) + text('type') + String.fromCharCode(V.text) + text('PackageJsonError') +
    text('error') + String.fromCharCode(V.object) + num(2) + text('type') + String.fromCharCode(V.text) +
    text('InvalidSpecifier') + text('at') + String.fromCharCode(V.number) + text('3') +
    text('module') + String.fromCharCode(V.text) + text('m');
  const decoded = decodeResolveResult(
    pack({
      kind: 0,
      flags: F.error | F.query,
      moduleType: 2,
      query: '?raw',
      change: ['/p/package.json'],
      create: [[C.filePath, '/p/x.js'], [C.fileName, 'package.json', '/p'], [C.glob, '/p/**']],
      error,
    }),
  );
  assert.deepStrictEqual(decoded, {
    resolution: undefined,
    invalidateOnFileChange: ['/p/package.json'],
    invalidateOnFileCreate: [{ filePath: '/p/x.js' }, { fileName: 'package.json', aboveFilePath: '/p' }, { glob: '/p/**' }],
    query: '?raw',
    sideEffects: false,
    error: { type: 'PackageJsonError', error: { type: 'InvalidSpecifier', at: 3 }, module: 'm' },
    moduleType: 2,
  });
  assert.deepStrictEqual(Object.keys(decoded), ['resolution', 'invalidateOnFileChange', 'invalidateOnFileCreate', 'query', 'sideEffects', 'error', 'moduleType']);
  for (const [kind, a, b, resolution] of [
    [K.Path, '/p/a.js', '', { type: 'Path', value: '/p/a.js' }],
    [K.Builtin, 'node', 'fs', { type: 'Builtin', value: { scheme: 'node', module: 'fs' } }],
    [K.External, '', '', { type: 'External' }],
    [K.Empty, '', '', { type: 'Empty' }],
    [K.Global, 'React', '', { type: 'Global', value: 'React' }],
  ]) {
    const r = decodeResolveResult(pack({ kind, flags: F.sideEffects, moduleType: 0, a, b }));
    assert.deepStrictEqual(r.resolution, resolution);
    assert.strictEqual(r.sideEffects, true);
    assert.ok(!('query' in r));
  }
});

test('resolve through the files gives what Node gives', () => {
  const r = new Resolver(path.join(__dirname, '..'), { mode: 2, packageExports: true });
  const here = r.resolve({ filename: './resolver-packed-layout.test.js', specifierType: 'commonjs', parent: __filename });
  assert.deepStrictEqual(here.resolution, { type: 'Path', value: require.resolve('./resolver-packed-layout.test.js') });
  assert.deepStrictEqual(r.resolve({ filename: 'fs', specifierType: 'commonjs', parent: __filename }).resolution.type, 'Builtin');
});

test('texts of any length and any characters go in and come back whole, in one-byte and two-byte results', () => {
  const { tree } = require('./fixtures/resolver/tree.js');
  const t = tree({ 'package.json': {}, 'src/index.js': '', 'src/a.js': '', 'src/ça/ü.js': '', 'src/😀.js': '' });
  try {
    const r = new Resolver(t.root, { mode: 2, packageExports: true });
    const parent = t.p('src/index.js');
    const esm = (filename) => r.resolve({ filename, specifierType: 'esm', parent });
    for (const name of ['./a.js', './ça/ü.js', './😀.js']) {
      const res = esm(name);
      assert.strictEqual(res.resolution.value, require.resolve(name, { paths: [t.p('src')] }), name);
    }
    // Lengths of one, two and three units.
    for (const length of [1, 127, 128, 16383, 16384, 70000]) {
      for (const unit of ['q', 'é']) {
        const query = `?${unit.repeat(length)}`;
        assert.strictEqual(esm(`./a.js${query}`).query, query);
      }
    }
    // Not found: the creation entries and the error name the missing, non-ASCII file.
    const missing = esm('./ça/ñ');
    assert.strictEqual(missing.error.type, 'FileNotFound');
    assert.strictEqual(missing.error.relative, 'ça/ñ');
    assert.ok(missing.invalidateOnFileCreate.some((e) => e.filePath === t.p('src/ça/ñ.js')));
    // Arguments: an unpaired surrogate reads as U+FFFD, a pair as its one character, in short
    // texts and in long ones.
    const long = 'é'.repeat(600);
    for (const [written, read] of [
      ['./\uD800x', '\uFFFDx'],
      ['./x\uDC00', 'x\uFFFD'],
      ['./\uDBFF\uDFFFz', '\u{10FFFF}z'],
      [`./${long}\uD800`, `${long}\uFFFD`],
      [`./${'a'.repeat(600)}`, 'a'.repeat(600)],
    ]) {
      assert.strictEqual(esm(written).error.relative, read);
    }
    const far = r.resolve({ filename: './a.js', specifierType: 'esm', parent: t.p(`src/${long}/../index.js`) });
    assert.strictEqual(far.resolution.value, t.p('src/a.js'));
  } finally {
    t.remove();
  }
});
