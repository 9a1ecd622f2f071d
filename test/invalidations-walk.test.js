'use strict';
// getInvalidations on fixture projects: what a build tool must watch for a configuration file.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');
const { spawnSync } = require('node:child_process');

const { Resolver } = require('..');
const { memfs } = require('./fixtures/resolver/memfs.js');
const { writeProjects } = require('./fixtures/invalidations/projects.js');

const projects = writeProjects();
test.after(() => projects.remove());
const fixtures = projects.root;
const app = path.join(fixtures, 'app');
const config = path.join(app, 'varlo.config.js');

const newResolver = (root, options = {}) =>
  new Resolver(root, { mode: 1, packageExports: true, ...options });
const inApp = (...rels) => rels.map((r) => path.join(app, r));
const sorted = (list) => [...list].sort();
const globs = (result) => result.invalidateOnFileCreate.filter((c) => 'glob' in c).map((c) => c.glob);

// The same lists in a fixed order, to compare two results.
function normalized(result) {
  return {
    invalidateOnFileChange: sorted(result.invalidateOnFileChange),
    invalidateOnFileCreate: sorted(result.invalidateOnFileCreate.map((c) => JSON.stringify(c))),
    invalidateOnStartup: result.invalidateOnStartup,
  };
}

test('the result object has exactly the three lists, in order', () => {
  const result = newResolver(app).getInvalidations(config);
  assert.deepStrictEqual(Object.keys(result), [
    'invalidateOnFileChange',
    'invalidateOnFileCreate',
    'invalidateOnStartup',
  ]);
  assert.ok(Array.isArray(result.invalidateOnFileChange));
  assert.ok(Array.isArray(result.invalidateOnFileCreate));
  assert.strictEqual(typeof result.invalidateOnStartup, 'boolean');
});

test('a configuration file lists every file it can load, and not itself', () => {
  const result = newResolver(app).getInvalidations(config);
  const change = new Set(result.invalidateOnFileChange);
  for (const file of inApp(
    'plugins/transform.js',
    'plugins/shared.js',
    'settings.json',
    'types.ts',
    'lib/index.js',
    'lib/helper.js',
    'locale/en.js',
    'locale/de.js',
    'locale/regional/ch.js',
    'lazy/one.mjs',
    'lazy/two.mjs',
    'package.json',
    'node_modules/fixture-plugin/package.json',
    'node_modules/fixture-plugin/lib/main.js',
    'node_modules/fixture-plugin/themes/dark.js',
  )) {
    assert.ok(change.has(file), `${file} missing from ${[...change].join(', ')}`);
  }
  // The cycle through shared.js brings the configuration file itself in: it is imported there.
  assert.ok(change.has(inApp('plugins/transform.js')[0]));
  assert.ok(!change.has(config));
  assert.deepStrictEqual(sorted(globs(result)), [
    path.join(app, 'lazy/**/*.mjs'),
    path.join(app, 'locale/**'),
    path.join(app, 'node_modules/fixture-plugin/themes/**'),
  ]);
  assert.strictEqual(result.invalidateOnStartup, false);
});

test('every file Node loads through the configuration is a change condition', () => {
  // Node's own module loader is the oracle: whatever it loads must be watched.
  const script = `
    const config = require(${JSON.stringify(config)});
    config.locale('en'); config.locale('de'); config.locale('regional/ch');
    config.themes.theme('dark');
    process.stdout.write(JSON.stringify(Object.keys(require.cache)));`;
  const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.strictEqual(run.status, 0, run.stderr);
  const loaded = JSON.parse(run.stdout).filter((f) => f !== config);
  assert.ok(loaded.length >= 8, run.stdout);
  const change = new Set(newResolver(app).getInvalidations(config).invalidateOnFileChange);
  for (const file of loaded) assert.ok(change.has(file), `${file} is loaded but not watched`);
});

test('ES modules name their imports exactly, and type-only imports are skipped', () => {
  const esm = path.join(fixtures, 'esm');
  const result = newResolver(esm).getInvalidations(path.join(esm, 'config.js'));
  assert.deepStrictEqual(sorted(result.invalidateOnFileChange), [
    path.join(esm, 'exact.js'),
    path.join(esm, 'package.json'),
  ]);
  const created = result.invalidateOnFileCreate.map((c) => c.filePath).filter(Boolean);
  assert.ok(created.includes(path.join(esm, 'util')), JSON.stringify(created));
  assert.ok(!created.some((f) => f.includes('types')), 'a type-only import is not even attempted');
});

