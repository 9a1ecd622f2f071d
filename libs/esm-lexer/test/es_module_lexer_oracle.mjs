// Lexes every .js/.mjs file below a node_modules folder with es-module-lexer and prints what it
// found, as UTF-8 byte offsets, for the C++ comparison test:
//   F <path relative to the folder>
//   X                       the file is not valid UTF-8 (es-module-lexer sees other text)
//   E <offset>              es-module-lexer failed at this offset
//   S <start> <end>         static import or re-export: the specifier inside the quotes
//   D <start> <end> <paren> dynamic import(): argument range and the opening parenthesis
//   M <start> <end>         import.meta
// Usage: node es_module_lexer_oracle.mjs <folder> [<node_modules folder with es-module-lexer>]
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, relative, resolve } from 'node:path';

const root = resolve(process.argv[2]);
// The folder whose packages provide the oracle (the corpus itself by default).
const modules = resolve(process.argv[3] ?? process.argv[2]);
const require = createRequire(join(modules, 'noop.js'));
const { init, parse } = require('es-module-lexer');

function collect(dir, out) {
  const entries = readdirSync(dir, { withFileTypes: true });
  entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const e of entries) {
    const path = join(dir, e.name);
    if (e.isDirectory()) collect(path, out);
    else if (e.isFile() && (e.name.endsWith('.js') || e.name.endsWith('.mjs'))) out.push(path);
  }
  return out;
}

// Code-unit index -> UTF-8 byte offset.
function byteOffsets(text) {
  const offsets = new Uint32Array(text.length + 1);
  let b = 0;
  for (let i = 0; i < text.length; ++i) {
    offsets[i] = b;
    const c = text.charCodeAt(i);
    if (c < 0x80) b += 1;
    else if (c < 0x800) b += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) {
        offsets[++i] = b + 2;
        b += 4;
      } else b += 3;
    } else b += 3;
  }
  offsets[text.length] = b;
  return offsets;
}

await init;
const lines = [];
for (const file of collect(root, [])) {
  lines.push('F ' + relative(root, file));
  const bytes = readFileSync(file);
  const text = bytes.toString('utf8');
  if (Buffer.byteLength(text) !== bytes.length) {
    lines.push('X');
    continue;
  }
  const ascii = text.length === bytes.length;
  const offsets = ascii ? null : byteOffsets(text);
  const at = (i) => (ascii ? i : offsets[i]);
  let imports;
  try {
    [imports] = parse(text, file);
  } catch (e) {
    lines.push('E ' + at(e.idx ?? 0));
    continue;
  }
  for (const i of imports) {
    if (i.d === -1) lines.push(`S ${at(i.s)} ${at(i.e)}`);
    else if (i.d === -2) lines.push(`M ${at(i.s)} ${at(i.e)}`);
    else lines.push(`D ${at(i.s)} ${at(i.e)} ${at(i.d)}`);
  }
}
process.stdout.write(lines.join('\n') + '\n');
