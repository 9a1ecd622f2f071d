'use strict';
// The ready-made macro runner: runs macros in this Node process with a macro context as `this`.
const path = require('path');
const { createMacroContext } = require('./macro-context.js');
const { macroModuleUrl, loadMacroModule } = require('./macro-module-loader.js');

function messageOf(error) {
  if (error instanceof Error) return error.message;
  try {
    return String(error);
  } catch {
    return 'unknown error';
  }
}

/**
 * A macro runner for `transform` that runs macros in this Node process: the module is loaded with
 * `import()` resolved from the directory of `filename` (the transformed file), and the export is
 * called with a macro context as `this` and the arguments; its value (or the value of its promise)
 * replaces the call. A module that cannot be loaded rejects with kind 1, an export that is missing
 * or throws with kind 2. The runner's `assets` and `invalidations` collect what the macros report.
 */
function createMacroRunner(filename, options = {}) {
  if (typeof filename !== 'string') throw new TypeError('createMacroRunner expects the file name');
  if (options === null || typeof options !== 'object') throw new TypeError('createMacroRunner options must be an object');
  const file = path.resolve(filename);
  const projectRoot = options.projectRoot === undefined ? path.dirname(file) : path.resolve(options.projectRoot);
  const { context, assets, invalidations, record } = createMacroContext(options);
  let resolver;
  const getResolver = () => {
    // Required here: index.js requires this file while it loads.
    if (resolver === undefined) resolver = new (require('../index.js').Resolver)(projectRoot, { mode: 2, packageExports: true });
    return resolver;
  };
  const modules = new Map();
  function load(source) {
    let loading = modules.get(source);
    if (loading === undefined) {
      loading = Promise.resolve().then(() => loadMacroModule(macroModuleUrl(file, source, getResolver), getResolver, record));
      modules.set(source, loading);
    }
    return loading;
  }
  async function runMacro(_err, source, exportName, args) {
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
      return await fn.apply(context, args);
    } catch (error) {
      throw { kind: 2, message: messageOf(error) };
    }
  }
  runMacro.assets = assets;
  runMacro.invalidations = invalidations;
  return runMacro;
}

module.exports = { createMacroRunner };
