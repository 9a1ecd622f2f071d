// getInvalidations cold and warm on a configuration file that imports a large tree.
// Cold: a new Resolver per call (empty caches; the operating system's page cache is warm).
// Warm: the same Resolver again, which only converts the merged result it kept.
// Baseline (when bench/node_modules is installed: npm install --prefix bench): the same walk in
// JavaScript with es-module-lexer and oxc-resolver, cold (new resolver, files read and lexed)
// and warm (the resolver's caches and each file's lexed specifiers kept; every specifier
// resolved again and the graph walked again). es-module-lexer does not see require() calls: the
// baseline finds them with a regular expression.
//   node bench/bench_dev_deps.mjs [files]     (default 5000 source files)
import { existsSync, mkdtempSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));
const { Resolver } = require(join(here, '..', 'index.js'));
const peers = join(here, 'node_modules');

const count = Number(process.argv[2] ?? 5000);
const root = realpathSync(mkdtempSync(join(tmpdir(), 'varlo-bench-devdeps-')));
const write = (rel, text) => {
  const file = join(root, rel);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, text);
};

// A tree of CommonJS modules, each requiring up to four later ones plus a package and a
// built-in; an ES-module corner; a package in node_modules; a locale folder behind a computed
// import.
const fanout = 4;
for (let i = 0; i < count; i++) {
  const deps = [];
  for (let k = 1; k <= fanout; k++) {
    const j = i * fanout + k;
    if (j < count) deps.push(`require('../d${Math.floor(j / 100)}/m${j}');`);
  }
  if (i % 50 === 0) deps.push("require('bench-pkg');", "require('path');");
  if (i % 500 === 0) deps.push("import('./esm-' + name + '.mjs');");
  write(`src/d${Math.floor(i / 100)}/m${i}.js`, `'use strict';\n${deps.join('\n')}\nmodule.exports = ${i};\n`);
}
for (let i = 0; i < 200; i++) {
  const next = i + 1 < 200 ? `require('./p${i + 1}.js');` : '';
  write(`node_modules/bench-pkg/lib/p${i}.js`, `${next}\nexports.v = ${i};\n`);
}
write('node_modules/bench-pkg/package.json', '{"name": "bench-pkg", "main": "lib/p0.js"}');
for (let i = 0; i < 100; i++) write(`locale/l${i}.js`, `module.exports = '${i}';\n`);
write('src/d0/esm-a.mjs', "import './esm-b.mjs';\nexport default 1;\n");
write('src/d0/esm-b.mjs', 'export default 2;\n');
write('package.json', '{"name": "bench-app"}');
write('varlo.config.js', "require('./src/d0/m0');\nmodule.exports = (l) => require(`./locale/${l}`);\n");
const config = join(root, 'varlo.config.js');

// The baseline walk: a new one per cold call; `warm` keeps one across calls.
async function makeBaseline() {
  if (!existsSync(join(peers, 'oxc-resolver')) || !existsSync(join(peers, 'es-module-lexer'))) return null;
  const { ResolverFactory } = require(join(peers, 'oxc-resolver'));
  const lexer = await import(join(peers, 'es-module-lexer', 'dist', 'lexer.js'));
  await lexer.init;
  const requireCall = /\brequire\s*\(\s*(['"])([^'"]+)\1\s*\)/g;
  return () => {
    const cjs = new ResolverFactory({ conditionNames: ['node', 'require'], extensions: ['.js', '.json', '.node'] });
    const esm = new ResolverFactory({ conditionNames: ['node', 'import'], extensions: [] });
    const lexed = new Map();  // file -> [[specifier, isImport], ...]
    return (start) => {
      const seen = new Set([start]);
      const stack = [start];
      const files = [];
      while (stack.length > 0) {
        const file = stack.pop();
        if (!/\.(c|m)?js$/.test(file)) continue;
        let specifiers = lexed.get(file);
        if (specifiers === undefined) {
          const text = readFileSync(file, 'utf8');
          specifiers = [];
          for (const m of text.matchAll(requireCall)) specifiers.push([m[2], false]);
          const [imports] = lexer.parse(text);
          for (const i of imports) if (i.n !== undefined) specifiers.push([i.n, true]);
          lexed.set(file, specifiers);
        }
        const dir = dirname(file);
        for (const [specifier, isImport] of specifiers) {
          const r = (isImport ? esm : cjs).sync(dir, specifier);
          if (r.path && !seen.has(r.path)) {
            seen.add(r.path);
            files.push(r.path);
            stack.push(r.path);
          }
        }
      }
      return { invalidateOnFileChange: files };
    };
  };
}

function time(label, runs, fn) {
  fn();  // once before measuring
  const start = process.hrtime.bigint();
  let last;
  for (let i = 0; i < runs; i++) last = fn();
  const ms = Number(process.hrtime.bigint() - start) / 1e6 / runs;
  return { label, ms, files: last.invalidateOnFileChange.length };
}

try {
  const options = { mode: 1, packageExports: true };
  const cold = time('cold (new Resolver)', 5, () => new Resolver(root, options).getInvalidations(config));
  const warmResolver = new Resolver(root, options);
  const warm = time('warm (same Resolver)', 50, () => warmResolver.getInvalidations(config));
  const rows = [cold, warm];
  const baseline = await makeBaseline();
  if (baseline) {
    rows.push(time('baseline cold', 5, () => baseline()(config)));
    const kept = baseline();
    rows.push(time('baseline warm', 20, () => kept(config)));
  } else {
    console.log('(baseline skipped: npm install --prefix bench)');
  }
  for (const r of rows) {
    console.log(
      `${r.label.padEnd(22)} ${r.ms.toFixed(2).padStart(9)} ms/call  ` +
        `${Math.round((r.files / r.ms) * 1000).toLocaleString('en-US').padStart(12)} files/s  (${r.files} change conditions)`,
    );
  }
  console.log(`warm is ${(cold.ms / warm.ms).toFixed(1)}x faster than cold`);
} finally {
  rmSync(root, { recursive: true, force: true });
}
