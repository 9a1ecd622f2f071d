'use strict';
// The macro context of the ready-made runner: assets and invalidations reported by macros, the
// macro modules' own dependencies, changed modules loaded afresh, and bad reports failing the macro.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const { transform, Type, Resolver, createMacroRunner } = require('..');
const { makeProject, writeFiles } = require('./fixtures/macro-library.js');

const project = makeProject('varlo-macro-context-', {
  // Reports whatever the call asks for, then answers with what `this` offers.
  'macros/report.mjs': `export function report(method, ...args) {
  this[method](...args);
  return method;
}
export function keys() {
  return Object.keys(this).sort();
}
export function tryCall(method, ...args) {
  try {
    this[method](...args);
    return 'accepted';
  } catch (e) {
    return e.constructor.name + ': ' + e.message;
  }
}
`,
});
test.after(() => fs.rmSync(project, { recursive: true, force: true }));
const appFile = path.join(project, 'src', 'app.js');

async function run(code, options) {
  const runner = createMacroRunner(appFile, options);
  try {
    const out = await transform(Type.JS, appFile, code, runner);
    return { code: out.code, runner };
  } catch (e) {
    return { error: e.message, runner };
  }
}

const STYLE_IMPORT = "import { style } from '../macros/style.mjs' with { type: 'macro' };\n";

test('the style macro gives class names and emits its rules as a CSS asset', async () => {
  const { code, runner, error } = await run(
    STYLE_IMPORT +
      "export const button = style({ color: '$brand', padding: 4, opacity: 0.5 });\n" +
      "export const link = style({ color: { default: '$ink', ':hover': 'red', '@media (min-width: 40em)': 'blue' } });\n",
  );
  assert.strictEqual(error, undefined);
  const classes = [...code.matchAll(/= "([^"]*)"/g)].map((m) => m[1].split(' '));
  assert.deepStrictEqual(classes.map((c) => c.length), [3, 3]);
  assert.deepStrictEqual(
    runner.assets.map((a) => a.type),
    ['css', 'css'],
  );
  const [first, second] = runner.assets.map((a) => a.content);
  assert.strictEqual(
    first,
    `.${classes[0][0]} { color: rgb(0, 85, 255); }\n.${classes[0][1]} { padding: 4px; }\n.${classes[0][2]} { opacity: 0.5; }\n`,
  );
  assert.strictEqual(
    second,
    `.${classes[1][0]} { color: rgb(17, 17, 17); }\n.${classes[1][1]}:hover { color: red; }\n` +
      `@media (min-width: 40em) { .${classes[1][2]} { color: blue; } }\n`,
  );
});

test('the style macro refuses to run without a context, as real ones do', async () => {
  const { style } = await import(path.join(project, 'macros', 'style.mjs'));
  assert.throws(() => style({ color: 'red' }), /must be imported with \{type: "macro"\}/);
  // A runner that calls macros without `this` gets the same failure as a diagnostic.
  const bare = async (_e, _source, _name, args) => {
    try {
      return style(...args);
    } catch (e) {
      throw { kind: 2, message: e.message };
    }
  };
  await assert.rejects(
    transform(Type.JS, appFile, STYLE_IMPORT + "style({ color: 'red' });\n", bare),
    /Error evaluating macro: The style macro must be imported with \{type: "macro"\}/,
  );
});

test('the context offers exactly the reporting methods', async () => {
  const { code } = await run("import { keys } from '../macros/report.mjs' with { type: 'macro' };\nexport const k = keys();\n");
  assert.match(
    code,
    /"addAsset",\s*"invalidateOnBuild",\s*"invalidateOnEnvChange",\s*"invalidateOnFileChange",\s*"invalidateOnFileCreate",\s*"invalidateOnStartup"/,
  );
});

