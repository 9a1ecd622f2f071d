'use strict';
// Build-time macros inside a bundler: which modules need varlo's transform, and the one call
// that runs it. Hosts call `expandMacros` and use its `runner` for anything the macros left
// behind for the build.
const path = require('path');
const { transform, Type, createMacroRunner } = require('../../index.js');

// A macro import: an import attribute (or assertion) `type: "macro"` or `type: 'macro'`.
const MACRO_ATTRIBUTE = /\b(?:with|assert)\s*\{[^}]*\btype\s*:\s*(?:"macro"|'macro')/;

const SCRIPT_EXTENSION = /\.(?:[cm]?[jt]sx?)$/;

/** Whether `code` may import a macro: a text search, so most modules cost one `includes`. */
function hasMacroImport(code) {
  return code.includes('macro') && MACRO_ATTRIBUTE.test(code);
}

/** The transform's source kind for a file, by its extension; undefined when not a script. */
function typeOfFile(file) {
  const ext = path.extname(file);
  if (!SCRIPT_EXTENSION.test(ext)) return undefined;
  if (ext === '.tsx') return Type.TSX;
  if (ext === '.jsx') return Type.JSX;
  if (ext.endsWith('ts')) return Type.TS;
  return Type.JS;
}

/**
 * Expands the macros of one module. Resolves to null when the module imports no macro (or is
 * not a script), else to `{ code, map, runner }`: the new code, its source map (JSON text) and
 * the macro runner that ran the macros. Rejects with the transform's diagnostics.
 */
async function expandMacros(file, code, createRunner = createMacroRunner) {
  const type = typeOfFile(file);
  if (type === undefined || !hasMacroImport(code)) return null;
  const runner = createRunner(file);
  const out = await transform(type, file, code, runner);
  return { code: out.code, map: out.map, runner };
}

module.exports = { hasMacroImport, typeOfFile, expandMacros };
