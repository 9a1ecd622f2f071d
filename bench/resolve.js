#!/usr/bin/env node
'use strict';
// Resolution benchmark on real packages: every import and require specifier found in the files
// of an installed dependency tree is resolved from its importer, by varlo, oxc-resolver and
// enhanced-resolve in the same process, cold (a new resolver) and warm (the same one again).
//
// Set-up (not committed): npm install --prefix bench && npm install --prefix bench/data --ignore-scripts
// Run: node bench/resolve.js [--rounds N] [--json]
// VARLO_BENCH_PEERS and VARLO_BENCH_DATA override the two folders.

const fs = require('fs');
const { isBuiltin } = require('module');
const path = require('path');

const benchDir = __dirname;
const peersDir = process.env.VARLO_BENCH_PEERS || path.join(benchDir, 'node_modules');
const dataDir = fs.realpathSync(process.env.VARLO_BENCH_DATA || path.join(benchDir, 'data'));
const peer = (name) => require(require.resolve(name, { paths: [peersDir] }));

const args = process.argv.slice(2);
const rounds = Number(args.includes('--rounds') ? args[args.indexOf('--rounds') + 1] : 5);
const asJson = args.includes('--json');

// ---------------------------------------------------------------------------------------------
// Workload: every (specifier, importer) pair of the installed tree.

function* sourceFiles(dir, seen = new Set()) {
  let real;
  try {
    real = fs.realpathSync(dir);
  } catch {
    return;
  }
  if (seen.has(real)) return;
  seen.add(real);
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      yield* sourceFiles(full, seen);
    } else if (entry.isFile() && /\.(c|m)?js$/.test(entry.name)) {
      yield full;
    }
  }
}

