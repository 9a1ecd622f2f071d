#!/usr/bin/env node
// Regenerates cases.txt: seed JSON documents with deterministic random edits, each labelled
// with whether Node's JSON.parse accepts it. Cases where JSON.parse is laxer than RFC 8259 by
// design (lone surrogate escapes, numbers that overflow to Infinity) are left out.
//   node libs/support/test/json-oracle/generate.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const seeds = [
  '{"name":"pkg","version":"1.0.0","main":"./index.js","exports":{".":{"import":"./a.mjs","default":"./a.js"}}}',
  '[1, -2.5e+3, 0, true, false, null, "s\\n\\u00e9", [], {}]',
  '{\n  "a": [1, 2, {"b": "c"}],\n  "d": -0.125E-2,\n  "e": "\\"\\\\\\/\\b\\f\\r\\t"\n}',
  '"plain string"',
  '{"sideEffects": ["*.css"], "alias": {"x": {"global": "$"}}, "n": 12345678901234567890}',
];
const alphabet = '{}[]:,"\\ \t\n\r0123456789.eE+-tfnulxu/a\x01';
let state = 0x2545f491;
const rand = (n) => {
  state ^= state << 13;
  state ^= state >>> 17;
  state ^= state << 5;
  return (state >>> 0) % n;
};
const hasInfinity = (v) =>
  typeof v === 'number'
    ? !Number.isFinite(v)
    : v && typeof v === 'object' && Object.values(v).some(hasInfinity);

const lines = [];
const seen = new Set();
for (let i = 0; lines.length < 3000 && i < 100000; i++) {
  let text = seeds[rand(seeds.length)];
  const edits = 1 + rand(3);
  for (let e = 0; e < edits; e++) {
    const at = rand(text.length + 1);
    const c = alphabet[rand(alphabet.length)];
    const op = rand(3);
    if (op === 0) text = text.slice(0, at) + c + text.slice(at);
    else if (op === 1) text = text.slice(0, at) + text.slice(at + 1);
    else text = text.slice(0, at) + c + text.slice(at + 1);
  }
  if (seen.has(text) || /\\u[dD][89a-fA-F]/.test(text)) continue;
  seen.add(text);
  let ok = true;
  try {
    if (hasInfinity(JSON.parse(text))) continue;
  } catch {
    ok = false;
  }
  lines.push((ok ? 'accept ' : 'reject ') + Buffer.from(text).toString('base64'));
}
fs.writeFileSync(path.join(here, 'cases.txt'), lines.join('\n') + '\n');
console.log(`wrote ${lines.length} cases`);
