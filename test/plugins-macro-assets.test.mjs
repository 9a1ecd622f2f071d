// Macro assets and dependencies through the bundler plug-ins, on real builds: the style macro's
// CSS reaches each bundler's CSS output, other assets become modules, and edits to what a macro
// read, or to the macro module itself, rebuild with the new result.
import test from 'node:test';
import assert from 'node:assert';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { rollup, watch } from 'rollup';
import * as esbuild from 'esbuild';
import * as vite from 'vite';
import varloRollup from 'varlo/rollup';
import varloVite from 'varlo/vite';
import varloEsbuild from 'varlo/esbuild';

const require = createRequire(import.meta.url);
const { makeProject } = require('./fixtures/macro-library.js');

const PAGE = {
  'index.html': '<!doctype html>\n<html><body><script type="module" src="/src/main.js"></script></body></html>\n',
  'src/main.js':
    "import { style } from '../macros/style.mjs' with { type: 'macro' };\n" +
    "import { config } from '../macros/config.mjs' with { type: 'macro' };\n" +
    "import { badge } from '../macros/badge.mjs' with { type: 'macro' };\n" +
    "export const button = style({ color: '$brand', padding: 4 });\n" +
    "export const title = config('title');\n" +
    'export const icon = badge();\n' +
    'console.log(JSON.stringify({ button, title, icon }));\n',
  // An asset that is not CSS.
  'macros/badge.mjs':
    "export function badge() {\n  this.addAsset({ type: 'svg', content: '<svg id=\"badge\"/>' });\n  return 'badge';\n}\n",
};

