// Watch modes with the plug-ins: a file whose creation changes a cached answer triggers a rebuild
// that uses it, also when the new file's directory does not exist yet. Rollup keeps the answers of
// unchanged modules from one build to the next, so varlo/rollup must both watch the right paths
// and have the importer resolved again; esbuild watches the paths and directories varlo/esbuild
// returns with each answer.
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { watch } from 'rollup';
import * as esbuild from 'esbuild';
import varloRollup from 'varlo/rollup';
import varloEsbuild from 'varlo/esbuild';

const FILES = {
  'package.json': '{"name":"watched","type":"module"}',
  // A TypeScript importer tries ./util.ts before ./util.js.
  'src/main.ts': "import util from './util';\nimport helper from 'helper';\nconsole.log(util, helper);\n",
  'src/util.js': "export default 'util.js';",
  'node_modules/helper/package.json': '{"name":"helper","main":"index.js"}',
  'node_modules/helper/index.js': "export default 'root helper';",
};

// Each step creates files, then the next build must print the given line.
const STEPS = [
  { create: {}, prints: 'util.js root helper' },
  // A file that shadows the one found, in a directory that exists.
  { create: { 'src/util.ts': "export default 'util.ts';" }, prints: 'util.ts root helper' },
  // A nearer package, in a node_modules directory that does not exist yet.
  {
    create: {
      'src/node_modules/helper/package.json': '{"name":"helper","main":"index.js"}',
      'src/node_modules/helper/index.js': "export default 'nearer helper';",
    },
    prints: 'util.ts nearer helper',
  },
];

function write(root, files) {
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), text);
  }
}

/**
 * Writes the project, starts a watcher with `start(root, out, built, fail)` (which calls `built()`
 * after each build and `fail(error)` on a build error, and resolves to its stop function), and
 * walks the steps: each build's output must print the step's line before the next step's files
 * are created. Resolves to the distinct lines printed.
 */
async function followSteps(start) {
  const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-watch-')));
  const outDir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-watch-out-')));
  write(root, FILES);
  const out = path.join(outDir, 'bundle.mjs');
  const printed = [];
  let stop;
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no rebuild with the new file; printed: ${printed}`)), 30000);
      let step = 0;
      const built = () => {
        const line = execFileSync(process.execPath, [out], { encoding: 'utf8' }).trim();
        printed.push(line);
        if (line !== STEPS[step].prints) return; // a rebuild before the last file of a step
        step += 1;
        if (step === STEPS.length) {
          clearTimeout(timer);
          return resolve();
        }
        // Let the watcher settle on the new build's paths before creating the next files.
        setTimeout(() => write(root, STEPS[step].create), 300);
      };
      start(root, out, built, reject).then((stopper) => {
        stop = stopper;
      }, reject);
    });
  } finally {
    if (stop) await stop();
    fs.rmSync(root, { recursive: true, force: true });
    fs.rmSync(outDir, { recursive: true, force: true });
  }
  return [...new Set(printed)];
}

test('Rollup watch mode: creating a file a cached answer depends on rebuilds with the new file', async () => {
  const printed = await followSteps(async (root, out, built, fail) => {
    const watcher = watch({
      input: path.join(root, 'src/main.ts'),
      output: { file: out, format: 'es' },
      plugins: [varloRollup({ root })],
      watch: { buildDelay: 50 },
    });
    watcher.on('event', (event) => {
      if (event.code === 'ERROR') fail(event.error);
      if (event.code === 'BUNDLE_END') event.result.close();
      if (event.code === 'END') built();
    });
    return () => watcher.close();
  });
  assert.deepStrictEqual(printed, STEPS.map((s) => s.prints));
});

test('esbuild watch mode: creating a file an answer depends on rebuilds with the new file', async () => {
  const printed = await followSteps(async (root, out, built, fail) => {
    const onEnd = (result) => (result.errors.length > 0 ? fail(new Error(result.errors[0].text)) : built());
    const context = await esbuild.context({
      entryPoints: ['src/main.ts'],
      absWorkingDir: root,
      bundle: true,
      format: 'esm',
      outfile: out,
      logLevel: 'silent',
      plugins: [varloEsbuild(), { name: 'end', setup: (build) => build.onEnd(onEnd) }],
    });
    await context.watch();
    return () => context.dispose();
  });
  assert.deepStrictEqual(printed, STEPS.map((s) => s.prints));
});
