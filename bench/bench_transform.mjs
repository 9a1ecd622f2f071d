// Transform throughput: varlo's transform (parse, scopes, macro pass, print, source map) against
// esbuild's and @swc/core's transformSync with source maps, same files, same run, printed as MB/s
// and as the ratio varlo / peer (above 1 means varlo is faster). Then the cost of the macro bridge:
// a file with 1,000 macro calls against the same file calling an ordinary function.
//   node bench/bench_transform.mjs
// Inputs come from test/corpus (scripts/setup.sh; VARLO_CORPUS overrides its node_modules path);
// peers from bench/node_modules (npm install --prefix bench); a missing peer is skipped.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..');
const corpus = process.env.VARLO_CORPUS ?? join(root, 'test', 'corpus', 'node_modules');
if (!existsSync(corpus)) throw new Error(`no corpus at ${corpus}: run scripts/setup.sh`);

const require = createRequire(import.meta.url);
const { transform, Type } = require('../index.js');
const requireFromBench = createRequire(join(here, 'package.json'));
function peer(name) {
  try {
    return requireFromBench(name);
  } catch {
    return null;
  }
}
const esbuild = peer('esbuild');
const swc = peer('@swc/core');

function collectTs(dir, out) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, e.name);
    if (e.isDirectory()) collectTs(path, out);
    else if (e.isFile() && e.name.endsWith('.ts') && !e.name.endsWith('.d.ts')) out.push(path);
  }
  return out;
}

const inputs = [
  { name: 'typescript.js', ts: false, files: [join(corpus, 'typescript/lib/typescript.js')] },
  { name: 'zod v3 types.ts', ts: true, files: [join(corpus, 'zod/src/v3/types.ts')] },
];
for (const input of inputs) {
  input.texts = input.files.map((f) => readFileSync(f, 'utf8'));
  input.bytes = input.files.reduce((n, f) => n + readFileSync(f).length, 0);
}

const noMacros = () => {
  throw new Error('no macros expected');
};

// Best of several rounds, each at least 0.5 s of work; `fn` may be asynchronous.
async function time(fn) {
  await fn();
  let best = Infinity;
  for (let round = 0; round < 5; round++) {
    let runs = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    do {
      await fn();
      runs++;
      elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    } while (elapsed < 0.5);
    best = Math.min(best, elapsed / runs);
  }
  return best;
}

// Peers that could not handle an input (an unsupported construct) are reported, not fatal.
async function measure(label, fn) {
  try {
    return await time(fn);
  } catch (e) {
    console.log(`  ${label}: failed (${String(e.message ?? e).split('\n')[0]})`);
    return null;
  }
}

const mbps = (bytes, seconds) => (bytes / 1e6 / seconds).toFixed(1);

for (const input of inputs) {
  console.log(`${input.name} (${(input.bytes / 1e6).toFixed(2)} MB, ${input.files.length} file(s))`);
  const type = input.ts ? Type.TS : Type.JS;
  const names = input.files.map((f) => f.slice(corpus.length + 1));
  const varlo = await measure('varlo', async () => {
    for (let i = 0; i < input.texts.length; i++) await transform(type, names[i], input.texts[i], noMacros);
  });
  if (varlo === null) continue;
  console.log(`  varlo transform          ${mbps(input.bytes, varlo).padStart(8)} MB/s`);
  const peers = [];
  if (esbuild) {
    peers.push(['esbuild transformSync', () => {
      for (const t of input.texts) esbuild.transformSync(t, { loader: input.ts ? 'ts' : 'js', sourcemap: true });
    }]);
  }
  if (swc) {
    const options = {
      jsc: { parser: input.ts ? { syntax: 'typescript' } : { syntax: 'ecmascript' }, target: 'esnext' },
      sourceMaps: true,
      isModule: 'unknown',
    };
    peers.push(['@swc/core transformSync', () => {
      for (const t of input.texts) swc.transformSync(t, options);
    }]);
  }
  for (const [label, fn] of peers) {
    const t = await measure(label, fn);
    if (t === null) continue;
    console.log(`  ${label.padEnd(24)} ${mbps(input.bytes, t).padStart(8)} MB/s   varlo / peer: ${(t / varlo).toFixed(2)}`);
  }
}

// The bridge: every macro call is one round trip worker -> JavaScript -> worker.
const CALLS = 1000;
const body = Array.from({ length: CALLS }, (_, i) => `export const v${i} = m(${i}, "s${i}");`).join('\n');
const withMacros = `import { m } from './macros.js' with { type: 'macro' };\n${body}\n`;
const withoutMacros = `import { m } from './macros.js';\n${body}\n`;
const echo = (_err, _source, _name, args) => args[0];
const asyncEcho = async (_err, _source, _name, args) => args[0];
const check = await transform(Type.JS, 'calls.js', withMacros, echo).catch((e) => e);
if (check instanceof Error || check.code.includes('m(')) {
  console.log(`\nmacro bridge: skipped (macro calls were not expanded${check instanceof Error ? `: ${check.message}` : ''})`);
} else {
  const base = await time(() => transform(Type.JS, 'calls.js', withoutMacros, noMacros));
  const sync = await time(() => transform(Type.JS, 'calls.js', withMacros, echo));
  const promised = await time(() => transform(Type.JS, 'calls.js', withMacros, asyncEcho));
  const us = (t) => (((t - base) / CALLS) * 1e6).toFixed(2);
  console.log(`\nmacro bridge, ${CALLS} calls in one file (ordinary calls: ${(base * 1e3).toFixed(2)} ms per file)`);
  console.log(`  runner returns the value      ${(sync * 1e3).toFixed(2)} ms per file, ${us(sync)} us per call`);
  console.log(`  runner returns a promise      ${(promised * 1e3).toFixed(2)} ms per file, ${us(promised)} us per call`);
}