const REQUIRE_RE = /(?<![\w$.])require\s*\(\s*(['"])([^'"\n\\]+)\1\s*\)/g;

function collectWorkload() {
  const { init, parse } = peer('es-module-lexer');
  return init.then(() => {
    const work = [];
    for (const file of sourceFiles(path.join(dataDir, 'node_modules'))) {
      const code = fs.readFileSync(file, 'utf8');
      if (code.length > 2_000_000) continue;
      let esm = [];
      try {
        [esm] = parse(code, file);
      } catch {
        esm = [];
      }
      for (const imp of esm) {
        // Static imports and re-exports (t 1), and dynamic imports of a string literal (t 2).
        if (typeof imp.n === 'string' && imp.n !== '' && (imp.t === 1 || imp.t === 2)) {
          work.push({ specifier: imp.n, parent: file, kind: 'esm' });
        }
      }
      for (const m of code.matchAll(REQUIRE_RE)) {
        work.push({ specifier: m[2], parent: file, kind: 'commonjs' });
      }
    }
    return work;
  });
}

// ---------------------------------------------------------------------------------------------
// The three resolvers, configured alike: Node.js rules, conditions node + import/require,
// extensions js, json, node, entry field main.

const EXTENSIONS = ['.js', '.json', '.node'];

// varlo replays the answer of a call it has already made; `replay: false` passes an empty
// packageConditions list, which changes no answer but makes every call resolve again through
// the warm path cache, so the cache's own speed shows too.
function varloRunner({ replay = true } = {}) {
  const { Resolver } = require(path.join(benchDir, '..', 'index.js'));
  const conditions = replay ? undefined : [];
  return {
    name: replay ? 'varlo' : 'varlo (no replay)',
    create: () => new Resolver(dataDir, { mode: 2, packageExports: true }),
    resolve: (r, w) => {
      const res = r.resolve({
        filename: w.specifier,
        specifierType: w.kind,
        parent: w.parent,
        packageConditions: conditions,
      });
      if (res.error !== undefined) return null;
      return res.resolution.type === 'Path' ? res.resolution.value : `builtin:${res.resolution.value?.module ?? res.resolution.type}`;
    },
  };
}

function oxcRunner() {
  const { ResolverFactory } = peer('oxc-resolver');
  const options = (conditions) => ({
    conditionNames: conditions,
    extensions: EXTENSIONS,
    mainFields: ['main'],
    builtinModules: true,
  });
  return {
    name: 'oxc-resolver',
    create: () => ({
      esm: new ResolverFactory(options(['node', 'import'])),
      commonjs: new ResolverFactory(options(['node', 'require'])),
    }),
    resolve: (r, w) => {
      const res = r[w.kind].sync(path.dirname(w.parent), w.specifier);
      if (res.error) return res.error.includes('Builtin') ? 'builtin' : null;
      return res.path;
    },
  };
}

function enhancedRunner() {
  const { ResolverFactory, CachedInputFileSystem } = peer('enhanced-resolve');
  const make = (conditions) =>
    ResolverFactory.createResolver({
      fileSystem: new CachedInputFileSystem(fs, 60_000),
      useSyncFileSystemCalls: true,
      conditionNames: conditions,
      extensions: EXTENSIONS,
      mainFields: ['main'],
    });
  return {
    name: 'enhanced-resolve',
    create: () => ({ esm: make(['node', 'import']), commonjs: make(['node', 'require']) }),
    resolve: (r, w) => {
      // enhanced-resolve knows no built-in modules; bundlers test for them first.
      if (isBuiltin(w.specifier)) return 'builtin';
      try {
        return r[w.kind].resolveSync({}, path.dirname(w.parent), w.specifier) || null;
      } catch {
        return null;
      }
    },
  };
}

// ---------------------------------------------------------------------------------------------

function timePass(runner, resolver, work) {
  const start = process.hrtime.bigint();
  let found = 0;
  for (const w of work) if (runner.resolve(resolver, w) !== null) found++;
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return { seconds, found };
}

// Rounds go round-robin over the resolvers, so that a change in the machine's load during the
// run falls on all of them alike; each figure is the best of its rounds.
function measure(runners, work) {
  const best = runners.map((r) => ({ name: r.name, cold: Infinity, warm: Infinity, again: Infinity, found: 0 }));
  for (let i = 0; i < rounds; i++) {
    runners.forEach((runner, k) => {
      const resolver = runner.create();
      const c = timePass(runner, resolver, work);
      const w = timePass(runner, resolver, work);
      // varlo keeps a call's answer for replay when the call comes a second time, so the third
      // pass is the one answered from stored answers.
      const a = timePass(runner, resolver, work);
      best[k].cold = Math.min(best[k].cold, c.seconds);
      best[k].warm = Math.min(best[k].warm, w.seconds);
      best[k].again = Math.min(best[k].again, a.seconds);
      best[k].found = a.found;
    });
  }
  return best.map((b) => ({
    ...b,
    cold: work.length / b.cold,
    warm: work.length / b.warm,
    again: work.length / b.again,
  }));
}

// Native memory held by one varlo Resolver after a cold pass, per distinct resolved path. A first
// resolver runs the workload beforehand so that the JavaScript heap and the engine's code are
// at their steady size; the growth of the resident set across the second resolver's pass is
// then its cache.
function varloMemory(runner, work) {
  const gc = global.gc || (() => {});
  const pass = () => {
    const resolver = runner.create();
    const paths = new Set();
    for (const w of work) {
      const p = runner.resolve(resolver, w);
      if (p !== null) paths.add(p);
    }
    return { resolver, paths };
  };
  const first = pass();
  gc();
  gc();
  const before = process.memoryUsage().rss;
  const second = pass();
  gc();
  gc();
  const after = process.memoryUsage().rss;
  return { bytes: after - before, paths: second.paths.size, keep: [first.resolver, second.resolver] };
}

// The memory one cold pass leaves held, measured alike for each contender in a fresh process of
// its own (resolvers in one process would share the engine's and the allocator's growth): the
// growth of the resident set from before the resolver is made to after its cold pass, each
// after a forced GC, with the workload already loaded. Returns bytes per contender name.
function freshProcessMemory(names) {
  const { spawnSync } = require('child_process');
  const out = {};
  for (const name of names) {
    const child = spawnSync(process.execPath, ['--expose-gc', __filename, '--memory-child', name], {
      encoding: 'utf8',
      maxBuffer: 1 << 20,
    });
    if (child.status !== 0) throw new Error(`memory child ${name} failed: ${child.stderr}`);
    out[name] = JSON.parse(child.stdout);
  }
  return out;
}

async function memoryChild(name) {
  const work = await collectWorkload();
  const runner = { varlo: varloRunner(), 'varlo-noreplay': varloRunner({ replay: false }), 'oxc-resolver': oxcRunner(), 'enhanced-resolve': enhancedRunner() }[name];
  const gc = global.gc || (() => {});
  const v8 = require('v8');
  // What the engine's heap holds (live objects) and the young generation's resident pages,
  // which the engine keeps at the size a burst of short-lived objects grew them to.
  const engine = () => ({
    used: process.memoryUsage().heapUsed,
    young: v8.getHeapSpaceStatistics().find((s) => s.space_name === 'new_space').physical_space_size,
  });
  gc();
  gc();
  const before = process.memoryUsage().rss;
  const engineBefore = engine();
  const resolver = runner.create();
  for (const w of work) runner.resolve(resolver, w);
  gc();
  gc();
  const bytes = process.memoryUsage().rss - before;
  const engineAfter = engine();
  const heap = engineAfter.used - engineBefore.used;
  const young = engineAfter.young - engineBefore.young;
  // `resolver` is used after the reading, so it is still alive when the reading is taken.
  process.stdout.write(JSON.stringify({ bytes, heap, young, alive: resolver !== null }) + '\n');
}

// The file-system questions of one cold varlo pass, through an "fs" adapter over the real disk
// that counts its calls: a figure that does not depend on the machine's load. Each fact is asked
// once per path for the life of a Resolver.
function varloQuestions(work) {
  const { Resolver } = require(path.join(benchDir, '..', 'index.js'));
  const counts = { kind: 0, read: 0, readLink: 0 };
  const { diskFs } = require(path.join(benchDir, '..', 'test', 'fixtures', 'resolver', 'disk-fs.js'));
  const adapter = diskFs(counts);
  const resolver = new Resolver(dataDir, { mode: 2, packageExports: true, fs: adapter });
  for (const w of work) resolver.resolve({ filename: w.specifier, specifierType: w.kind, parent: w.parent });
  return { ...counts, total: counts.kind + counts.read + counts.readLink };
}

function agreement(runners, work) {
  const instances = runners.map((r) => r.create());
  let same = 0;
  const sample = [];
  for (const w of work) {
    const answers = runners.map((r, i) => {
      const a = r.resolve(instances[i], w);
      return a && a.startsWith('builtin') ? 'builtin' : a;
    });
    if (answers.every((a) => a === answers[0])) same++;
    else if (sample.length < 5) sample.push({ ...w, answers });
  }
  return { same, sample };
}

async function main() {
  const work = await collectWorkload();
  const runners = [varloRunner(), oxcRunner(), enhancedRunner()];
  const memory = varloMemory(runners[0], work);
  const results = measure([...runners, varloRunner({ replay: false })], work);
  const agree = agreement(runners, work);
  const questions = varloQuestions(work);
  const fresh = freshProcessMemory(['varlo', 'oxc-resolver']);
  const [v, oxc, enh, noReplay] = results;
  const report = {
    specifiers: work.length,
    importers: new Set(work.map((w) => w.parent)).size,
    rounds,
    results,
    ratios: {
      coldVsOxc: v.cold / oxc.cold,
      warmVsOxc: v.warm / oxc.warm,
      coldVsEnhanced: v.cold / enh.cold,
      warmVsEnhanced: v.warm / enh.warm,
      noReplayWarmVsOxc: noReplay.warm / oxc.warm,
      againVsOxc: v.again / oxc.again,
    },
    memory: { rssBytes: memory.bytes, resolvedPaths: memory.paths, bytesPerPath: memory.bytes / memory.paths },
    freshProcessMemory: fresh,
    agreement: { same: agree.same, of: work.length, sample: agree.sample },
    questions,
  };
  if (asJson) {
    process.stdout.write(JSON.stringify(report, null, 2) + '\n');
    return;
  }
  const fmt = (n) => Math.round(n).toLocaleString('en-US').padStart(12);
  console.log(`workload: ${report.specifiers} specifiers from ${report.importers} files in ${dataDir}`);
  console.log(`best of ${rounds} rounds, resolutions per second:`);
  console.log(`${'resolver'.padEnd(20)}${'cold'.padStart(12)}${'warm'.padStart(12)}${'third'.padStart(12)}   found`);
  for (const r of results) console.log(`${r.name.padEnd(20)}${fmt(r.cold)}${fmt(r.warm)}${fmt(r.again)}   ${r.found}`);
  const x = (n) => `${n.toFixed(2)}x`;
  console.log(`varlo vs oxc-resolver:     cold ${x(report.ratios.coldVsOxc)}, warm ${x(report.ratios.warmVsOxc)}`);
  console.log(`varlo vs enhanced-resolve: cold ${x(report.ratios.coldVsEnhanced)}, warm ${x(report.ratios.warmVsEnhanced)}`);
  console.log(`varlo without answer replay vs oxc-resolver: warm ${x(report.ratios.noReplayWarmVsOxc)}`);
  console.log(`varlo replaying stored answers (third pass) vs oxc-resolver: ${x(report.ratios.againVsOxc)}`);
  console.log(
    `varlo cache memory: ${(memory.bytes / 1024 / 1024).toFixed(1)} MiB RSS for ${memory.paths} resolved paths ` +
      `(${Math.round(report.memory.bytesPerPath)} bytes per path)`,
  );
  const mib = (n) => `${(n / 1024 / 1024).toFixed(1)} MiB`;
  console.log(
    `held after one cold pass, a fresh process each, after GC: varlo ${mib(fresh.varlo.bytes)}, ` +
      `oxc-resolver ${mib(fresh['oxc-resolver'].bytes)}`,
  );
  const part = (f) => `JS heap ${mib(f.heap)}, young generation ${mib(f.young)}`;
  console.log(`  of which: varlo ${part(fresh.varlo)}; oxc-resolver ${part(fresh['oxc-resolver'])}`);
  console.log(
    `varlo file-system questions, one cold pass: ${questions.total} ` +
      `(${questions.kind} kind, ${questions.read} read, ${questions.readLink} readLink)`,
  );
  console.log(`all three agree on ${agree.same} of ${work.length} specifiers`);
}

(args.includes('--memory-child') ? memoryChild(args[args.indexOf('--memory-child') + 1]) : main()).catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
