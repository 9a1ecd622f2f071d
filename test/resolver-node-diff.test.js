'use strict';
// Mode 2 against Node.js's own require.resolve on generated fixture trees: wherever the two
// are meant to agree, they must give the same file (or both fail).
const test = require('node:test');
const assert = require('node:assert');
const { createRequire, builtinModules } = require('node:module');

const { Resolver } = require('..');
const { tree } = require('./fixtures/resolver/tree.js');

// Where varlo's Node.js mode deliberately differs from require.resolve, the generator does not
// produce the case:
// - A "main" that names a missing file: Node falls back to the package's index file (a legacy
//   behaviour it warns about); varlo reports ModuleEntryNotFound.
// - NODE_PATH and the global folders (~/.node_modules, ~/.node_libraries, prefix/lib/node):
//   varlo only searches node_modules directories.
// - Built-in modules: require.resolve answers the bare name; varlo answers a Builtin resolution
//   (compared as such below, not as a path).
// - Specifiers that are URLs or carry a query: require takes them as literal paths, and so
//   does varlo's "commonjs" type, but such names are not generated.
// - A subpath ending in "/" that an "exports" pattern maps to a file ("pkg/lib/main.js/" through
//   "./lib/*"): varlo resolves the target lexically, which drops the trailing slash, and finds
//   the file; Node refuses the trailing slash. Not generated for packages with "exports".

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function generate(seed) {
  const rand = rng(seed);
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const entries = { 'package.json': { name: 'root-app' }, 'src/index.js': '', 'src/lib/util.js': '' };
  const specs = [];
  const add = (parent, request) => specs.push({ parent, request });

  // Files next to the importer, with and without extensions.
  entries['src/a.js'] = '';
  entries['src/b.json'] = '{}';
  entries['src/c.node'] = '';
  entries['src/dir/index.js'] = '';
  entries['src/withmain/package.json'] = { main: 'start.js' };
  entries['src/withmain/start.js'] = '';
  entries['src/file.js.js'] = '';
  for (const s of ['./a', './a.js', './b', './b.json', './c', './dir', './dir/', './dir/index', './withmain',
    './lib/util', '../src/a', './missing', './a.js/', './file.js', '/nonexistent/x', '.', './']) {
    add('src/index.js', s);
  }
  add('src/lib/util.js', '../a');
  add('src/lib/util.js', '..');
  // A specifier ending in "/" names a directory even where a file of the directory's name with
  // an extension exists next to it.
  entries['src/sub.js'] = '';
  entries['src/sub/index.js'] = '';
  entries['src/sub/main.js'] = '';
  for (const s of ['./', './/', '../sub/', './../sub/', '../sub//']) add('src/sub/main.js', s);

  const names = [];
  for (let i = 0; i < 14; i++) {
    const scoped = rand() < 0.25;
    const name = scoped ? `@scope/p${i}` : `p${i}`;
    names.push(name);
    const dir = `node_modules/${name}`;
    const pkg = { name, version: '1.0.0' };
    const files = ['index.js', 'lib/main.js', 'lib/other.js', 'lib/sub/index.js', 'src/features/x.js', 'data.json'];
    for (const f of files) entries[`${dir}/${f}`] = '';
    const mainForm = pick(['none', 'file', 'noext', 'dir', 'dotslash']);
    if (mainForm === 'file') pkg.main = 'lib/main.js';
    if (mainForm === 'noext') pkg.main = 'lib/main';
    if (mainForm === 'dir') pkg.main = 'lib/sub';
    if (mainForm === 'dotslash') pkg.main = './lib/other.js';
    const exportsForm = pick(['none', 'none', 'string', 'map', 'conditions', 'patterns']);
    if (exportsForm === 'string') pkg.exports = './lib/main.js';
    if (exportsForm === 'map') pkg.exports = { '.': './lib/main.js', './other': './lib/other.js', './package.json': './package.json' };
    if (exportsForm === 'conditions') {
      pkg.exports = {
        '.': { import: './index.js', node: { require: './lib/other.js', default: './lib/main.js' }, default: './index.js' },
        './data': { default: './data.json' },
      };
    }
    if (exportsForm === 'patterns') {
      pkg.exports = { '.': './index.js', './features/*': './src/features/*.js', './features/private/*': null, './lib/*': './lib/*' };
      entries[`${dir}/src/features/private/y.js`] = '';
    }
    if (rand() < 0.3) {
      pkg.imports = { '#internal': './lib/other.js', '#dep': name === 'p0' ? './index.js' : 'p0' };
    }
    entries[`${dir}/package.json`] = pkg;
    for (const s of ['', '/lib/main', '/lib/main.js', '/lib/other', '/other', '/data', '/data.json', '/features/x',
      '/features/private/y', '/lib/sub', '/missing', '/package.json']) {
      add('src/index.js', name + s);
    }
    if (pkg.exports === undefined) add('src/index.js', `${name}/lib/main.js/`);
    // Self-reference and imports from inside the package.
    add(`${dir}/lib/main.js`, name);
    add(`${dir}/lib/main.js`, '#internal');
    add(`${dir}/lib/main.js`, '#dep');
    add(`${dir}/lib/main.js`, '#missing');
    add(`${dir}/lib/main.js`, './other');
  }
  // Nested installs shadow hoisted ones.
  entries['node_modules/p1/node_modules/p2/package.json'] = { name: 'p2', main: 'nested.js' };
  entries['node_modules/p1/node_modules/p2/nested.js'] = '';
  add('node_modules/p1/lib/main.js', 'p2');
  add('node_modules/p1/lib/sub/index.js', 'p2');
  add('node_modules/p3/lib/main.js', 'p2');
  // A symlinked package resolves to its real location.
  entries['packages/linked/package.json'] = { name: 'linked', main: 'main.js' };
  entries['packages/linked/main.js'] = '';
  entries['packages/linked/other.js'] = '';
  entries['node_modules/linked'] = { link: '../packages/linked' };
  entries['src/link-to-a.js'] = { link: 'a.js' };
  for (const s of ['linked', 'linked/other', 'linked/main.js']) add('src/index.js', s);
  add('src/index.js', './link-to-a');
  add('packages/linked/main.js', './other');
  // Built-ins and missing packages.
  for (const s of ['fs', 'node:fs', 'fs/promises', 'node:path', 'not-installed', '@scope/not-installed', '@scope']) {
    add('src/index.js', s);
  }
  return { entries, specs };
}

