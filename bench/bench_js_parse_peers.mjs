// Parser throughput: varlo against oxc-parser, @swc/core, esbuild and acorn on the same files in
// the same run, printed as MB/s and as the ratio varlo / peer (above 1 means varlo is faster).
// The varlo figures come from the Google Benchmark program bench_js_parse (configure with
// -DVARLO_BUILD_BENCH=ON); pass its path as the first argument or set VARLO_BENCH_JS_PARSE.
// Peers load from bench/node_modules (npm install --prefix bench); a missing peer is skipped.
//   node bench/bench_js_parse_peers.mjs [path/to/bench_js_parse]
//
// What each peer measures: oxc-parser parseSync and @swc/core parseSync parse and hand the tree
// to JavaScript; esbuild has no parse-only API, so transformSync (parse and print) is timed;
// acorn parses JavaScript only.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..');
const corpus = join(root, 'test', 'corpus', 'node_modules');
if (!existsSync(corpus)) throw new Error(`no corpus at ${corpus}: run scripts/setup.sh`);

const requireFromBench = createRequire(join(here, 'package.json'));
const requireFromCorpus = createRequire(join(corpus, 'noop.js'));
function peer(name) {
  for (const req of [requireFromBench, requireFromCorpus]) {
    try {
      return req(name);
    } catch {}
  }
  return null;
}

function collectTs(dir, out) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, e.name);
    if (e.isDirectory()) collectTs(path, out);
    else if (e.isFile() && e.name.endsWith('.ts') && !e.name.endsWith('.d.ts')) out.push(path);
  }
  return out;
}

const inputs = [
  { name: 'typescript.js', bench: 'BM_ParseTypeScriptCompilerJs$', ts: false,
    files: [join(corpus, 'typescript/lib/typescript.js')] },
  { name: 'lib.dom.d.ts', bench: 'BM_ParseLibDomDts$', ts: true,
    files: [join(corpus, 'typescript/lib/lib.dom.d.ts')] },
  { name: 'corpus .ts sources', bench: 'BM_ParseCorpusTsSources$', ts: true,
    files: collectTs(corpus, []).sort() },
];
for (const input of inputs) {
  input.texts = input.files.map((f) => readFileSync(f, 'utf8'));
  input.bytes = input.files.reduce((n, f) => n + readFileSync(f).length, 0);
}

// Best of several rounds, each at least 0.5 s of work.
function time(fn) {
  fn();
  let best = Infinity;
  for (let round = 0; round < 5; round++) {
    let runs = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    do {
      fn();
      runs++;
      elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    } while (elapsed < 0.5);
    best = Math.min(best, elapsed / runs);
  }
  return best;
}

const oxc = peer('oxc-parser');
const swc = peer('@swc/core');
const esbuild = peer('esbuild');
const acorn = peer('acorn');
const peers = [
  ['oxc-parser', oxc && ((input, text, file) => oxc.parseSync(file, text))],
  ['@swc/core', swc && ((input, text) =>
    swc.parseSync(text, { syntax: input.ts ? 'typescript' : 'ecmascript', comments: true }))],
  ['esbuild (transform)', esbuild && ((input, text) =>
    esbuild.transformSync(text, { loader: input.ts ? 'ts' : 'js' }))],
  ['acorn', acorn && ((input, text) => {
    if (input.ts) return null;
    return acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'script' });
  })],
];

const binary = process.argv[2] || process.env.VARLO_BENCH_JS_PARSE ||
  join(root, 'build', 'bench', 'bench', 'bench_js_parse');
let varlo = {};
if (existsSync(binary)) {
  const out = execFileSync(binary, ['--benchmark_format=json', '--benchmark_min_time=0.5'],
                           { encoding: 'utf8', maxBuffer: 1 << 26 });
  for (const b of JSON.parse(out).benchmarks) varlo[b.name] = b.bytes_per_second / 1e6;
} else {
  console.log(`bench_js_parse not found at ${binary}: varlo figures missing`);
}

const mb = (x) => (x === undefined ? '-' : x.toFixed(1));
for (const input of inputs) {
  const mine = varlo[input.bench.replace('$', '')];
  console.log(`\n${input.name}: ${(input.bytes / 1e6).toFixed(2)} MB in ${input.files.length} file(s)`);
  console.log(`  varlo                 ${mb(mine)} MB/s`);
  for (const [name, fn] of peers) {
    if (!fn) {
      console.log(`  ${name.padEnd(21)} not installed`);
      continue;
    }
    if (input.ts && name === 'acorn') continue;
    let ok = true;
    const seconds = time(() => {
      input.texts.forEach((t, i) => {
        try {
          fn(input, t, input.files[i]);
        } catch {
          ok = false;
        }
      });
    });
    const rate = input.bytes / seconds / 1e6;
    const ratio = mine === undefined ? '' : `  varlo/peer ${(mine / rate).toFixed(2)}`;
    console.log(`  ${name.padEnd(21)} ${mb(rate)} MB/s${ratio}${ok ? '' : '  (some files rejected)'}`);
  }
}