const EXPECTED_RULES = [/\{\s*color:\s*(rgb\(0, 85, 255\)|#05f|#0055ff)\s*;?\s*\}/, /\{\s*padding:\s*4px\s*;?\s*\}/];

const cacheDirs = [];
test.after(() => {
  for (const dir of cacheDirs) fs.rmSync(dir, { recursive: true, force: true });
});

// Vite's cache goes to a temporary directory of its own.
function viteOptions(root) {
  const cacheDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-vite-cache-'));
  cacheDirs.push(cacheDir);
  return { root, configFile: false, logLevel: 'silent', cacheDir, plugins: [varloVite()] };
}

function classesIn(code) {
  const m = /["'`](x[0-9a-z]+ x[0-9a-z]+)["'`]/.exec(code);
  assert.ok(m, `class names in ${code.slice(0, 400)}`);
  return m[1].split(' ');
}

function assertRulesFor(css, classes) {
  for (const name of classes) assert.ok(css.includes(`.${name}`), `rule for .${name} in ${css}`);
  for (const rule of EXPECTED_RULES) assert.match(css, rule);
}

test('a Vite build puts the style macro rules into the emitted CSS file', async () => {
  const root = makeProject('varlo-vite-css-', PAGE);
  try {
    const result = await vite.build({ ...viteOptions(root), build: { outDir: path.join(root, 'dist') } });
    const outputs = result.output;
    const js = outputs.filter((o) => o.type === 'chunk').map((o) => o.code).join('\n');
    const css = outputs.filter((o) => o.type === 'asset' && o.fileName.endsWith('.css'));
    assert.strictEqual(css.length, 1, outputs.map((o) => o.fileName).join(', '));
    assertRulesFor(String(css[0].source), classesIn(js));
    const html = String(outputs.find((o) => o.fileName === 'index.html').source);
    assert.ok(html.includes(css[0].fileName), 'the page links the CSS file');
    assert.match(js, /first title/);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('a Rollup build emits the CSS of the build as a .css asset; other assets become modules', async () => {
  const root = makeProject('varlo-rollup-css-', PAGE);
  try {
    const bundle = await rollup({ input: path.join(root, 'src/main.js'), plugins: [varloRollup()], logLevel: 'silent' });
    const { output } = await bundle.generate({ format: 'es' });
    const chunk = output.find((o) => o.type === 'chunk');
    const css = output.filter((o) => o.type === 'asset' && o.fileName.endsWith('.css'));
    assert.strictEqual(css.length, 1, output.map((o) => o.fileName).join(', '));
    assertRulesFor(String(css[0].source), classesIn(chunk.code));
    // Nothing imports the asset's export, so the module is in the build but shaken out of the chunk.
    const asset = bundle.cache.modules.find((m) => m.id.startsWith('\0varlo-macro-asset:') && m.id.endsWith('type=svg'));
    assert.ok(asset, bundle.cache.modules.map((m) => m.id).join('\n'));
    assert.match(asset.code, /export default "<svg id=\\"badge\\"\/>"/);
    await bundle.close();
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('an esbuild bundle imports the CSS as a file of the bundle', async () => {
  const root = makeProject('varlo-esbuild-css-', PAGE);
  try {
    const outdir = path.join(root, 'out');
    const result = await esbuild.build({
      entryPoints: [path.join(root, 'src/main.js')],
      bundle: true,
      format: 'esm',
      outdir,
      logLevel: 'silent',
      metafile: true,
      plugins: [varloEsbuild()],
    });
    const js = fs.readFileSync(path.join(outdir, 'main.js'), 'utf8');
    assertRulesFor(fs.readFileSync(path.join(outdir, 'main.css'), 'utf8'), classesIn(js));
    const inputs = Object.keys(result.metafile.inputs);
    assert.ok(inputs.some((i) => i.startsWith('varlo-macro:varlo-macro-css:')), inputs.join('\n'));
    assert.ok(inputs.some((i) => i.startsWith('varlo-macro:varlo-macro-asset:') && i.endsWith('type=svg')), inputs.join('\n'));
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

// Runs a Rollup watcher over the page; `steps` edit files after each finished build and name what
// the next build's output must hold.
function watchRollup(root, steps) {
  const outDir = path.join(root, 'out');
  return new Promise((resolve, reject) => {
    const watcher = watch({
      input: path.join(root, 'src/main.js'),
      plugins: [varloRollup()],
      output: { dir: outDir, format: 'es' },
      logLevel: 'silent',
      watch: { buildDelay: 50 },
    });
    const builds = [];
    let step = 0;
    let failed = false;
    const timer = setTimeout(() => finish(new Error(`watch mode stalled after ${builds.length} builds`)), 60000);
    function finish(error) {
      clearTimeout(timer);
      watcher.close().then(() => (error ? reject(error) : resolve(builds)), reject);
    }
    watcher.on('event', (event) => {
      if (event.code === 'BUNDLE_START') fs.rmSync(outDir, { recursive: true, force: true });
      if (event.code === 'BUNDLE_END') event.result.close();
      if (event.code === 'BUNDLE_START') failed = false;
      if (event.code === 'ERROR') {
        if (!steps[step].fails) return finish(event.error);
        // An expected failure: the step mends it, and the watcher must rebuild.
        failed = true;
        builds.push({ error: event.error.message });
      } else if (event.code === 'END' && !failed) {
        builds.push(readBuild());
      } else {
        return undefined;
      }
      const { expect, edit } = steps[step];
      try {
        expect(builds[builds.length - 1]);
      } catch (error) {
        return finish(error);
      }
      step++;
      if (step === steps.length) return finish();
      // Rollup's watcher needs a moment before an edit counts as a change after a build.
      setTimeout(edit, 200);
      return undefined;
    });
    function readBuild() {
      const code = fs.readFileSync(path.join(outDir, 'main.js'), 'utf8');
      const assets = path.join(outDir, 'assets');
      const css = fs.existsSync(assets) ? fs.readdirSync(assets, { withFileTypes: true }).filter((e) => e.name.endsWith('.css')) : [];
      return { code, css: css.map((e) => fs.readFileSync(path.join(assets, e.name), 'utf8')).join('') };
    }
  });
}

test('in Rollup watch mode, editing the JSON a macro read rebuilds with the new value; so does editing the macro', async () => {
  const root = makeProject('varlo-rollup-watch-', PAGE);
  const write = (name, text) => fs.writeFileSync(path.join(root, name), text);
  try {
    const builds = await watchRollup(root, [
      {
        expect: (b) => assert.match(b.code, /title = "first title"/),
        edit: () => write('macros/config.json', '{ "title": "second title" }\n'),
      },
      {
        expect: (b) => assert.match(b.code, /title = "second title"/),
        edit: () => write('macros/config.json', '{ "title": '),
      },
      // The macro fails on the broken JSON; mending the file rebuilds.
      {
        fails: true,
        expect: (b) => assert.match(b.error, /Error evaluating macro: .*JSON/),
        edit: () => write('macros/config.json', '{ "title": "second title" }\n'),
      },
      {
        expect: (b) => assert.match(b.code, /title = "second title"/),
        edit: () =>
          write('macros/config.mjs', fs.readFileSync(path.join(root, 'macros/config.mjs'), 'utf8').replace('[key]', '[key].toUpperCase()')),
      },
      {
        expect: (b) => assert.match(b.code, /title = "SECOND TITLE"/),
        // An import of the style macro: the design tokens.
        edit: () => write('macros/tokens.mjs', "export const tokens = { brand: 'rgb(1, 2, 3)', ink: 'black' };\n"),
      },
      {
        expect: (b) => {
          assert.match(b.css, /color:\s*rgb\(1, 2, 3\)/);
          assert.doesNotMatch(b.css, /rgb\(0, 85, 255\)/);
        },
        // The module drops its macros: its CSS leaves the build.
        edit: () => write('src/main.js', "console.log('plain');\n"),
      },
      {
        expect: (b) => {
          assert.match(b.code, /plain/);
          assert.strictEqual(b.css, '');
        },
      },
    ]);
    assert.strictEqual(builds.length, 7);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('in the Vite dev server, a changed dependency re-runs the transform and refreshes its CSS module', async () => {
  const root = makeProject('varlo-vite-dev-', PAGE);
  const server = await vite.createServer({ ...viteOptions(root), server: { port: 0, ws: false } });
  try {
    await server.listen();
    const base = server.resolvedUrls.local[0];
    const get = async (url) => {
      const response = await fetch(new URL(url, base));
      assert.strictEqual(response.status, 200, url);
      return response.text();
    };
    const first = await get('/src/main.js');
    assert.match(first, /first title/);
    const cssImport = /import "([^"]*varlo-macro-css[^"]*)"/.exec(first);
    assert.ok(cssImport, first);
    assert.match(await get(cssImport[1]), /rgb\(0, 85, 255\)/);

    const changed = new Promise((resolve) => server.watcher.on('change', resolve));
    fs.writeFileSync(path.join(root, 'macros/config.json'), '{ "title": "edited title" }\n');
    fs.writeFileSync(path.join(root, 'macros/tokens.mjs'), "export const tokens = { brand: 'rgb(9, 9, 9)', ink: 'black' };\n");
    await changed;
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.match(await get('/src/main.js'), /edited title/);
    const css = await get(cssImport[1]);
    assert.match(css, /rgb\(9, 9, 9\)/);
    assert.doesNotMatch(css, /rgb\(0, 85, 255\)/);
  } finally {
    await server.close();
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('Rollup runs a cached module again when a file, variable or build its macros reported says so', async () => {
  const root = makeProject('varlo-rollup-cache-', {
    'macros/env.mjs': 'export function env(name) {\n  this.invalidateOnEnvChange(name);\n  return process.env[name] ?? null;\n}\n',
    'macros/stamp.mjs': 'let builds = 0;\nexport function stamp() {\n  this.invalidateOnBuild();\n  return ++builds;\n}\n',
    'src/main.js':
      "import { config } from '../macros/config.mjs' with { type: 'macro' };\n" +
      "import { env } from '../macros/env.mjs' with { type: 'macro' };\n" +
      "console.log(config('title'), env('VARLO_CACHE_TEST'));\n",
    'src/plain.js': "import { config } from '../macros/config.mjs' with { type: 'macro' };\nconsole.log(config('items'));\n",
    'src/every.js': "import { stamp } from '../macros/stamp.mjs' with { type: 'macro' };\nconsole.log(stamp());\n",
  });
  const input = ['main', 'plain', 'every'].map((name) => path.join(root, `src/${name}.js`));
  let cache;
  async function build() {
    const bundle = await rollup({ input, cache, plugins: [varloRollup()], logLevel: 'silent' });
    cache = bundle.cache;
    const { output } = await bundle.generate({ format: 'es' });
    await bundle.close();
    return Object.fromEntries(output.filter((o) => o.type === 'chunk').map((o) => [o.name, o.code.trim()]));
  }
  try {
    process.env.VARLO_CACHE_TEST = 'one';
    assert.deepStrictEqual(await build(), {
      main: 'console.log("first title", "one");',
      plain: 'console.log(3);',
      every: 'console.log(1);',
    });
    process.env.VARLO_CACHE_TEST = 'two';
    assert.deepStrictEqual(await build(), {
      main: 'console.log("first title", "two");',
      plain: 'console.log(3);',
      every: 'console.log(2);',
    });
    // A later mtime, whatever the clock's step.
    const json = path.join(root, 'macros/config.json');
    fs.writeFileSync(json, '{ "title": "new title", "items": 4 }\n');
    fs.utimesSync(json, new Date(), new Date(Date.now() + 10000));
    assert.deepStrictEqual(await build(), {
      main: 'console.log("new title", "two");',
      plain: 'console.log(4);',
      every: 'console.log(3);',
    });
  } finally {
    delete process.env.VARLO_CACHE_TEST;
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('in Rollup watch mode, a first build whose macro failed on a file rebuilds once the file is mended', async () => {
  const root = makeProject('varlo-rollup-watch-fail-', { ...PAGE, 'macros/config.json': '{ "title": ' });
  try {
    const builds = await watchRollup(root, [
      {
        fails: true,
        expect: (b) => assert.match(b.error, /Error evaluating macro: .*JSON/),
        edit: () => fs.writeFileSync(path.join(root, 'macros/config.json'), '{ "title": "mended" }\n'),
      },
      { expect: (b) => assert.match(b.code, /title = "mended"/) },
    ]);
    assert.strictEqual(builds.length, 2);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('in esbuild watch mode, editing the JSON a macro read rebuilds with the new value and CSS', async () => {
  // A package.json at the root keeps the watched directories inside the project, so only the
  // macros' watch files can start a rebuild.
  const root = makeProject('varlo-esbuild-watch-', { ...PAGE, 'package.json': '{ "name": "page" }\n' });
  const outdir = path.join(root, 'out');
  const results = [];
  let context;
  try {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no rebuild; got ${results.length} builds`)), 30000);
      const onEnd = (result) => {
        if (result.errors.length > 0) return reject(new Error(result.errors[0].text));
        const js = fs.readFileSync(path.join(outdir, 'main.js'), 'utf8');
        results.push({ js, css: fs.readFileSync(path.join(outdir, 'main.css'), 'utf8') });
        if (results.length === 1) {
          setTimeout(() => {
            fs.writeFileSync(path.join(root, 'macros/config.json'), '{ "title": "watched title" }\n');
            fs.writeFileSync(path.join(root, 'macros/tokens.mjs'), "export const tokens = { brand: 'rgb(7, 7, 7)', ink: 'black' };\n");
          }, 300);
        } else if (/watched title/.test(js) && /rgb\(7, 7, 7\)/.test(results.at(-1).css)) {
          clearTimeout(timer);
          resolve();
        }
        return undefined;
      };
      esbuild
        .context({
          entryPoints: [path.join(root, 'src/main.js')],
          bundle: true,
          format: 'esm',
          outdir,
          logLevel: 'silent',
          plugins: [varloEsbuild(), { name: 'end', setup: (build) => build.onEnd(onEnd) }],
        })
        .then((ctx) => {
          context = ctx;
          return ctx.watch();
        }, reject);
    });
    assert.match(results[0].js, /first title/);
  } finally {
    if (context) await context.dispose();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
