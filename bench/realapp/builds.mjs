// Whole builds of the real app (src/main.jsx over the packages of package.json), by each
// bundler, once with its own resolver and once with varlo's plug-in, with the same conditions:
// browser, module, import or require, default. Each build resolves to the set of bundled module
// paths. Used by test/plugins-real-app.test.mjs and bench/plugins.mjs.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { rollup } from 'rollup';
import commonjs from '@rollup/plugin-commonjs';
import nodeResolve from '@rollup/plugin-node-resolve';
import * as esbuild from 'esbuild';
import * as vite from 'vite';
import varloRollup from '../../lib/plugins/rollup.js';
import varloEsbuild from '../../lib/plugins/esbuild.js';
import varloVite from '../../lib/plugins/vite.js';

export const root = path.dirname(fileURLToPath(import.meta.url));
export const entry = path.join(root, 'src', 'main.jsx');

export function installed() {
  return fs.existsSync(path.join(root, 'node_modules', '@mui', 'material', 'package.json'));
}

// Paths of real files only: no virtual modules, no query-suffixed views of a file.
const realPaths = (ids) => new Set(ids.filter((id) => !id.startsWith('\0') && !id.includes('?')));

async function rollupBuild(resolverPlugin) {
  const bundle = await rollup({ input: entry, jsx: 'react', plugins: [resolverPlugin, commonjs()], onwarn() {} });
  const ids = bundle.cache.modules.map((m) => m.id);
  await bundle.close();
  return realPaths(ids);
}

async function esbuildBuild(plugins) {
  const result = await esbuild.build({
    entryPoints: [entry],
    absWorkingDir: root,
    bundle: true,
    write: false,
    metafile: true,
    outdir: path.join(root, 'out'),
    logLevel: 'silent',
    plugins,
  });
  return realPaths(Object.keys(result.metafile.inputs).map((p) => path.resolve(root, p)));
}

async function viteBuild(plugins) {
  const ids = [];
  const cacheDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-vite-cache-'));
  try {
    await vite.build({
      root,
      configFile: false,
      logLevel: 'silent',
      cacheDir,
      plugins: [
        ...plugins,
        {
          name: 'collect-modules',
          generateBundle() {
            ids.push(...this.getModuleIds());
          },
        },
      ],
      build: { write: false, minify: false, rollupOptions: { input: entry } },
    });
  } finally {
    fs.rmSync(cacheDir, { recursive: true, force: true });
  }
  return realPaths(ids);
}

// bundler -> { own, varlo, ...baselines }: functions running one whole build.
export const builds = {
  rollup: {
    own: () => rollupBuild(nodeResolve({ browser: true, extensions: ['.mjs', '.js', '.jsx', '.json'] })),
    varlo: () => rollupBuild(varloRollup({ root })),
  },
  esbuild: {
    own: () => esbuildBuild([]),
    varlo: () => esbuildBuild([varloEsbuild()]),
    // What any JavaScript plug-in with an onResolve for every path costs: each call crosses
    // from esbuild's process to Node and back.
    'empty onResolve': () =>
      esbuildBuild([{ name: 'empty', setup: (b) => b.onResolve({ filter: /.*/ }, () => undefined) }]),
  },
  vite: {
    own: () => viteBuild([]),
    varlo: () => viteBuild([varloVite()]),
  },
};
