'use strict';
// Loads the prebuilt add-on for this platform, or else the one `npm install` built from source.
const path = require('path');
const { pathToFileURL } = require('url');
const { createRequire, builtinModules } = require('module');
const { loadBinding } = require('./lib/load-binding.js');

const binding = loadBinding();

function messageOf(error) {
  if (error instanceof Error) return error.message;
  try {
    return String(error);
  } catch {
    return 'unknown error';
  }
}

const URL_SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;

// The URL that `import()` gets for `source` written in `filename`.
function macroModuleUrl(filename, source, state) {
  if (builtinModules.includes(source)) return `node:${source}`;
  if (URL_SCHEME.test(source)) return source;
  if (path.isAbsolute(source)) return pathToFileURL(source).href;
  const dir = path.dirname(filename);
  if (source === '.' || source === '..' || source.startsWith('./') || source.startsWith('../')) {
    return pathToFileURL(path.resolve(dir, source)).href;
  }
  // A package: Node's rules for an `import` (exports with the import condition).
  if (state.resolver === undefined) {
    state.resolver = new binding.Resolver(dir, { mode: 2, packageExports: true });
  }
  const result = state.resolver.resolve({ filename: source, specifierType: 'esm', parent: filename });
  if (result.error === undefined) {
    const r = result.resolution;
    if (r.type === 'Path') return pathToFileURL(r.value).href;
    if (r.type === 'Builtin') return r.value.scheme ? `${r.value.scheme}:${r.value.module}` : `node:${r.value.module}`;
  }
  // Packages only `require` can find (no import condition, custom loaders).
  return pathToFileURL(createRequire(filename).resolve(source)).href;
}

/**
 * A macro runner for `transform` that runs macros in this Node process: the module is loaded with
 * `import()` resolved from the directory of `filename` (the transformed file), and the export is
 * called with the arguments; its value (or the value of its promise) replaces the call. A module
 * that cannot be loaded rejects with kind 1, an export that is missing or throws with kind 2.
 */
function createMacroRunner(filename) {
  if (typeof filename !== 'string') throw new TypeError('createMacroRunner expects the file name');
  const file = path.resolve(filename);
  const state = { resolver: undefined, modules: new Map() };
  function load(source) {
    let loading = state.modules.get(source);
    if (loading === undefined) {
      loading = Promise.resolve().then(() => import(macroModuleUrl(file, source, state)));
      state.modules.set(source, loading);
    }
    return loading;
  }
  return async function runMacro(_err, source, exportName, args) {
    let namespace;
    try {
      namespace = await load(source);
    } catch (error) {
      throw { kind: 1, message: messageOf(error) };
    }
    let fn = namespace[exportName];
    // A CommonJS module whose exports the loader could not list statically.
    if (fn === undefined && namespace.default != null && exportName !== 'default') {
      fn = namespace.default[exportName];
    }
    if (typeof fn !== 'function') {
      const what = fn === undefined ? 'has no export' : 'exports a non-function as';
      throw { kind: 2, message: `${source} ${what} \`${exportName}\`` };
    }
    try {
      return await fn.apply(undefined, args);
    } catch (error) {
      throw { kind: 2, message: messageOf(error) };
    }
  };
}

module.exports = binding;
module.exports.createMacroRunner = createMacroRunner;
