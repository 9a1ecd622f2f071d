'use strict';
// index.js loads the prebuilt add-on for the platform first, then the local build, and says
// what it tried when neither loads.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { bindingCandidates, loadBinding } = require('../lib/load-binding.js');

test('the prebuilt add-on for this platform comes first, then build/release', () => {
  const root = path.join(__dirname, '..');
  assert.deepStrictEqual(bindingCandidates(), [
    path.join(root, 'prebuilds', `${process.platform}-${process.arch}`, 'varlo.node'),
    path.join(root, 'build', 'release', 'varlo.node'),
  ]);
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
