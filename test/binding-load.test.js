'use strict';
// index.js loads the prebuilt add-on for the platform first, then the local build (a local build
// newer than the prebuilt first), and says what it tried when neither loads.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { bindingCandidates, loadBinding } = require('../lib/load-binding.js');

test('the prebuilt add-on for this platform comes first, unless a later local build exists', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-order-'));
  const prebuilt = path.join(dir, 'prebuilds', `${process.platform}-${process.arch}`, 'varlo.node');
  const local = path.join(dir, 'build', 'release', 'varlo.node');
  try {
    // An installed package: only the prebuilt.
    assert.deepStrictEqual(bindingCandidates(dir), [prebuilt, local]);
    for (const file of [prebuilt, local]) {
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, '');
    }
    const earlier = new Date(Date.now() - 60_000);
    // Prebuilt made after the local build (what `npm pack` ships): the prebuilt.
    fs.utimesSync(local, earlier, earlier);
    assert.deepStrictEqual(bindingCandidates(dir), [prebuilt, local]);
    // A checkout rebuilt since its prebuild, or an install that had to compile: the local build.
    fs.utimesSync(prebuilt, new Date(0), new Date(0));
    assert.deepStrictEqual(bindingCandidates(dir), [local, prebuilt]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the first candidate that loads is used', () => {
  const existing = bindingCandidates().filter((f) => fs.existsSync(f));
  const binding = loadBinding(['/nonexistent/varlo.node', ...existing]);
  assert.strictEqual(typeof binding.Resolver, 'function');
});

test('when nothing loads, the Error names every path tried, why, and what to do', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-load-'));
  const broken = path.join(dir, 'varlo.node');
  fs.writeFileSync(broken, 'not an ELF file');
  const missing = path.join(dir, 'missing', 'varlo.node');
  try {
    assert.throws(
      () => loadBinding([broken, missing]),
      (error) => {
        assert.strictEqual(error.code, 'VARLO_BINDING_NOT_FOUND');
        assert.ok(error.message.includes(`${broken}: `), error.message);
        assert.ok(error.message.includes(`${missing}: not found`), error.message);
        assert.match(error.message, /npm rebuild varlo/);
        assert.match(error.message, /CMake/);
        return true;
      },
    );
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
