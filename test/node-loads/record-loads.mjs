// Loads a configuration file the way a build tool does (a dynamic import) and writes every
// file Node.js loaded, one path a line, to the output file: what the module hooks saw, then
// what the CommonJS loader holds in require.cache.
//   node record-loads.mjs <config> <output>
import { appendFileSync, writeFileSync } from 'node:fs';
import { createRequire, register } from 'node:module';
import { pathToFileURL } from 'node:url';

const [config, output] = process.argv.slice(2);
// `node --test test/` runs every script below test/, this one too, without arguments.
if (config === undefined || output === undefined) process.exit(0);
writeFileSync(output, '');
register('./load-hooks.mjs', import.meta.url, { data: { output } });
const loaded = await import(pathToFileURL(config).href);
// A configuration that exports a function is called, as build tools do.
const value = loaded.default;
if (typeof value === 'function') await value({ cache: () => {}, mode: 'production', command: 'build' });
const require = createRequire(import.meta.url);
appendFileSync(output, Object.keys(require.cache).map((file) => `${file}\n`).join(''));
