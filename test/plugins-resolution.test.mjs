// How the Rollup and esbuild plug-ins hand varlo's answers to the bundler: built-ins and
// excluded packages external, `false` aliases empty modules, global aliases read from the
// global object, requires resolved as CommonJS, failures reported with varlo's cause.
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { rollup } from 'rollup';
import commonjs from '@rollup/plugin-commonjs';
import * as esbuild from 'esbuild';
import varloRollup from 'varlo/rollup';
import * as vite from 'vite';
import varloEsbuild from 'varlo/esbuild';
import varloVite from 'varlo/vite';

const FILES = {
  'package.json': JSON.stringify({ name: 'kinds', type: 'module', alias: { fs: false, jquery: { global: 'jQuery' } } }),
  'node_modules/dual/package.json': JSON.stringify({
    name: 'dual',
    exports: { '.': { import: './esm.mjs', require: './cjs.cjs' } },
  }),
  'node_modules/dual/esm.mjs': "export default 'esm';",
  'node_modules/dual/cjs.cjs': "module.exports = 'cjs';",
  'node_modules/ext-pkg/package.json': JSON.stringify({ name: 'ext-pkg', type: 'module', main: 'index.js' }),
  'node_modules/ext-pkg/index.js': "export default 'ext at run time';",
  'src/index.js': [
    "import fs, { readFile } from 'fs';",
    "import $ from 'jquery';",
    "import path from 'node:path';",
    "import dual from 'dual';",
    "import ext from 'ext-pkg';",
    "import legacy from './legacy.cjs';",
    'console.log(JSON.stringify({ fs, readFile: typeof readFile, $, dual, legacy, sep: path.sep, ext }));',
  ].join('\n'),
  'src/legacy.cjs': "module.exports = require('dual');",
  'src/broken.js': "import './missing-file.js';",
  'src/unknown-package.js': "import x from 'no-such-package'; console.log(x);",
};

function writeTree(files) {
  const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-kinds-')));
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  }
  return dir;
}

const dir = writeTree(FILES);
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

// Run the bundle where its external imports (ext-pkg, node:path) resolve, with jQuery defined.
function run(code) {
  const file = path.join(dir, `out-${Math.random().toString(36).slice(2)}.mjs`);
  fs.writeFileSync(file, code);
  try {
    const preload = `data:text/javascript,globalThis.jQuery = "the jQuery global"`;
    return JSON.parse(execFileSync(process.execPath, ['--import', preload, file], { encoding: 'utf8' }));
  } finally {
    fs.rmSync(file);
  }
}

const EXPECTED = {
  fs: {}, // alias `false`: an empty module, whose named imports are undefined
  readFile: 'undefined',
  $: 'the jQuery global',
  dual: 'esm', // an import takes the import condition...
  legacy: 'cjs', // ...a require the require one
  sep: '/',
  ext: 'ext at run time', // left external, loaded by Node
};

const rollupBuild = (input, options = {}) =>
  rollup({
    input: path.join(dir, input),
    plugins: [varloRollup({ root: dir, includeNodeModules: { 'ext-pkg': false }, ...options }), commonjs()],
    onwarn: options.onwarn ?? (() => {}),
  });

const esbuildBuild = (input, options = {}) =>
  esbuild.build({
    entryPoints: [input],
    absWorkingDir: dir,
    bundle: true,
    write: false,
    format: 'esm',
    logLevel: 'silent',
    plugins: [varloEsbuild({ includeNodeModules: { 'ext-pkg': false }, ...options })],
  });

test('Rollup: every kind of answer becomes the matching Rollup module', async () => {
  const bundle = await rollupBuild('src/index.js');
  const { output } = await bundle.generate({ format: 'es' });
  await bundle.close();
  assert.deepStrictEqual([...output[0].imports].sort(), ['ext-pkg', 'node:path']);
  assert.deepStrictEqual(run(output[0].code), EXPECTED);
});

test('esbuild: every kind of answer becomes the matching esbuild module', async () => {
  const result = await esbuildBuild('src/index.js');
  assert.deepStrictEqual(run(result.outputFiles[0].text), EXPECTED);
});

test('Vite: every kind of answer becomes the matching module, requires read by rolldown included', async () => {
  const cacheDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-vite-cache-'));
  try {
    const out = await vite.build({
      root: dir,
      configFile: false,
      logLevel: 'silent',
      cacheDir,
      plugins: [varloVite({ includeNodeModules: { 'ext-pkg': false } })],
      build: { write: false, minify: false, lib: { entry: 'src/index.js', formats: ['es'], fileName: 'out' } },
    });
    const chunk = (Array.isArray(out) ? out[0] : out).output[0];
    assert.deepStrictEqual(run(chunk.code), EXPECTED);
  } finally {
    fs.rmSync(cacheDir, { recursive: true, force: true });
  }
});

test('a failed resolution reaches the bundler with varlo\u2019s cause', async () => {
  const cases = [
    // [entry, pattern of the report]
    [
      'src/broken.js',
      /Could not resolve "\.\/missing-file\.js" from ".*broken\.js": file not found: missing-file\.js \(from .*broken\.js\)/,
    ],
    [
      'src/unknown-package.js',
      /Could not resolve "no-such-package" from ".*unknown-package\.js": package not found: no-such-package/,
    ],
  ];
  for (const [input, pattern] of cases) {
    // Rollup: a missing path fails the build; a missing package is a warning and stays external.
    const warnings = [];
    const built = rollupBuild(input, { onwarn: (w) => warnings.push(w.message) });
    if (input === 'src/broken.js') {
      await assert.rejects(built, (error) => pattern.test(error.message));
    } else {
      await (await built).close();
      assert.ok(warnings.some((w) => pattern.test(w)), warnings.join('\n'));
    }
    // esbuild: the same split, as an error or a warning of the build.
    if (input === 'src/broken.js') {
      await assert.rejects(esbuildBuild(input), (error) => error.errors.some((e) => pattern.test(e.text)));
    } else {
      const result = await esbuildBuild(input);
      assert.ok(result.warnings.some((w) => pattern.test(w.text)), JSON.stringify(result.warnings));
    }
  }
});

test('options choose the conditions: node instead of browser', async () => {
  const files = {
    'package.json': '{"name":"cond"}',
    'node_modules/c/package.json': JSON.stringify({ name: 'c', exports: { node: './node.js', browser: './browser.js' } }),
    'node_modules/c/node.js': "export default 'node';",
    'node_modules/c/browser.js': "export default 'browser';",
    'index.js': "import c from 'c'; console.log(JSON.stringify(c));",
  };
  const root = writeTree(files);
  try {
    for (const [conditions, expected] of [
      [undefined, 'browser'],
      [['node'], 'node'],
    ]) {
      const bundle = await rollup({ input: path.join(root, 'index.js'), plugins: [varloRollup({ root, conditions })] });
      const { output } = await bundle.generate({ format: 'es' });
      assert.match(output[0].code, new RegExp(`'${expected}'`));
      const result = await esbuild.build({
        entryPoints: ['index.js'],
        absWorkingDir: root,
        bundle: true,
        write: false,
        plugins: [varloEsbuild({ conditions })],
      });
      assert.match(result.outputFiles[0].text, new RegExp(`"${expected}"`));
    }
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('esbuild keeps the URLs varlo has no scheme for (data:)', async () => {
  const file = path.join(dir, 'src', 'data-url.js');
  fs.writeFileSync(file, "import value from 'data:text/javascript,export default \"from a data URL\"';\nconsole.log(value);\n");
  const result = await esbuildBuild('src/data-url.js');
  assert.match(result.outputFiles[0].text, /from a data URL/);
});