test('reports collect in order, once each, with absolute paths; the callbacks hear them as they come', async () => {
  const heard = [];
  const options = { onAsset: (a) => heard.push(['asset', a]), onInvalidation: (i) => heard.push(['invalidation', i]) };
  const cwd = process.cwd();
  const { runner, error } = await run(
    "import { report } from '../macros/report.mjs' with { type: 'macro' };\n" +
      "report('addAsset', { type: 'css', content: '.a {}' });\n" +
      "report('invalidateOnFileChange', 'data/a.json');\n" +
      "report('invalidateOnFileChange', '/abs/b.json');\n" +
      "report('invalidateOnFileChange', 'data/a.json');\n" +
      "report('invalidateOnFileCreate', { filePath: 'new.txt' });\n" +
      "report('invalidateOnFileCreate', { glob: 'pages/**/*.md' });\n" +
      "report('invalidateOnFileCreate', { fileName: 'routes.json', aboveFilePath: '/abs/x/y.js' });\n" +
      "report('invalidateOnFileCreate', { glob: 'pages/**/*.md' });\n" +
      "report('invalidateOnEnvChange', 'API_URL');\n" +
      "report('invalidateOnEnvChange', 'API_URL');\n" +
      "report('invalidateOnStartup');\n" +
      "report('invalidateOnBuild');\n" +
      "report('addAsset', { type: 'json', content: '{}', extra: 1 });\n" +
      "report('addAsset', { type: 'css', content: '.a {}' });\n",
    options,
  );
  assert.strictEqual(error, undefined);
  const macroFile = path.join(project, 'macros', 'report.mjs');
  assert.deepStrictEqual(runner.invalidations, {
    fileChange: [macroFile, path.join(cwd, 'data/a.json'), '/abs/b.json'],
    fileCreate: [
      { filePath: path.join(cwd, 'new.txt') },
      { glob: path.join(cwd, 'pages/**/*.md') },
      { fileName: 'routes.json', aboveFilePath: '/abs/x/y.js' },
    ],
    env: ['API_URL'],
    startup: true,
    build: true,
  });
  const css = { type: 'css', content: '.a {}' };
  assert.deepStrictEqual(runner.assets, [css, { type: 'json', content: '{}' }, css]);
  assert.deepStrictEqual(heard, [
    ['invalidation', { type: 'fileChange', path: macroFile }],
    ['asset', css],
    ['invalidation', { type: 'fileChange', path: path.join(cwd, 'data/a.json') }],
    ['invalidation', { type: 'fileChange', path: '/abs/b.json' }],
    ['invalidation', { type: 'fileCreate', create: { filePath: path.join(cwd, 'new.txt') } }],
    ['invalidation', { type: 'fileCreate', create: { glob: path.join(cwd, 'pages/**/*.md') } }],
    ['invalidation', { type: 'fileCreate', create: { fileName: 'routes.json', aboveFilePath: '/abs/x/y.js' } }],
    ['invalidation', { type: 'env', name: 'API_URL' }],
    ['invalidation', { type: 'startup' }],
    ['invalidation', { type: 'build' }],
    ['asset', { type: 'json', content: '{}' }],
    ['asset', css],
  ]);
});

test('a context method given bad arguments throws a TypeError inside the macro', async () => {
  const cases = [
    ['addAsset', [], /addAsset expects \{ type, content \}, got undefined/],
    ['addAsset', ['.a {}'], /addAsset expects \{ type, content \}, got string/],
    ['addAsset', [{ type: 'css' }], /content as a string, got undefined/],
    ['addAsset', [{ type: '', content: '' }], /type as a non-empty string/],
    ['addAsset', [{ type: 1, content: '' }], /type as a non-empty string, got number/],
    ['invalidateOnFileChange', [], /a file path as a non-empty string, got undefined/],
    ['invalidateOnFileChange', [['a']], /got an array/],
    ['invalidateOnFileChange', [''], /non-empty string/],
    ['invalidateOnFileChange', ['a\0b'], /without NUL/],
    ['invalidateOnFileCreate', ['a.txt'], /expects \{ filePath \} \| \{ glob \} \| \{ fileName, aboveFilePath \}, got string/],
    ['invalidateOnFileCreate', [null], /got null/],
    ['invalidateOnFileCreate', [{}], /exactly one of/],
    ['invalidateOnFileCreate', [{ filePath: 'a', glob: '*.a' }], /exactly one of/],
    ['invalidateOnFileCreate', [{ fileName: 'a.json' }], /aboveFilePath as a non-empty string, got undefined/],
    ['invalidateOnFileCreate', [{ glob: 3 }], /glob as a non-empty string, got number/],
    ['invalidateOnEnvChange', [null], /a variable name as a non-empty string, got null/],
  ];
  const lines = cases.map(([method, args], i) => `export const c${i} = tryCall(${JSON.stringify(method)}, ...${JSON.stringify(args)});`);
  const { code, error, runner } = await run(
    "import { tryCall } from '../macros/report.mjs' with { type: 'macro' };\n" + lines.join('\n') + '\n',
  );
  assert.strictEqual(error, undefined);
  cases.forEach(([method, args, expected], i) => {
    const answer = JSON.parse(new RegExp(`c${i} = ("(?:[^"\\\\]|\\\\.)*")`).exec(code)[1]);
    assert.match(answer, /^TypeError: /, `${method}(${JSON.stringify(args)})`);
    assert.match(answer, expected, `${method}(${JSON.stringify(args)})`);
  });
  // Nothing was recorded by the refused calls.
  assert.deepStrictEqual(runner.assets, []);
  assert.deepStrictEqual(runner.invalidations.env, []);
  assert.deepStrictEqual(runner.invalidations.fileCreate, []);

  // Uncaught, it is that macro's failure diagnostic.
  const failed = await run(
    "import { report } from '../macros/report.mjs' with { type: 'macro' };\nreport('addAsset', { type: 'css', content: 5 });\n",
  );
  assert.match(failed.error, /Error evaluating macro: addAsset expects content as a string, got number/);
});

