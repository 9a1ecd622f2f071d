'use strict';
// getInvalidations against the files Node.js really loads. Real configurations of real build
// tools (test/node-loads, installed by scripts/setup.sh) are imported in a child Node.js: the
// module hooks and require.cache name every module it loaded, and strace every file it opened.
// Each of them must be listed by the walk, apart from the files named below with the reason.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');
const { spawnSync } = require('node:child_process');

const { Resolver } = require('..');

const root = path.join(__dirname, 'node-loads');
const recorder = path.join(root, 'record-loads.mjs');
const hooks = path.join(root, 'load-hooks.mjs');
const modules = path.join(root, 'node_modules');
const recorderScope = path.join(root, 'package.json');

const CONFIGS = [
  'vite/vite.config.js',
  'rollup/rollup.config.mjs',
  'eslint/eslint.config.mjs',
  'babel/babel.config.cjs',
  'postcss/postcss.config.cjs',
];

// Files Node.js loads that no reading of import statements and require() calls can find, with
// the reason (paths below test/node-loads/node_modules). A configuration that loads one of them
// must come out with invalidateOnStartup set.
const UNSEEN = [
  {
    file: /^@rollup\/rollup-[^/]+\/(package\.json|rollup\.[^/]+\.node)$/,
    reason:
      'rollup/dist/native.js loads its binary with require(id), id computed from the platform ' +
      '(`@rollup/rollup-${packageBase}`): no pattern can be built, so the walk sets invalidateOnStartup',
  },
];

function unseenReason(file) {
  const rel = path.relative(modules, file);
  return UNSEEN.find((u) => u.file.test(rel))?.reason;
}

function record(config, { strace = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-loads-'));
  try {
    const out = path.join(dir, 'loads.txt');
    const trace = path.join(dir, 'trace.txt');
    const node = [process.execPath, recorder, config, out];
    const argv = strace
      ? ['strace', '-f', '-qq', '-e', 'trace=openat', '-e', 'status=successful', '-o', trace, ...node]
      : node;
    const r = spawnSync(argv[0], argv.slice(1), { cwd: path.dirname(config), encoding: 'utf8' });
    assert.strictEqual(r.status, 0, `${argv.join(' ')}\n${r.stderr}`);
    const loads = new Set(fs.readFileSync(out, 'utf8').split('\n').filter(Boolean));
    const opened = new Set();
    if (strace) {
      for (const line of fs.readFileSync(trace, 'utf8').split('\n')) {
        const m = /openat\([^,]+, "((?:[^"\\]|\\.)*)", ([A-Z_|]+)/.exec(line);
        if (!m || m[2].includes('O_DIRECTORY')) continue;
        const file = path.resolve(path.dirname(config), m[1]);
        if (fs.statSync(file, { throwIfNoEntry: false })?.isFile()) opened.add(fs.realpathSync(file));
      }
    }
    return { loads, opened };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const installed = fs.existsSync(modules);
const hasStrace = spawnSync('strace', ['-V']).status === 0;

function missingFrom(result, files, config) {
  const listed = new Set(result.invalidateOnFileChange);
  const missing = [];
  const unseen = [...files].filter((file) => !listed.has(file) && unseenReason(file) !== undefined);
  if (unseen.length > 0) assert.strictEqual(result.invalidateOnStartup, true, unseen.join('\n'));
  for (const file of files) {
    // The recorder, its hooks and the package scope Node.js reads for them are not the config's.
    if (file === config || file === recorder || file === hooks || file === recorderScope) continue;
    if (!file.startsWith(root + path.sep)) continue;  // Node.js itself, the recorder's output
    if (listed.has(file) || unseenReason(file) !== undefined) continue;
    missing.push(path.relative(root, file));
  }
  return missing.sort();
}

for (const rel of CONFIGS) {
  const config = path.join(root, 'configs', rel);

  test(`every module Node.js loads for ${rel} is listed`, { skip: !installed && 'run scripts/setup.sh' }, () => {
    const { loads } = record(config);
    assert.ok(loads.size > 3, `only ${loads.size} loads recorded`);
    const result = new Resolver(path.dirname(config), { mode: 1, packageExports: true }).getInvalidations(config);
    assert.deepStrictEqual(missingFrom(result, loads, config), []);
  });

  test(`every file Node.js opens for ${rel} is listed (strace)`, {
    skip: (!installed && 'run scripts/setup.sh') || (!hasStrace && 'strace is not installed'),
  }, () => {
    const { opened } = record(config, { strace: true });
    const result = new Resolver(path.dirname(config), { mode: 1, packageExports: true }).getInvalidations(config);
    assert.deepStrictEqual(missingFrom(result, opened, config), []);
  });
}
