'use strict';
// Every error the Resolver binding throws on its own: message, code and the options field named.
const test = require('node:test');
const assert = require('node:assert');

const { Resolver } = require('..');

const base = { mode: 1, packageExports: true };

function thrown(fn) {
  try {
    fn();
  } catch (e) {
    return e;
  }
  assert.fail('expected a throw');
}

function assertThrows(fn, code, message) {
  const e = thrown(fn);
  assert.ok(e instanceof Error, `not an Error: ${e}`);
  assert.strictEqual(e.message, message);
  assert.strictEqual(e.code, code);
}

test('the exported class has exactly the prototype methods of the API', () => {
  const names = Object.getOwnPropertyNames(Resolver.prototype).filter((n) => n !== 'constructor');
  assert.ok(names.includes('resolve'));
  for (const name of names) {
    const d = Object.getOwnPropertyDescriptor(Resolver.prototype, name);
    assert.strictEqual(typeof d.value, 'function');
    assert.deepStrictEqual([d.writable, d.enumerable, d.configurable], [true, true, true]);
    assert.strictEqual(d.value.name, name);
  }
  assert.deepStrictEqual(
    Object.getOwnPropertyNames(Resolver).filter((n) => !['length', 'name', 'prototype', 'arguments', 'caller'].includes(n)),
    [],
  );
});

test('constructor: project root must be a string, without suffix', () => {
  assertThrows(() => new Resolver(42, base), 'InvalidArg', 'expect String, got: Number');
  assertThrows(() => new Resolver(undefined, base), 'InvalidArg', 'expect String, got: Undefined');
});

test('constructor: a missing options object fails on its first field', () => {
  assertThrows(
    () => new Resolver('/p'),
    'ObjectExpected',
    'Failed to get property with field `fs` on JsResolverOptions.fs',
  );
  assertThrows(
    () => new Resolver('/p', null),
    'ObjectExpected',
    'Failed to get property with field `fs` on JsResolverOptions.fs',
  );
});

test('constructor: required, wrong-typed and out-of-range fields', () => {
  const cases = [
    [{}, 'InvalidArg', 'Missing field `mode`'],
    [{ mode: 1 }, 'InvalidArg', 'Missing field `packageExports`'],
    [{ mode: undefined, packageExports: true }, 'InvalidArg', 'Missing field `mode`'],
    [{ mode: null, packageExports: true }, 'InvalidArg', 'expect Number, got: Null on JsResolverOptions.mode'],
    [{ mode: '1', packageExports: true }, 'InvalidArg', 'expect Number, got: String on JsResolverOptions.mode'],
    [{ mode: 3, packageExports: true }, 'InvalidArg', 'Invalid mode'],
    [{ mode: 0, packageExports: true }, 'InvalidArg', 'Invalid mode'],
    [
      { mode: 256, packageExports: true },
      'InvalidArg',
      'value 256 is too large for an unsigned 8-bit integer on JsResolverOptions.mode',
    ],
    [
      { ...base, entries: 300 },
      'InvalidArg',
      'value 300 is too large for an unsigned 8-bit integer on JsResolverOptions.entries',
    ],
    [{ mode: 1, packageExports: 1 }, 'InvalidArg', 'expect Boolean, got: Number on JsResolverOptions.packageExports'],
    [{ ...base, typescript: null }, 'InvalidArg', 'expect Boolean, got: Null on JsResolverOptions.typescript'],
    [{ ...base, conditions: 'node' }, 'InvalidArg', 'expect Number, got: String on JsResolverOptions.conditions'],
    [{ ...base, extensions: 'js' }, 'InvalidArg', 'expect Array, got: String on JsResolverOptions.extensions'],
    [
      { ...base, extensions: ['js', 1] },
      'InvalidArg',
      'expect String, got: Number at index 1 on JsResolverOptions.extensions',
    ],
    [
      { ...base, includeNodeModules: 5 },
      'InvalidArg',
      'expect Boolean, Array of String or Object of Boolean, got: Number on JsResolverOptions.includeNodeModules',
    ],
    [
      { ...base, includeNodeModules: null },
      'InvalidArg',
      'expect Boolean, Array of String or Object of Boolean, got: Null on JsResolverOptions.includeNodeModules',
    ],
    [
      { ...base, includeNodeModules: ['a', false] },
      'InvalidArg',
      'expect String, got: Boolean at index 1 on JsResolverOptions.includeNodeModules',
    ],
    [
      { ...base, includeNodeModules: { react: 'no' } },
      'InvalidArg',
      'expect Boolean, got: String for package `react` on JsResolverOptions.includeNodeModules',
    ],
  ];
  for (const [options, code, message] of cases) {
    assertThrows(() => new Resolver('/p', options), code, message);
  }
});

