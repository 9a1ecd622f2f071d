// Expands the macros of src/app.js and prints the code and its source map:
//   node examples/macros/run.js        (or: varlo macros examples/macros/src/app.js)
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const { transform, Type, createMacroRunner } = require('../../index.js');

const file = fileURLToPath(new URL('./src/app.js', import.meta.url));
const { code, map } = await transform(Type.JS, 'src/app.js', readFileSync(file, 'utf8'), createMacroRunner(file));
process.stdout.write(code);
process.stdout.write(`\n// source map: ${map}\n`);
