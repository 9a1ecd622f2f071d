'use strict';
// Transforms waiting for macro answers never take the worker pool's capacity away: other
// transforms, a runner that transforms another file, and work past the pool's thread cap all
// settle.
const test = require('node:test');
const assert = require('node:assert');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { transform, Type } = require('..');

const HEADER = "import { m } from 'mac' with { type: 'macro' };\n";
const processors = os.availableParallelism();
const never = () => {
  throw new Error('the macro runner must not be called');
};

test('a runner that transforms another file settles with more outer calls than processors', { timeout: 120000 }, async () => {
  // Each call at depth d transforms a file whose own macro call goes one level deeper.
  const runner = async (_e, _source, _name, [depth]) => {
    if (depth === 0) return 'leaf';
    const { code } = await transform(Type.JS, `inner${depth}.js`, `${HEADER}export const v = m(${depth - 1});`, runner);
    return code.trim();
  };
  const outer = 3 * processors + 2;
  const results = await Promise.all(
    Array.from({ length: outer }, (_, i) => transform(Type.JS, `outer${i}.js`, `${HEADER}export const o${i} = m(2);`, runner)),
  );
  results.forEach(({ code }, i) => {
    // Two levels of inner files, quoted inside each other, around the innermost answer.
    assert.match(code, new RegExp(`^export const o${i} = (["']).*export const v = .*export const v = .*leaf`));
  });
});

test('a transform without macros settles while every worker waits on a pending runner', { timeout: 120000 }, async () => {
  const held = [];
  let everyWorkerWaits;
  const waiting = new Promise((resolve) => {
    everyWorkerWaits = resolve;
  });
  const runner = () =>
    new Promise((resolve) => {
      held.push(resolve);
      if (held.length === processors) everyWorkerWaits();
    });
  const pending = Array.from({ length: processors }, (_, i) =>
    transform(Type.JS, `held${i}.js`, `${HEADER}export const v = m(${i});`, runner),
  );
  await waiting;
  const plain = await transform(Type.JS, 'plain.js', 'let   a = 1;', never);
  assert.strictEqual(plain.code, 'let a = 1;\n');
  const withMacro = await transform(Type.JS, 'more.js', `${HEADER}export const w = m();`, () => 7);
  assert.strictEqual(withMacro.code, 'export const w = 7;\n');
  held.forEach((resolve, i) => resolve(i));
  const settled = await Promise.all(pending);
  assert.strictEqual(settled.length, processors);
  settled.forEach(({ code }) => assert.match(code, /^export const v = \d+;\n$/));
});

test('past the thread cap a transform that cannot get a worker rejects naming the cap', () => {
  // In a child: the pool is left with its cap of threads until the runners are answered.
  // Transforms whose runners never answer are started in batches until the pool refuses one;
  // the cap is read from that message, so the test holds whatever the pool's size.
  const script = `
    const { transform, Type } = require(${JSON.stringify(path.join(__dirname, '..'))});
    const held = [];
    const runner = () => new Promise((resolve) => held.push(resolve));
    const jobs = [];
    const refused = [];
    const tick = () => new Promise((r) => setTimeout(r, 2));
    (async () => {
      while (refused.length === 0 && jobs.length < 100000) {
        for (let k = 0; k < 64; k++) {
          jobs.push(transform(Type.JS, 'f' + jobs.length + '.js', ${JSON.stringify(HEADER)} + 'export const v = m();', runner)
            .then((r) => ({ code: r.code }), (e) => {
              const error = { error: e.message, errorCode: e.code };
              refused.push(error);
              return error;
            }));
        }
        // Every job either reaches its runner (and waits there) or is refused.
        while (held.length + refused.length < jobs.length) await tick();
      }
      const cap = Number(/all (\\d+) threads/.exec(refused[0].error)[1]);
      const plain = await transform(Type.JS, 'plain.js', 'let a;', () => 0).catch((e) => e);
      const waiting = held.length;
      held.forEach((resolve) => resolve(1));
      const results = await Promise.all(jobs);
      const again = await transform(Type.JS, 'again.js', 'let b;', () => 0);
      process.stdout.write(JSON.stringify({
        cap, waiting, jobs: jobs.length, refused, plain: plain.message, again: again.code,
        answered: results.filter((r) => r.code === 'export const v = 1;\\n').length,
      }));
    })();
  `;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 120000 });
  assert.strictEqual(child.status, 0, child.stderr);
  const out = JSON.parse(child.stdout);
  assert.ok(out.cap >= 256, `cap ${out.cap}`);
  // Exactly the cap of transforms got a thread and waited; every other one was refused.
  assert.strictEqual(out.waiting, out.cap);
  assert.strictEqual(out.refused.length, out.jobs - out.cap);
  for (const message of [...out.refused.map((r) => r.error), out.plain]) {
    assert.match(message, new RegExp(`could not get a worker thread: all ${out.cap} threads of the pool \\(its cap\\)`));
  }
  assert.ok(out.refused.every((r) => r.errorCode === 'GenericFailure'));
  assert.strictEqual(out.answered, out.cap);
  assert.strictEqual(out.again, 'let b;\n');
});