test('createMacroRunner checks its options', () => {
  assert.throws(() => createMacroRunner(appFile, { onAsset: 'x' }), { name: 'TypeError', message: /`onAsset` must be a function/ });
  assert.throws(() => createMacroRunner(appFile, { onInvalidation: 1 }), { name: 'TypeError', message: /`onInvalidation`/ });
  assert.throws(() => createMacroRunner(appFile, null), TypeError);
  const runner = createMacroRunner(appFile);
  assert.deepStrictEqual(runner.assets, []);
  assert.deepStrictEqual(runner.invalidations, { fileChange: [], fileCreate: [], env: [], startup: false, build: false });
});

test('a macro that reads a JSON file lists it, and the macro module with its imports, as change conditions', async () => {
  const { code, runner } = await run(
    "import { config } from '../macros/config.mjs' with { type: 'macro' };\n" +
      STYLE_IMPORT +
      "export const title = config('title'), cls = style({ color: 'red' });\n",
  );
  assert.match(code, /title = "first title"/);
  const { fileChange } = runner.invalidations;
  const macros = path.join(project, 'macros');
  for (const file of ['config.mjs', 'config.json', 'style.mjs', 'tokens.mjs']) {
    assert.ok(fileChange.includes(path.join(macros, file)), `${file} in ${fileChange}`);
  }
  // What the dependency walk from the same project root gives for each macro module.
  const walk = new Resolver(path.dirname(appFile), { mode: 2, packageExports: true });
  for (const module of ['config.mjs', 'style.mjs']) {
    const found = walk.getInvalidations(path.join(macros, module));
    for (const file of found.invalidateOnFileChange) assert.ok(fileChange.includes(file), `${file} from ${module}`);
    for (const condition of found.invalidateOnFileCreate) assert.deepStrictEqual(runner.invalidations.fileCreate.filter((c) => JSON.stringify(c) === JSON.stringify(condition)).length, 1);
  }
  assert.ok(fileChange.every((f) => path.isAbsolute(f)));
  assert.strictEqual(new Set(fileChange).size, fileChange.length);
});

test('a module that fails to load still lists its own file, so fixing it re-runs the macro', async () => {
  const dir = writeFiles(path.join(project, 'broken'), { 'late.mjs': 'export const v = () => ;\n' });
  const code = "import { v } from '../broken/late.mjs' with { type: 'macro' };\nexport const x = v();\n";
  const failed = await run(code);
  assert.match(failed.error, /Error loading macro: /);
  assert.ok(failed.runner.invalidations.fileChange.includes(path.join(dir, 'late.mjs')));
  fs.writeFileSync(path.join(dir, 'late.mjs'), "export const v = () => 'fixed';\n");
  assert.strictEqual((await run(code)).code, 'export const x = "fixed";\n');
});

