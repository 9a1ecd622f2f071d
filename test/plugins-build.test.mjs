// The bundler plug-ins on real builds of examples/app: Rollup, esbuild and Vite (build, SSR
// build, dev server) bundle it through varlo, and the bundled output, run in Node, prints what
// the source asks for, including the values the build-time macros produced.
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { rollup } from 'rollup';
import commonjs from '@rollup/plugin-commonjs';
import * as esbuild from 'esbuild';
import * as vite from 'vite';
import varloRollup from 'varlo/rollup';
import varloVite from 'varlo/vite';
import varloEsbuild from 'varlo/esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.join(here, '..');
const app = path.join(repo, 'examples', 'app');
const entry = path.join(app, 'src', 'index.ts');
const require = createRequire(import.meta.url);

// What src/index.ts prints: browser conditions (config.js, feature/browser.js), the alias of
// react to preact-lite, the linked CommonJS package, and the two macro values.
const EXPECTED = [
  "value: 3 { env: 'browser' } button feature browser HI! [Function: h]",
  'built: example-app 1.0.0 0 1 4 9 16',
].join('\n');

function runModule(code) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-plugin-'));
  try {
    const file = path.join(dir, 'out.mjs');
    fs.writeFileSync(file, code);
    return execFileSync(process.execPath, [file], { encoding: 'utf8' }).trim();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const cacheDirs = [];
test.after(() => {
  for (const dir of cacheDirs) fs.rmSync(dir, { recursive: true, force: true });
});

// Vite's cache (optimized dependencies) goes to a temporary directory, not into examples/app.
function viteOptions(extra) {
  const cacheDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-vite-cache-'));
  cacheDirs.push(cacheDir);
  return { root: app, configFile: false, logLevel: 'silent', cacheDir, plugins: [varloVite()], ...extra };
}

test('each subpath loads by import and by require, which returns the plug-in function itself', () => {
  for (const [name, imported] of [
    ['varlo/rollup', varloRollup],
    ['varlo/vite', varloVite],
    ['varlo/esbuild', varloEsbuild],
  ]) {
    const required = require(name);
    assert.strictEqual(typeof required, 'function', name);
    assert.strictEqual(required, imported, name);
    assert.strictEqual(required().name, 'varlo', name);
    assert.strictEqual(typeof required({ conditions: ['browser'] }), 'object', name);
  }
  assert.strictEqual(varloVite().enforce, 'pre');
});

test('Rollup with varlo/rollup and @rollup/plugin-commonjs bundles the example app', async () => {
  const bundle = await rollup({ input: entry, plugins: [varloRollup({ root: app }), commonjs()], onwarn() {} });
  const { output } = await bundle.generate({ format: 'es', sourcemap: true });
  await bundle.close();
  assert.strictEqual(runModule(output[0].code), EXPECTED);
  // The macro module is gone from the bundle: the transform removed its import.
  assert.ok(!output[0].moduleIds.some((id) => id.includes('macros')), output[0].moduleIds.join('\n'));
  // The source map passes through the macro transform back to the TypeScript source.
  const map = output[0].map;
  assert.ok(map.sources.some((s) => s.endsWith('build-info.ts')), map.sources.join(' '));
});

test('esbuild with varlo/esbuild bundles the example app', async () => {
  const result = await esbuild.build({
    entryPoints: ['src/index.ts'],
    absWorkingDir: app,
    bundle: true,
    write: false,
    format: 'esm',
    metafile: true,
    logLevel: 'silent',
    plugins: [varloEsbuild()],
  });
  assert.strictEqual(runModule(result.outputFiles[0].text), EXPECTED);
  const inputs = Object.keys(result.metafile.inputs);
  assert.ok(inputs.includes('src/build-info.ts'));
  assert.ok(!inputs.some((p) => p.includes('macros/')), inputs.join('\n'));
});

test('vite build with varlo/vite bundles the example app', async () => {
  const out = await vite.build(
    viteOptions({
      build: { write: false, minify: false, lib: { entry: 'src/index.ts', formats: ['es'], fileName: 'app' } },
    }),
  );
  const chunk = (Array.isArray(out) ? out[0] : out).output[0];
  assert.strictEqual(runModule(chunk.code), EXPECTED);
});

test('a Vite SSR build takes the node conditions and leaves dependencies to Node', async () => {
  const out = await vite.build(viteOptions({ build: { write: false, minify: false, ssr: 'src/index.ts' } }));
  const code = (Array.isArray(out) ? out[0] : out).output[0].code;
  // #config with the node condition; the dependency stays an import; the aliased react, whose
  // target Vite could not find by that name, is bundled; macros expanded.
  assert.match(code, /env: "node"/);
  assert.match(code, /from "pkg-exports\/feature"/);
  assert.doesNotMatch(code, /from "react"/);
  assert.match(code, /version: "1\.0\.0"/);
});

test('the Vite dev server serves optimized dependencies and varlo-resolved sources', async () => {
  const server = await vite.createServer(viteOptions({ server: { middlewareMode: true, ws: false, watch: null } }));
  try {
    const { code } = await server.transformRequest('/src/index.ts');
    const imports = code.split('\n').filter((line) => line.startsWith('import '));
    const from = (text) => imports.find((line) => line.includes(text));
    // tsconfig paths and package imports through varlo; the dependency from Vite's own copies.
    assert.match(from('button'), /"\/src\/components\/button\.tsx"/);
    assert.match(from('format'), /"\/src\/utils\/format\.js"/);
    assert.match(from('feature'), /\/deps\/pkg-exports_feature\.js\?v=/);
    assert.match(from(' h '), /"\/node_modules\/preact-lite\/compat\/index\.js"/);
    const info = await server.transformRequest('/src/build-info.ts');
    assert.match(info.code, /version: "1\.0\.0"/);
    const mod = await server.ssrLoadModule('/src/build-info.ts');
    assert.deepStrictEqual({ ...mod.BUILD }, { name: 'example-app', version: '1.0.0' });
  } finally {
    await server.close();
  }
});

test('Vite: the development|production condition follows the mode; client and server conditions differ', async () => {
  const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-vite-mode-')));
  const files = {
    'package.json': JSON.stringify({
      name: 'modes',
      type: 'module',
      imports: {
        '#mode': { development: './src/dev.js', production: './src/prod.js' },
        '#side': { node: './src/server.js', browser: './src/client.js' },
      },
    }),
    'src/main.js': "import mode from '#mode';\nimport side from '#side';\nexport default mode + ' ' + side;\n",
    'src/dev.js': "export default 'dev';",
    'src/prod.js': "export default 'prod';",
    'src/server.js': "export default 'server';",
    'src/client.js': "export default 'client';",
  };
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), text);
  }
  const options = (extra) => ({ ...viteOptions(extra), root });
  try {
    const lib = { entry: 'src/main.js', formats: ['es'], fileName: 'main' };
    const client = await vite.build(options({ build: { write: false, minify: false, lib } }));
    assert.match((Array.isArray(client) ? client[0] : client).output[0].code, /prod[\s\S]*client/);
    const server = await vite.build(options({ build: { write: false, minify: false, ssr: 'src/main.js' } }));
    assert.match((Array.isArray(server) ? server[0] : server).output[0].code, /prod[\s\S]*server/);
    // vite build sets NODE_ENV=production for the process, which Vite's own dev server would obey.
    const nodeEnv = process.env.NODE_ENV;
    process.env.NODE_ENV = 'development';
    const dev = await vite.createServer(options({ server: { middlewareMode: true, ws: false, watch: null } }));
    try {
      const { code } = await dev.transformRequest('/src/main.js');
      assert.match(code, /"\/src\/dev\.js"/);
      assert.match(code, /"\/src\/client\.js"/);
    } finally {
      await dev.close();
      if (nodeEnv === undefined) delete process.env.NODE_ENV;
      else process.env.NODE_ENV = nodeEnv;
    }
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});
