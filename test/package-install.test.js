'use strict';
// The npm package as a user gets it: `npm pack`, then an install into an empty project on a
// PATH without CMake, make or a compiler. The prebuilt add-on must load there, and the package
// must resolve, walk and transform, through require('varlo') and through `npx varlo`.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const platform = `${process.platform}-${process.arch}`;
const prebuilt = path.join(root, 'prebuilds', platform, 'varlo.node');

// A directory of links to the few programs npm and the package's scripts use: no cmake, make,
// cc, c++, g++ or clang.
function bareBin(dir) {
  fs.mkdirSync(dir, { recursive: true });
  for (const name of ['node', 'npm', 'npx', 'sh', 'bash', 'dirname', 'env', 'uname', 'nproc']) {
    const found = spawnSync('bash', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
    if (found) fs.symlinkSync(fs.realpathSync(found), path.join(dir, name));
  }
  return dir;
}

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

test('npm pack, then install and use on a machine without build tools', { timeout: 900_000 }, (t) => {
  if (!fs.existsSync(prebuilt)) {
    execFileSync('bash', [path.join(root, 'scripts', 'prebuild.sh')], { stdio: 'inherit' });
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'varlo-pack-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));

  // The prebuilt add-on is fresh (built above or by the test run), so packing needs no build.
  const packed = JSON.parse(
    execFileSync('npm', ['pack', '--json', '--ignore-scripts', '--pack-destination', work], {
      cwd: root,
      encoding: 'utf8',
    }),
  )[0];
  const files = packed.files.map((f) => f.path);
  for (const wanted of ['index.js', 'index.d.ts', 'bin/varlo.js', 'lib/load-binding.js', 'README.md', 'LICENSE',
    `prebuilds/${platform}/varlo.node`, 'CMakeLists.txt', 'cmake/Varlo.cmake', 'scripts/install.sh',
    'scripts/build-addon.sh', 'src/CMakeLists.txt', 'libs/support/CMakeLists.txt', 'libs/support/src/unicode_data.inc']) {
    assert.ok(files.includes(wanted), `the tarball holds ${wanted}`);
  }
  const unwanted = files.filter((f) =>
    /^(test|fuzz|bench|examples|\.ci)\//.test(f) || /\/test\//.test(f) || /corpus|fixtures/.test(f));
  assert.deepStrictEqual(unwanted, [], 'no tests, fuzz targets, benchmarks, corpus or fixtures');

  // An empty project, installed with a PATH that has no build tools.
  const app = path.join(work, 'app');
  write(path.join(app, 'package.json'), JSON.stringify({ name: 'app', version: '1.0.0', private: true }));
  write(path.join(app, 'src', 'index.js'), "import { twice } from './util';\nimport dep from 'dep';\n");
  write(path.join(app, 'src', 'util.js'), 'export const twice = (x) => 2 * x;\n');
  write(path.join(app, 'varlo.config.js'), "require('./src/util.js');\nmodule.exports = {};\n");
  const env = { ...process.env, PATH: bareBin(path.join(work, 'bin')), npm_config_cache: path.join(work, 'npm-cache') };
  delete env.CXX;
  delete env.CC;
  assert.strictEqual(spawnSync('bash', ['-c', 'command -v cmake || command -v make || command -v g++ || command -v cc'],
    { env }).status, 1, 'no build tools on the bare PATH');
  const install = spawnSync('npm', ['install', '--no-audit', '--no-fund', '--offline', path.join(work, packed.filename)],
    { cwd: app, env, encoding: 'utf8' });
  assert.strictEqual(install.status, 0, install.stdout + install.stderr);
  // A package of the project's own, placed after npm install (which prunes what package.json
  // does not list).
  write(path.join(app, 'node_modules', 'dep', 'package.json'), JSON.stringify({ name: 'dep', main: 'main.js' }));
  write(path.join(app, 'node_modules', 'dep', 'main.js'), 'module.exports = 1;\n');

  const script = `
    const varlo = require('varlo');
    const path = require('path');
    const root = process.cwd();
    const resolver = new varlo.Resolver(root, { mode: 1, packageExports: true });
    const parent = path.join(root, 'src', 'index.js');
    const util = resolver.resolve({ filename: './util', specifierType: 'esm', parent });
    const dep = resolver.resolve({ filename: 'dep', specifierType: 'esm', parent });
    const walk = resolver.getInvalidations(path.join(root, 'varlo.config.js'));
    varlo.transform(varlo.Type.TS, '/a.ts', 'const x: number = 1;\\n', () => {}).then(({ code, map }) => {
      console.log(JSON.stringify({ util, dep, walk, code, map: JSON.parse(map).version }));
    });`;
  const run = spawnSync('node', ['-e', script], { cwd: app, env, encoding: 'utf8' });
  assert.strictEqual(run.status, 0, run.stderr);
  const out = JSON.parse(run.stdout);
  assert.deepStrictEqual(out.util.resolution, { type: 'Path', value: path.join(app, 'src', 'util.js') });
  assert.deepStrictEqual(out.dep.resolution, { type: 'Path', value: path.join(app, 'node_modules', 'dep', 'main.js') });
  assert.ok(out.walk.invalidateOnFileChange.includes(path.join(app, 'src', 'util.js')), JSON.stringify(out.walk));
  assert.match(out.code, /const x: number = 1;/);
  assert.strictEqual(out.map, 3);

  // The installed package loads the prebuilt add-on, which the install step left as it was.
  const installed = path.join(app, 'node_modules', 'varlo');
  assert.ok(!fs.existsSync(path.join(installed, 'build')), 'the install step compiled nothing');

  const cli = spawnSync('npx', ['--no', 'varlo', 'resolve', 'dep', '--from', 'src/index.js', '--json'],
    { cwd: app, env, encoding: 'utf8' });
  assert.strictEqual(cli.status, 0, cli.stdout + cli.stderr);
  assert.strictEqual(JSON.parse(cli.stdout).resolution.value, path.join(app, 'node_modules', 'dep', 'main.js'));

  // Without a prebuilt add-on for the platform, the install step has to compile, and says what
  // it lacks in one message.
  fs.rmSync(path.join(installed, 'prebuilds'), { recursive: true });
  const rebuild = spawnSync('bash', [path.join(installed, 'scripts', 'install.sh')], { cwd: installed, env, encoding: 'utf8' });
  assert.strictEqual(rebuild.status, 1);
  assert.match(rebuild.stderr, /needs CMake 3\.25 or newer, make, a C\+\+20 compiler/);
  assert.match(rebuild.stderr, /apt-get install cmake make g\+\+/);
  const load = spawnSync('node', ['-e', "require('varlo')"], { cwd: app, env, encoding: 'utf8' });
  assert.notStrictEqual(load.status, 0);
  assert.match(load.stderr, /prebuilds\/.*varlo\.node: not found/);
  assert.match(load.stderr, /build\/release\/varlo\.node: not found/);
});
