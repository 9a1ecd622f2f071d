// Parses every .js/.mjs file below a node_modules folder with acorn (a full JavaScript parser)
// and prints the module references of its syntax tree, as UTF-8 byte offsets:
//   F <path relative to the folder>
//   X                                 not valid UTF-8
//   E                                 acorn parses it neither as a module nor as a script
//   S <start> <end>                   import/export source: inside the quotes
//   D <start> <end> <literal>         import(): first argument range, 1 when it is a plain literal
//   M <start> <end>                   import.meta
//   R <keyword> <start> <end> <literal>  require(...) or new require(...) with an argument
// Usage: node acorn_oracle.mjs <folder> [<node_modules folder with acorn>]
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, relative, resolve } from 'node:path';

const root = resolve(process.argv[2]);
// The folder whose packages provide the oracle (the corpus itself by default).
const modules = resolve(process.argv[3] ?? process.argv[2]);
const require = createRequire(join(modules, 'noop.js'));
const acorn = require('acorn');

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

function parse(text) {
  const options = { ecmaVersion: 'latest', allowHashBang: true, allowAwaitOutsideFunction: true };
  try {
    return acorn.parse(text, { ...options, sourceType: 'module' });
  } catch {}
  try {
    return acorn.parse(text, {
      ...options,
      sourceType: 'script',
      allowReturnOutsideFunction: true,
    });
  } catch {}
  return null;
}

const isLiteral = (n) =>
  (n.type === 'Literal' && typeof n.value === 'string') ||
  (n.type === 'TemplateLiteral' && n.expressions.length === 0);

const lines = [];
for (const file of collect(root, [])) {
  lines.push('F ' + relative(root, file));
  const bytes = readFileSync(file);
  const text = bytes.toString('utf8');
  if (Buffer.byteLength(text) !== bytes.length) {
    lines.push('X');
    continue;
  }
  const ast = parse(text);
  if (!ast) {
    lines.push('E');
    continue;
  }
  const offsets = text.length === bytes.length ? null : byteOffsets(text);
  const at = (i) => (offsets ? offsets[i] : i);
  const found = [];
  const visit = (node) => {
    switch (node.type) {
      case 'ImportDeclaration':
      case 'ExportAllDeclaration':
      case 'ExportNamedDeclaration':
        if (node.source) found.push([node.start, `S ${at(node.source.start + 1)} ${at(node.source.end - 1)}`]);
        break;
      case 'ImportExpression':
        found.push([
          node.start,
          `D ${at(node.source.start)} ${at(node.source.end)} ${isLiteral(node.source) ? 1 : 0}`,
        ]);
        break;
      case 'MetaProperty':
        if (node.meta.name === 'import') found.push([node.start, `M ${at(node.start)} ${at(node.end)}`]);
        break;
      case 'CallExpression':
      case 'NewExpression':
        if (node.callee.type === 'Identifier' && node.callee.name === 'require' && node.arguments.length > 0) {
          const a = node.arguments[0];
          found.push([
            node.callee.start,
            `R ${at(node.callee.start)} ${at(a.start)} ${at(a.end)} ${isLiteral(a) ? 1 : 0}`,
          ]);
        }
        break;
    }
    for (const key in node) {
      const v = node[key];
      if (v && typeof v === 'object') {
        if (Array.isArray(v)) {
          for (const c of v) if (c && typeof c.type === 'string') visit(c);
        } else if (typeof v.type === 'string') visit(v);
      }
    }
  };
  visit(ast);
  found.sort((a, b) => a[0] - b[0]);
  for (const [, line] of found) lines.push(line);
}
process.stdout.write(lines.join('\n') + '\n');
