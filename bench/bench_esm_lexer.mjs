// Import-lexer throughput: es-module-lexer (npm) against varlo's lexer on the same corpus files
// (every .js/.mjs file of test/corpus/node_modules that es-module-lexer accepts). Prints MB/s
// for both and the ratio. The varlo figure comes from the Google Benchmark program
// bench_esm_lexer (build with -DVARLO_BUILD_BENCH=ON); pass its path as the first argument or
// set VARLO_BENCH_ESM_LEXER.
//   node bench/bench_esm_lexer.mjs [path/to/bench_esm_lexer]
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..');
const corpus = join(root, 'test', 'corpus', 'node_modules');

// es-module-lexer from bench/node_modules (npm install --prefix bench), else from the corpus.
function loadPeer() {
  for (const base of [join(here, 'package.json'), join(corpus, 'noop.js')]) {
    try {
      return createRequire(base)('es-module-lexer');
    } catch {}
  }
  throw new Error('es-module-lexer not found: run npm install --prefix bench');
}

function collect(dir, out) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, e.name);
    if (e.isDirectory()) collect(path, out);
    else if (e.isFile() && (e.name.endsWith('.js') || e.name.endsWith('.mjs'))) out.push(path);
  }
  return out;
}

const { init, parse } = loadPeer();
await init;
if (!existsSync(corpus)) throw new Error(`no corpus at ${corpus}: run scripts/setup.sh`);
const texts = [];
let bytes = 0;
for (const file of collect(corpus, []).sort()) {
  const buffer = readFileSync(file);
  const text = buffer.toString('utf8');
  try {
    parse(text);
  } catch {
    continue;
  }
  texts.push(text);
  bytes += buffer.length;
}

// Warm up, then time whole passes for at least two seconds.
for (let i = 0; i < 3; ++i) for (const t of texts) parse(t);
let passes = 0;
const start = process.hrtime.bigint();
let elapsed = 0;
while (elapsed < 2e9) {
  for (const t of texts) parse(t);
  ++passes;
  elapsed = Number(process.hrtime.bigint() - start);
}
const peerMBs = (bytes * passes) / (elapsed / 1e9) / 1e6;
console.log(`corpus: ${texts.length} files, ${(bytes / 1e6).toFixed(1)} MB`);
console.log(`es-module-lexer: ${peerMBs.toFixed(1)} MB/s`);

const candidates = [
  process.argv[2],
  process.env.VARLO_BENCH_ESM_LEXER,
  join(root, 'build', 'bench', 'bench', 'bench_esm_lexer'),
  join(root, 'build-bench', 'bench', 'bench_esm_lexer'),
].filter(Boolean);
const binary = candidates.find((p) => existsSync(p));
if (!binary) {
  console.log('varlo: bench_esm_lexer not built (configure with -DVARLO_BUILD_BENCH=ON)');
  process.exit(0);
}
const report = JSON.parse(
  execFileSync(binary, ['--benchmark_filter=BM_LexCorpus$', '--benchmark_format=json'], {
    encoding: 'utf8',
    maxBuffer: 1 << 24,
  }),
);
const ours = report.benchmarks.find((b) => b.name === 'BM_LexCorpus');
const oursMBs = ours.bytes_per_second / 1e6;
console.log(`varlo: ${oursMBs.toFixed(1)} MB/s`);
console.log(`ratio: ${(oursMBs / peerMBs).toFixed(2)}x es-module-lexer`);
