'use strict';
// The plug-ins' record of what each transformed file's macros produced and depend on.
const test = require('node:test');
const assert = require('node:assert');

const {
  MacroOutputs,
  createMatches,
  cssId,
  assetId,
  parseVirtualId,
  virtualImports,
  resolveVirtual,
  assetModuleCode,
} = require('../lib/plugins/macro-outputs.js');

function report({ css = '', assets = [], fileChange = [], fileCreate = [] } = {}) {
  return { css, assets, invalidations: { fileChange, fileCreate, env: [], startup: false, build: false } };
}

test('creation conditions match the files whose creation meets them', () => {
  const cases = [
    [{ filePath: '/p/a.json' }, '/p/a.json', true],
    [{ filePath: '/p/a.json' }, '/p/b.json', false],
    [{ fileName: 'package.json', aboveFilePath: '/p/src/x.js' }, '/p/src/package.json', true],
    [{ fileName: 'package.json', aboveFilePath: '/p/src/x.js' }, '/p/package.json', true],
    [{ fileName: 'package.json', aboveFilePath: '/p/src/x.js' }, '/package.json', true],
    [{ fileName: 'package.json', aboveFilePath: '/p/src' }, '/p/src/package.json', true],
    [{ fileName: 'package.json', aboveFilePath: '/p/src/x.js' }, '/p/src/deeper/package.json', false],
    [{ fileName: 'package.json', aboveFilePath: '/p/src/x.js' }, '/p/sr/package.json', false],
    [{ fileName: 'package.json', aboveFilePath: '/p/src/x.js' }, '/p/src/my-package.json', false],
    [{ fileName: 'node_modules/lib', aboveFilePath: '/p/src/x.js' }, '/p/node_modules/lib', true],
    [{ glob: '/p/pages/**/*.md' }, '/p/pages/a.md', true],
    [{ glob: '/p/pages/**/*.md' }, '/p/pages/x/y/a.md', true],
    [{ glob: '/p/pages/**/*.md' }, '/p/pages/a.mdx', false],
    [{ glob: '/p/pages/*.md' }, '/p/pages/x/a.md', false],
    [{ glob: '/p/locale/**' }, '/p/locale/de/x.js', true],
    [{ glob: '/p/locale/**' }, '/p/locales/x.js', false],
    [{ glob: '/p/{a,b}/?.js' }, '/p/b/x.js', true],
    [{ glob: '/p/{a,b}/?.js' }, '/p/c/x.js', false],
    [{ glob: '/p/{a,b}/?.js' }, '/p/a/xy.js', false],
    [{ glob: '/p/[a-c].js' }, '/p/b.js', true],
    [{ glob: '/p/[!a-c].js' }, '/p/b.js', false],
    [{ glob: '/p/a+b(1).js' }, '/p/a+b(1).js', true],
    [{ glob: '/p/\\*.js' }, '/p/*.js', true],
    [{ glob: '/p/\\*.js' }, '/p/x.js', false],
  ];
  for (const [condition, file, expected] of cases) {
    assert.strictEqual(createMatches(condition, file), expected, `${JSON.stringify(condition)} ${file}`);
  }
});

test('a changed dependency names every file whose macros depend on it, and only while they do', () => {
  const outputs = new MacroOutputs();
  outputs.set('/p/a.js', report({ fileChange: ['/p/m.mjs', '/p/data.json'] }));
  outputs.set('/p/b.js', report({ fileChange: ['/p/m.mjs'], fileCreate: [{ glob: '/p/pages/*.md' }] }));
  assert.deepStrictEqual(outputs.affectedBy('/p/m.mjs').sort(), ['/p/a.js', '/p/b.js']);
  assert.deepStrictEqual(outputs.affectedBy('/p/data.json'), ['/p/a.js']);
  assert.deepStrictEqual(outputs.affectedBy('/p/pages/new.md'), ['/p/b.js']);
  assert.deepStrictEqual(outputs.affectedBy('/p/other.json'), []);
  // The next transform of a.js no longer reads data.json; b.js lost its macros.
  outputs.set('/p/a.js', report({ fileChange: ['/p/m.mjs'] }));
  outputs.set('/p/b.js', undefined);
  assert.deepStrictEqual(outputs.affectedBy('/p/data.json'), []);
  assert.deepStrictEqual(outputs.affectedBy('/p/m.mjs'), ['/p/a.js']);
  assert.deepStrictEqual(outputs.affectedBy('/p/pages/new.md'), []);
  assert.strictEqual(outputs.get('/p/b.js'), undefined);
});