test('a plain CommonJS require of an existing file', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-inv-'));
  try {
    fs.writeFileSync(path.join(dir, 'package.json'), '{}');
    fs.writeFileSync(path.join(dir, 'main.js'), "require('./a');\n");
    fs.writeFileSync(path.join(dir, 'a.js'), 'module.exports = 1;\n');
    const result = newResolver(dir).getInvalidations(path.join(dir, 'main.js'));
    assert.ok(result.invalidateOnFileChange.includes(path.join(dir, 'a.js')));
    assert.strictEqual(result.invalidateOnStartup, false);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a require of a variable needs recomputing on every start', () => {
  const dir = path.join(fixtures, 'startup');
  const result = newResolver(dir).getInvalidations(path.join(dir, 'config.js'));
  assert.strictEqual(result.invalidateOnStartup, true);
});

test('a syntax error anywhere in the graph fails the whole call', () => {
  const dir = path.join(fixtures, 'broken');
  const r = newResolver(dir);
  for (const file of ['config.js', 'bad.js']) {
    assert.throws(
      () => r.getInvalidations(path.join(dir, file)),
      (e) => e instanceof Error && e.message === 'Failed to resolve invalidations' && e.code === 'GenericFailure',
    );
  }
  // What did finish is still usable.
  assert.deepStrictEqual(r.getInvalidations(path.join(dir, 'ok.js')).invalidateOnFileChange, [
    path.join(dir, 'package.json'),
  ]);
});

test('a missing file fails; a non-JavaScript file gives empty lists without being read', () => {
  const r = newResolver(app);
  assert.throws(() => r.getInvalidations(path.join(app, 'nope.js')), {
    message: 'Failed to resolve invalidations',
    code: 'GenericFailure',
  });
  const { fs: counting, calls } = memfs({ '/p/data.json': '{', '/p/types.ts': '(' });
  const overMemory = newResolver('/p', { fs: counting });
  for (const file of ['/p/data.json', '/p/types.ts', '/p/missing.json']) {
    assert.deepStrictEqual(overMemory.getInvalidations(file), {
      invalidateOnFileChange: [],
      invalidateOnFileCreate: [],
      invalidateOnStartup: false,
    });
  }
  assert.deepStrictEqual(calls, []);
});

test('a second call on the same Resolver gives the same result and reads no file', () => {
  const { fs: counting, calls } = memfs({
    '/p/package.json': '{}',
    '/p/config.js': "require('./a'); require('pkg'); require('./data.json'); require('./missing');",
    '/p/a.js': "require('./b.js'); require('./config.js');",
    '/p/b.js': 'import("./" + name);',
    '/p/data.json': '{}',
    '/p/node_modules/pkg/package.json': '{"main": "main.js"}',
    '/p/node_modules/pkg/main.js': "exports.x = require('./inner');",
    '/p/node_modules/pkg/inner.js': '',
  });
  const r = newResolver('/p', { fs: counting });
  const first = r.getInvalidations('/p/config.js');
  assert.ok(first.invalidateOnFileChange.includes('/p/node_modules/pkg/inner.js'));
  assert.strictEqual(first.invalidateOnStartup, false);
  const reads = calls.filter(([op]) => op === 'read').map(([, p]) => p);
  for (const file of ['/p/config.js', '/p/a.js', '/p/b.js', '/p/node_modules/pkg/main.js']) {
    assert.strictEqual(reads.filter((p) => p === file).length, 1, `${file} read once`);
  }
  assert.ok(!reads.includes('/p/data.json'));

  const before = calls.length;
  const second = r.getInvalidations('/p/config.js');
  assert.deepStrictEqual(calls.slice(before), [], 'the second call asks the file system nothing');
  assert.deepStrictEqual(normalized(second), normalized(first));

  // A new Resolver starts over.
  const fresh = newResolver('/p', { fs: counting });
  const third = fresh.getInvalidations('/p/config.js');
  assert.ok(calls.length > before);
  assert.deepStrictEqual(normalized(third), normalized(first));
});

test('a read callback that throws is a read failure of the walk', () => {
  const boom = new TypeError('read exploded');
  const r = newResolver('/p', {
    fs: {
      read() {
        throw boom;
      },
      kind: (p) => (p === '/p/config.js' ? 1 : 0),
      readLink() {
        throw new Error('not a link');
      },
    },
  });
  assert.throws(() => r.getInvalidations('/p/config.js'), (e) => {
    assert.notStrictEqual(e, boom);
    assert.strictEqual(e.message, 'Failed to resolve invalidations');
    assert.strictEqual(e.code, 'GenericFailure');
    return true;
  });
});

