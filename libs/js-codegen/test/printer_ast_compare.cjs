// Compares the syntax trees an independent parser builds for original and printed programs,
// ignoring positions, comments and parentheses. Input: a JSON file holding an array of
// { name, lang: "js" | "jsx" | "ts" | "tsx", module, original, printed }.
// Output (stdout, JSON): { compared, skipped, mismatches: [{ name, detail }] }.
'use strict';
const fs = require('fs');
const acorn = require('acorn');
const babel = require('@babel/parser');
const ts = require('typescript');

const DROP = new Set(['start', 'end', 'loc', 'range', 'extra', 'leadingComments',
  'trailingComments', 'innerComments', 'comments', 'tokens', 'errors']);

function normalize(node) {
  if (Array.isArray(node)) return node.map(normalize);
  if (node === null || typeof node !== 'object') {
    return typeof node === 'bigint' ? `${node}n` : node;
  }
  if (node instanceof RegExp) return String(node);
  // Parentheses are not part of the tree.
  if (node.type === 'ParenthesizedExpression') return normalize(node.expression);
  const out = {};
  for (const key of Object.keys(node)) {
    if (DROP.has(key)) continue;
    let v = node[key];
    // Template text is compared by value: `\n` may be written as a real line break.
    if (node.type === 'TemplateElement' && key === 'value') v = { cooked: v.cooked };
    if (key === 'value' && v instanceof RegExp) continue;
    out[key] = normalize(v);
  }
  return out;
}

// Parses with acorn when it reads the text (`parser` "acorn"), else with Babel; the printed
// text is read by the parser that read the original.
function parseEs(text, lang, module, parser) {
  const sourceType = module ? 'module' : 'script';
  if (lang === 'js' && parser !== 'babel') {
    try {
      return { parser: 'acorn', ast: normalize(acorn.parse(text, { ecmaVersion: 'latest',
        sourceType, allowHashBang: true, allowAwaitOutsideFunction: false })) };
    } catch (e) {
      if (parser === 'acorn') throw e;
    }
  }
  const plugins = ['jsx', 'explicitResourceManagement', 'importAttributes', 'sourcePhaseImports',
    'deferredImportEvaluation', 'decoratorAutoAccessors', 'deprecatedImportAssert', 'decorators'];
  const ast = babel.parse(text, { sourceType, plugins, allowReturnOutsideFunction: false,
    errorRecovery: false, createParenthesizedExpressions: false });
  return { parser: 'babel', ast: normalize(ast.program) };
}

function serializeTs(text, lang) {
  const file = ts.createSourceFile(lang === 'tsx' ? 'x.tsx' : 'x.ts', text,
    ts.ScriptTarget.Latest, false, lang === 'tsx' ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  if (file.parseDiagnostics.length) {
    throw new Error(ts.flattenDiagnosticMessageText(file.parseDiagnostics[0].messageText, '\n'));
  }
  const walk = (n) => {
    if (n.kind === ts.SyntaxKind.ParenthesizedExpression ||
        n.kind === ts.SyntaxKind.ParenthesizedType) {
      return walk(n.expression || n.type);
    }
    const out = [ts.SyntaxKind[n.kind]];
    if (typeof n.text === 'string' && n.kind !== ts.SyntaxKind.SourceFile) out.push(n.text);
    if (n.escapedText !== undefined) out.push(String(n.escapedText));
    ts.forEachChild(n, (c) => { out.push(walk(c)); });
    return out;
  };
  return walk(file);
}

function firstDifference(a, b, path) {
  if (typeof a !== typeof b || Array.isArray(a) !== Array.isArray(b)) {
    return `${path}: ${JSON.stringify(a)} vs ${JSON.stringify(b)}`.slice(0, 400);
  }
  if (a === null || typeof a !== 'object') {
    return a === b || (Number.isNaN(a) && Number.isNaN(b)) ? null
      : `${path}: ${JSON.stringify(a)} vs ${JSON.stringify(b)}`.slice(0, 400);
  }
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) {
    const d = firstDifference(a[k], b[k], `${path}.${k}${a && a.type ? `(${a.type})` : ''}`);
    if (d) return d;
  }
  return null;
}

const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const result = { compared: 0, skipped: 0, mismatches: [] };
for (const c of cases) {
  const isTs = c.lang === 'ts' || c.lang === 'tsx';
  let a, parser;
  try {
    if (isTs) {
      a = serializeTs(c.original, c.lang);
    } else {
      ({ ast: a, parser } = parseEs(c.original, c.lang, c.module));
    }
  } catch (e) {
    result.skipped++;  // the oracle does not read the original either
    continue;
  }
  let b;
  try {
    b = isTs ? serializeTs(c.printed, c.lang) : parseEs(c.printed, c.lang, c.module, parser).ast;
  } catch (e) {
    result.mismatches.push({ name: c.name, detail: `printed text does not parse: ${e.message}` });
    continue;
  }
  result.compared++;
  const d = firstDifference(a, b, '');
  if (d) result.mismatches.push({ name: c.name, detail: d });
}
process.stdout.write(JSON.stringify(result));