test('constructor: the first failing field in reading order wins', () => {
  // includeNodeModules is read before mode, and mode before packageExports.
  assertThrows(
    () => new Resolver('/p', { includeNodeModules: 1, packageExports: 'x' }),
    'InvalidArg',
    'expect Boolean, Array of String or Object of Boolean, got: Number on JsResolverOptions.includeNodeModules',
  );
  assertThrows(() => new Resolver('/p', { packageExports: 'x' }), 'InvalidArg', 'Missing field `mode`');
});

test('constructor: the fs object', () => {
  const fn = () => {};
  const cases = [
    [null, 'InvalidArg', 'expect Object, got: Null on JsResolverOptions.fs'],
    [{}, 'InvalidArg', 'Missing field `read` on JsResolverOptions.fs'],
    [{ read: fn }, 'InvalidArg', 'Missing field `readLink` on JsResolverOptions.fs'],
    [{ read: fn, readLink: fn }, 'InvalidArg', 'Missing field `kind` on JsResolverOptions.fs'],
    [
      { read: fn, readLink: fn, kind: fn, includeNodeModules: 'x' },
      'InvalidArg',
      'expect Boolean, Array of String or Object of Boolean, got: String on JsFileSystemOptions.includeNodeModules on JsResolverOptions.fs',
    ],
  ];
  for (const [fs, code, message] of cases) {
    assertThrows(() => new Resolver('/p', { ...base, fs }), code, message);
  }
  // Values are not checked for being functions until they are called.
  new Resolver('/p', { ...base, fs: { read: fn, readLink: fn, kind: null } });
  new Resolver('/p', { ...base, fs: { read: 1, readLink: 'x', kind: {}, includeNodeModules: { a: true } } });
});

test('constructor: accepted option shapes', () => {
  new Resolver('/p', { mode: 2, packageExports: false });
  new Resolver('/p', { ...base, includeNodeModules: true });
  new Resolver('/p', { ...base, includeNodeModules: ['react', '@scope/x'] });
  new Resolver('/p', { ...base, includeNodeModules: { react: false } });
  new Resolver('/p', { ...base, moduleDirResolver: null });
  new Resolver('/p', { ...base, moduleDirResolver: 7 });
  new Resolver('/p', { ...base, conditions: 0xffffffff, entries: 255, extensions: [], typescript: true });
});

test('constructor: an exception thrown by an options getter propagates unchanged', () => {
  const boom = new RangeError('from getter');
  const e = thrown(
    () =>
      new Resolver('/p', {
        ...base,
        get conditions() {
          throw boom;
        },
      }),
  );
  assert.strictEqual(e, boom);
});

test('constructor: calling without new fails', () => {
  assertThrows(
    () => Resolver('/p', base),
    'InvalidArg',
    'Class constructor `Resolver` cannot be invoked without `new`',
  );
});