test('binding errors: a foreign this, and a path that is not a string', () => {
  const r = newResolver(app);
  assert.throws(() => r.getInvalidations(42), { code: 'InvalidArg', message: 'expect String, got: Number' });
  assert.throws(() => r.getInvalidations(), { code: 'InvalidArg', message: 'expect String, got: Undefined' });
  assert.throws(() => Resolver.prototype.getInvalidations.call({}, config), {
    message: 'Failed to unwrap exclusive reference of `Resolver` type from napi value',
  });
});

test('a failed walk names the file and what went wrong there in its cause', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-inv-'));
  try {
    const write = (rel, text) => {
      fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
      fs.writeFileSync(path.join(dir, rel), text);
    };
    write('package.json', '{}');
    write('string.js', "require('./ok.js');\nconst s = 'open\n");
    write('ok.js', '');
    write('via.js', "require('./deep/paren.js');");
    write('deep/paren.js', 'f(a, b));\n');
    write('bad-type/package.json', '{"type": "module",\n  oops}');
    write('bad-type/config.js', '');
    const cases = [
      ['string.js', `${path.join(dir, 'string.js')}: syntax error: line break inside a string literal at 2:16`],
      ['via.js', `${path.join(dir, 'deep/paren.js')}: syntax error: unmatched closing bracket at 1:8`],
      ['missing.js', `${path.join(dir, 'missing.js')}: cannot read the file: No such file or directory (os error 2)`],
      ['bad-type/config.js', new RegExp(`^${path.join(dir, 'bad-type/config.js')}: cannot find the module type: JsonError in ${path.join(dir, 'bad-type/package.json')} at 2:3`)],
    ];
    for (const [rel, expected] of cases) {
      assert.throws(() => newResolver(dir).getInvalidations(path.join(dir, rel)), (e) => {
        assert.strictEqual(e.message, 'Failed to resolve invalidations');
        assert.strictEqual(e.code, 'GenericFailure');
        assert.ok(e.cause instanceof Error, rel);
        if (typeof expected === 'string') assert.strictEqual(e.cause.message, expected);
        else assert.match(e.cause.message, expected);
        return true;
      });
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the same call on the same tree gives the same lists in the same order', () => {
  const files = {
    '/p/package.json': '{}',
    '/p/config.js': "require('./a'); import('./b.mjs'); require('pkg'); require(`./locale/${l}.js`);",
    '/p/a.js': "require('./c'); require('./b.mjs'); require('./missing');",
    '/p/b.mjs': "import './c.js'; import 'pkg';",
    '/p/c.js': "require('./a');",
    '/p/locale/en.js': '',
    '/p/locale/de.js': "require('../c');",
    '/p/node_modules/pkg/package.json': '{"exports": {"require": "./r.js", "import": "./i.mjs"}}',
    '/p/node_modules/pkg/r.js': "require('./shared');",
    '/p/node_modules/pkg/i.mjs': "import './shared.js';",
    '/p/node_modules/pkg/shared.js': '',
  };
  const onDisk = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-order-'));
  try {
    for (const [file, text] of Object.entries(files)) {
      const target = path.join(onDisk, file.slice(3));
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.writeFileSync(target, text);
    }
    const config = path.join(onDisk, 'config.js');
    const first = newResolver(onDisk).getInvalidations(config);
    assert.ok(first.invalidateOnFileChange.includes(path.join(onDisk, 'node_modules/pkg/r.js')));
    assert.ok(first.invalidateOnFileChange.includes(path.join(onDisk, 'node_modules/pkg/i.mjs')));
    // A new Resolver, the same Resolver again, and one that walked parts of the graph first.
    assert.deepStrictEqual(newResolver(onDisk).getInvalidations(config), first);
    const warm = newResolver(onDisk);
    for (const part of ['c.js', 'b.mjs', 'locale/de.js', 'node_modules/pkg/r.js']) {
      warm.getInvalidations(path.join(onDisk, part));
    }
    assert.deepStrictEqual(warm.getInvalidations(config), first);
    assert.deepStrictEqual(warm.getInvalidations(config), first);
  } finally {
    fs.rmSync(onDisk, { recursive: true, force: true });
  }
});