function nodeAnswer(parent, request) {
  try {
    return { ok: createRequire(parent).resolve(request) };
  } catch (e) {
    return { error: e.code || e.message };
  }
}

function compare(seed) {
  const { entries, specs } = generate(seed);
  const t = tree(entries);
  try {
    const resolver = new Resolver(t.root, { mode: 2, packageExports: true });
    const mismatches = [];
    for (const { parent, request } of specs) {
      const parentPath = t.p(parent);
      const expected = nodeAnswer(parentPath, request);
      const got = resolver.resolve({ filename: request, specifierType: 'commonjs', parent: parentPath });
      let agree;
      if (expected.ok !== undefined && !expected.ok.startsWith('/')) {
        const name = expected.ok.replace(/^node:/, '');
        agree = got.resolution?.type === 'Builtin' && got.resolution.value.module === name &&
          builtinModules.includes(name);
      } else if (expected.ok !== undefined) {
        agree = got.resolution?.type === 'Path' && got.resolution.value === expected.ok;
      } else {
        agree = got.error !== undefined;
      }
      if (!agree) {
        mismatches.push({ parent, request, node: expected, varlo: got.resolution ?? got.error });
      }
    }
    return { count: specs.length, mismatches };
  } finally {
    t.remove();
  }
}

for (const seed of [1, 2, 3, 4, 5, 6]) {
  test(`mode 2 agrees with require.resolve (tree ${seed})`, () => {
    const { count, mismatches } = compare(seed);
    assert.ok(count > 100);
    assert.deepStrictEqual(mismatches, []);
  });
}
