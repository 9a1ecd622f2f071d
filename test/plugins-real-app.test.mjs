// A real app (bench/realapp: React, react-dom, react-router-dom, @mui/material, @emotion,
// date-fns, lodash-es, axios, zod; about 1,900 modules) bundled by Rollup, esbuild and Vite, each
// once with its own resolver and once with varlo's plug-in under the same conditions (browser,
// module, import/require, default). The bundled module paths must be the same set.
//
// Differences found and explained: none. Both sides agree on every module of all three builds,
// including the browser field maps of axios, react-dom's client entry by its exports conditions,
// the ESM builds of @mui and @emotion, and the CommonJS requires that @rollup/plugin-commonjs
// forwards (resolved with the require condition).
import test from 'node:test';
import assert from 'node:assert';
import path from 'node:path';
import { builds, installed, root } from '../bench/realapp/builds.mjs';

const inPackages = (set, names) => names.every((name) => [...set].some((p) => p.includes(`/node_modules/${name}/`)));

for (const [bundler, { own, varlo }] of Object.entries(builds)) {
  test(`${bundler}: varlo's plug-in bundles the same modules as ${bundler}'s own resolver`, async () => {
    assert.ok(installed(), 'bench/realapp is not installed: run scripts/setup.sh');
    const expected = await own();
    const actual = await varlo();
    const missing = [...expected].filter((p) => !actual.has(p)).map((p) => path.relative(root, p));
    const extra = [...actual].filter((p) => !expected.has(p)).map((p) => path.relative(root, p));
    assert.deepStrictEqual({ missing, extra }, { missing: [], extra: [] });
    assert.ok(actual.size > 1500, `only ${actual.size} modules`);
    const packages = ['react', 'react-dom', '@mui/material', '@emotion/react', 'react-router'];
    packages.push('date-fns', 'lodash-es', 'axios', 'zod');
    assert.ok(inPackages(actual, packages));
  });
}