// Each transform in a build gets a new runner; the module must follow the disk between them.
test('a changed macro module, or a changed file it imports, runs its new code in the next transform', async () => {
  const dir = writeFiles(path.join(project, 'fresh'), {
    'entry.mjs': "import { word } from './word.mjs';\nexport const say = () => 'v1 ' + word;\n",
    'word.mjs': "export const word = 'alpha';\n",
    'count.mjs': 'let n = 0;\nexport const count = () => ++n;\n',
    'entry.cjs': "const { word } = require('./word.cjs');\nexports.say = () => 'c1 ' + word;\n",
    'word.cjs': "exports.word = 'one';\n",
  });
  const esm = "import { say } from '../fresh/entry.mjs' with { type: 'macro' };\nexport const s = say();\n";
  const cjs = "import { say } from '../fresh/entry.cjs' with { type: 'macro' };\nexport const s = say();\n";
  const count = "import { count } from '../fresh/count.mjs' with { type: 'macro' };\nexport const n = count();\n";
  const steps = [
    [esm, null, 'v1 alpha'],
    [esm, ['entry.mjs', "import { word } from './word.mjs';\nexport const say = () => 'v2 ' + word;\n"], 'v2 alpha'],
    // Same length as before: the size alone does not tell the versions apart.
    [esm, ['word.mjs', "export const word = 'gamma';\n"], 'v2 gamma'],
    [esm, null, 'v2 gamma'],
    [cjs, null, 'c1 one'],
    [cjs, ['word.cjs', "exports.word = 'two';\n"], 'c1 two'],
    [cjs, ['entry.cjs', "const { word } = require('./word.cjs');\nexports.say = () => 'c2 ' + word;\n"], 'c2 two'],
  ];
  for (const [code, edit, expected] of steps) {
    if (edit !== null) fs.writeFileSync(path.join(dir, edit[0]), edit[1]);
    const result = await run(code);
    assert.strictEqual(result.code, `export const s = ${JSON.stringify(expected)};\n`, edit?.[0]);
  }
  // An unchanged module is not loaded again: its state carries over from one transform to the next.
  assert.strictEqual((await run(count)).code, 'export const n = 1;\n');
  assert.strictEqual((await run(count)).code, 'export const n = 2;\n');
});

test('the declarations type a macro library and the runner, and refuse wrong reports', () => {
  const ts = require('./corpus/node_modules/typescript');
  const index = JSON.stringify(path.join(__dirname, '..', 'index'));
  const good = `import { createMacroRunner, transform, Type, type MacroContext } from ${index};
export function style(this: MacroContext, styles: Record<string, string>): string {
  this.addAsset({ type: 'css', content: Object.values(styles).join('') });
  this.invalidateOnFileChange('/a.json');
  this.invalidateOnFileCreate({ glob: '/p/**' });
  this.invalidateOnFileCreate({ fileName: 'package.json', aboveFilePath: '/p/a.js' });
  this.invalidateOnEnvChange('NODE_ENV');
  this.invalidateOnStartup();
  this.invalidateOnBuild();
  return '';
}
const runner = createMacroRunner('/p/a.js', {
  projectRoot: '/p',
  onAsset: (asset) => asset.content.length,
  onInvalidation: (report) => (report.type === 'fileCreate' ? report.create : report.type),
});
const css: string[] = runner.assets.filter((a) => a.type === 'css').map((a) => a.content);
const files: string[] = runner.invalidations.fileChange;
const flags: boolean[] = [runner.invalidations.startup, runner.invalidations.build];
transform(Type.JS, '/p/a.js', '', runner).then(({ code }) => [code, css, files, flags]);
`;
  const bad = `import { createMacroRunner, type MacroContext } from ${index};
export function f(this: MacroContext) {
  this.addAsset({ type: 'css' });
  this.invalidateOnFileCreate({ path: '/a' });
  this.invalidateOnFileChange(1);
}
createMacroRunner('/a.js', { onAsset: 1 });
`;
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'varlo-types-'));
  try {
    const check = (text) => {
      const file = path.join(dir, `c${Math.random().toString(36).slice(2)}.ts`);
      fs.writeFileSync(file, text);
      const options = { strict: true, noEmit: true, module: ts.ModuleKind.Node16, moduleResolution: ts.ModuleResolutionKind.Node16, target: ts.ScriptTarget.ES2022, types: [] };
      const program = ts.createProgram([file], options);
      return ts.getPreEmitDiagnostics(program).map((d) => ts.flattenDiagnosticMessageText(d.messageText, '\n'));
    };
    assert.deepStrictEqual(check(good), []);
    const errors = check(bad);
    assert.strictEqual(errors.length, 4, errors.join('\n'));
    assert.match(errors.join('\n'), /content/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