test('resolve: this must be a Resolver', () => {
  const r = new Resolver('/p', base);
  const message = 'Failed to unwrap exclusive reference of `Resolver` type from napi value';
  const e = thrown(() => Resolver.prototype.resolve.call({}, {}));
  assert.strictEqual(e.message, message);
  assert.strictEqual(typeof e.code, 'string');
  assert.notStrictEqual(e.code, 'Ok');
  assert.strictEqual(thrown(() => r.resolve.call(undefined, {})).message, message);
  // With valid options too, every time, whatever was resolved before.
  const ok = { filename: './a', specifierType: 'esm', parent: '/p/index.js' };
  r.resolve(ok);
  for (const self of [{}, Object.create(Resolver.prototype), undefined, 1, 'r', {}]) {
    for (const options of [ok, { ...ok, packageConditions: ['node'] }]) {
      assert.strictEqual(thrown(() => r.resolve.call(self, options)).message, message);
    }
  }
});

test('resolve: argument conversion failures', () => {
  const r = new Resolver('/p', base);
  const ok = { filename: './a', specifierType: 'esm', parent: '/p/index.js' };
  assertThrows(
    () => r.resolve(),
    'ObjectExpected',
    'Failed to get property with field `filename` on ResolveOptions.filename',
  );
  const cases = [
    [{}, 'InvalidArg', 'Missing field `filename`'],
    [{ filename: undefined }, 'InvalidArg', 'Missing field `filename`'],
    [{ filename: null }, 'InvalidArg', 'expect String, got: Null on ResolveOptions.filename'],
    [{ filename: 5 }, 'InvalidArg', 'expect String, got: Number on ResolveOptions.filename'],
    [{ filename: './a' }, 'InvalidArg', 'Missing field `specifierType`'],
    [{ filename: './a', specifierType: 'esm' }, 'InvalidArg', 'Missing field `parent`'],
    [{ ...ok, parent: {} }, 'InvalidArg', 'expect String, got: Object on ResolveOptions.parent'],
    [{ ...ok, packageConditions: 'node' }, 'InvalidArg', 'expect Array, got: String on ResolveOptions.packageConditions'],
    [{ ...ok, packageConditions: null }, 'InvalidArg', 'expect Array, got: Null on ResolveOptions.packageConditions'],
    [{ ...ok, packageConditions: 5 }, 'InvalidArg', 'expect Array, got: Number on ResolveOptions.packageConditions'],
    [{ ...ok, packageConditions: () => {} }, 'InvalidArg', 'expect Array, got: Function on ResolveOptions.packageConditions'],
    // Only a real array is a list: not an object shaped like an empty one, nor a proxy of one.
    [{ ...ok, packageConditions: { length: 0 } }, 'InvalidArg', 'expect Array, got: Object on ResolveOptions.packageConditions'],
    [{ ...ok, packageConditions: new Proxy([], {}) }, 'InvalidArg', 'expect Array, got: Object on ResolveOptions.packageConditions'],
    [
      { ...ok, packageConditions: new Array(2) },
      'InvalidArg',
      'expect String, got: Undefined at index 0 on ResolveOptions.packageConditions',
    ],
    [
      { ...ok, packageConditions: ['node', 1] },
      'InvalidArg',
      'expect String, got: Number at index 1 on ResolveOptions.packageConditions',
    ],
    [{ ...ok, specifierType: 'ESM' }, 'InvalidArg', 'Invalid specifier type: ESM'],
    [{ ...ok, specifierType: '' }, 'InvalidArg', 'Invalid specifier type: '],
    [{ ...ok, specifierType: 'custom' }, 'InvalidArg', 'Unsupported specifier type: custom'],
    [{ ...ok, specifierType: 'a\0b' }, 'InvalidArg', 'Invalid specifier type: a\0b'],
  ];
  for (const [options, code, message] of cases) {
    assertThrows(() => r.resolve(options), code, message);
  }
  // A proxy is refused without running any of its traps.
  let trapped = 0;
  const trap = () => {
    trapped++;
    throw new Error('trap ran');
  };
  const proxy = new Proxy([], { get: trap, has: trap, getPrototypeOf: trap, ownKeys: trap });
  assertThrows(
    () => r.resolve({ ...ok, packageConditions: proxy }),
    'InvalidArg',
    'expect Array, got: Object on ResolveOptions.packageConditions',
  );
  assert.strictEqual(trapped, 0);
});