test('virtual ids name their file and asset, and the imports and modules are real JavaScript', async () => {
  const file = '/p/src/we?ird&name.js';
  assert.deepStrictEqual(parseVirtualId(cssId(file)), { kind: 'css', file });
  assert.deepStrictEqual(parseVirtualId(assetId(file, 2, 'a&b')), { kind: 'asset', file, index: 2 });
  for (const id of ['/p/src/a.js', 'a.css', '\0varlo-macro-css:/p/a.js', '\0varlo-macro-asset:/p/a.js?index=x']) {
    assert.strictEqual(parseVirtualId(id), undefined, id);
  }
  const r = report({ css: '.a{}', assets: [{ type: 'svg', content: '<svg/>' }] });
  const specifiers = (code) => [...code.matchAll(/^import ("[^"]*");$/gm)].map((m) => JSON.parse(m[1]));
  const both = specifiers(virtualImports(file, r, { css: true }));
  assert.deepStrictEqual(both.map(resolveVirtual), [cssId(file), assetId(file, 0, 'svg')]);
  assert.ok(both.every((s) => !s.includes('\0')), 'specifiers a browser URL can carry');
  assert.deepStrictEqual(specifiers(virtualImports(file, r, { css: false })).map(resolveVirtual), [assetId(file, 0, 'svg')]);
  assert.strictEqual(virtualImports(file, report(), { css: true }), '');
  for (const source of ['./a.css', 'varlo-macro-css:/p/a.js', '\0varlo-macro-css:/p/a.js.css']) {
    assert.strictEqual(resolveVirtual(source), undefined, source);
  }
  const code = assetModuleCode({ type: 'svg', content: '<svg>\u2028"</svg>' });
  const module = await import(`data:text/javascript,${encodeURIComponent(code)}`);
  assert.deepStrictEqual({ ...module }, { default: '<svg>\u2028"</svg>', type: 'svg' });
});

test('a kept transform is stale once a condition it reported is met', () => {
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const { reportOf, isStale } = require('../lib/plugins/macro-outputs.js');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-stale-'));
  const data = path.join(dir, 'data.json');
  const later = path.join(dir, 'later.json');
  try {
    fs.writeFileSync(data, '{}');
    const runnerWith = (changes) => ({
      assets: [],
      invalidations: { fileChange: [], fileCreate: [], env: [], startup: false, build: false, ...changes },
    });
    process.env.VARLO_STALE_TEST = 'a';
    const cases = [
      ['nothing reported', {}, () => {}, false],
      ['a read file is touched', { fileChange: [data] }, () => fs.utimesSync(data, new Date(), new Date(Date.now() + 5000)), true],
      ['a read file is deleted', { fileChange: [data] }, () => fs.rmSync(data), true],
      ['an awaited file appears', { fileCreate: [{ filePath: later }] }, () => fs.writeFileSync(later, ''), true],
      ['an env variable changes', { env: ['VARLO_STALE_TEST'] }, () => (process.env.VARLO_STALE_TEST = 'b'), true],
      ['an env variable is removed', { env: ['VARLO_STALE_TEST'] }, () => delete process.env.VARLO_STALE_TEST, true],
      ['an unset env variable stays unset', { env: ['VARLO_STALE_UNSET'] }, () => {}, false],
      ['every start, same process', { startup: true }, () => {}, false],
    ];
    for (const [label, reported, act, expected] of cases) {
      fs.writeFileSync(data, '{}');
      fs.rmSync(later, { force: true });
      process.env.VARLO_STALE_TEST = 'a';
      const report = JSON.parse(JSON.stringify(reportOf(runnerWith(reported))));
      assert.strictEqual(isStale(report), false, `${label}: fresh at first`);
      act();
      assert.strictEqual(isStale(report), expected, label);
    }
    assert.strictEqual(isStale(reportOf(runnerWith({ build: true }))), true, 'every build');
    const previousProcess = reportOf(runnerWith({ startup: true }));
    previousProcess.seen.startup = 'another process';
    assert.strictEqual(isStale(previousProcess), true, 'every start, next process');
  } finally {
    delete process.env.VARLO_STALE_TEST;
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
