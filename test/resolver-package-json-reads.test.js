'use strict';
// On the operating system's file system a package.json is opened at once, without a kind
// question first, and a missing one is taken from the failed open. Answers and invalidation
// lists must be those of a resolver that asks the kind first (an "fs" over the same disk), and
// strace must show no stat of a package.json that was opened.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { Resolver } = require('..');
const { diskFs } = require('./fixtures/resolver/disk-fs.js');

// The upward package.json search passes a missing package.json, a directory named package.json,
// a dangling link and a link to a file; one package.json does not parse.
function makeTree() {
  const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-pjson-')));
  const write = (rel, text) => {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), text);
  };
  write('package.json', '{"name": "app", "type": "module", "sideEffects": ["*.css"]}');
  write('src/a/b/c/index.js', '');
  write('src/a/b/c/style.css', '');
  fs.mkdirSync(path.join(root, 'src/a/package.json'));
  fs.symlinkSync('nowhere', path.join(root, 'src/a/b/package.json'));
  write('lib/package.json', '{"sideEffects": false}');
  write('lib/deep/x.js', '');
  fs.symlinkSync(path.join(root, 'lib/package.json'), path.join(root, 'lib/deep/package.json'));
  write('broken/package.json', '{');
  write('broken/y.js', '');
  write('node_modules/dep/package.json', '{"main": "main.js"}');
  write('node_modules/dep/main.js', '');
  return root;
}

const REQUESTS = [
  ['./index.js', 'src/a/b/c/main.js'],
  ['./style.css', 'src/a/b/c/main.js'],
  ['../../../../lib/deep/x.js', 'src/a/b/c/main.js'],
  ['./y.js', 'broken/z.js'],
  ['dep', 'src/a/b/c/main.js'],
  ['./missing.js', 'src/a/b/c/main.js'],
];

function answers(root, options) {
  const out = [];
  for (const mode of [1, 2]) {
    const r = new Resolver(root, { mode, packageExports: true, ...options });
    for (const [filename, parent] of REQUESTS) {
      const res = r.resolve({ filename, specifierType: 'commonjs', parent: path.join(root, parent) });
      res.invalidateOnFileChange.sort();
      res.invalidateOnFileCreate = res.invalidateOnFileCreate.map((e) => JSON.stringify(e)).sort();
      out.push(res);
    }
  }
  return out;
}

test('answers and invalidation lists equal those of a resolver that asks the kind first', () => {
  const root = makeTree();
  try {
    const native = answers(root, {});
    assert.deepStrictEqual(native, answers(root, { fs: diskFs() }));
    // The tree does what it is meant to: the search passes the odd entries.
    assert.strictEqual(native[1].sideEffects, true);
    assert.strictEqual(native[2].sideEffects, false);
    assert.strictEqual(native[3].error.type, 'JsonError');
    assert.strictEqual(native[6 + 0].moduleType, 2);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

const hasStrace = spawnSync('strace', ['-V']).status === 0;

test('no package.json that is opened is asked about with a stat first', { skip: !hasStrace && 'strace is not installed' }, () => {
  const root = makeTree();
  const trace = path.join(root, 'trace.txt');
  try {
    const script = `
      const { Resolver } = require(${JSON.stringify(path.join(__dirname, '..'))});
      const requests = ${JSON.stringify(REQUESTS)};
      for (const mode of [1, 2]) {
        const r = new Resolver(${JSON.stringify(root)}, { mode, packageExports: true });
        for (const [filename, parent] of requests) {
          r.resolve({ filename, specifierType: 'commonjs', parent: require('path').join(${JSON.stringify(root)}, parent) });
        }
      }`;
    const run = spawnSync('strace', ['-f', '-qq', '-e', 'trace=stat,lstat,newfstatat,statx,openat', '-o', trace, process.execPath, '-e', script], {
      encoding: 'utf8',
    });
    assert.strictEqual(run.status, 0, run.stderr);
    const stated = new Set();
    const opened = new Set();
    for (const line of fs.readFileSync(trace, 'utf8').split('\n')) {
      const m = /(\w+)\((?:AT_FDCWD, )?"([^"]*package\.json)"[^)]*\)\s*=\s*(-?\d+)/.exec(line);
      if (!m || !m[2].startsWith(root)) continue;
      if (m[1] === 'openat') {
        if (Number(m[3]) >= 0) opened.add(m[2]);
      } else {
        stated.add(m[2]);
      }
    }
    assert.ok(opened.has(path.join(root, 'package.json')), [...opened].join('\n'));
    assert.ok(opened.has(path.join(root, 'node_modules/dep/package.json')));
    // The kind is asked only where the read gave no clear answer: the directory named
    // package.json (it opens, and is then found not to be a file), and the file that was read
    // but does not parse.
    const unclear = [path.join(root, 'broken/package.json'), path.join(root, 'src/a/package.json')];
    for (const p of opened) assert.ok(unclear.includes(p) || !stated.has(p), `${p} was opened and asked about`);
    assert.deepStrictEqual([...stated].sort(), unclear.sort());
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});
