'use strict';
// `varlo/vite`: the Rollup plug-in run before Vite's own resolution, configured from Vite's
// resolve options of each environment (client, SSR, ...), leaving Vite what Vite owns.
const path = require('path');
const { createRollupPlugin } = require('./rollup-plugin.js');
const { resolverConfig, isBare } = require('./resolution.js');
const { createRollupMacros } = require('./rollup-macros.js');
const { cssId } = require('./macro-outputs.js');

const DEV_PROD = 'development|production';

// Vite-internal module ids that only Vite's own plug-ins can answer.
function isViteInternal(source) {
  return source.startsWith('/@') || source.startsWith('virtual:') || source.startsWith('data:');
}

// Whether `file` belongs to the package that `source` names (not to a package it is aliased to).
function inNamedPackage(file, source) {
  return file.includes(`${path.sep}node_modules${path.sep}${packageName(source)}${path.sep}`);
}

function packageName(source) {
  const parts = source.split('/');
  return source.startsWith('@') ? parts.slice(0, 2).join('/') : parts[0];
}

function matchesList(list, name, source) {
  const items = Array.isArray(list) ? list : [list];
  return items.some((item) =>
    item instanceof RegExp ? item.test(source) || item.test(name) : item === name || item === source,
  );
}

// Whether Vite would leave this dependency to Node's loader in a server environment.
function externalisedBySsr(resolve, source) {
  if (resolve.noExternal === true) return false;
  const name = packageName(source);
  if (resolve.noExternal && matchesList(resolve.noExternal, name, source)) return false;
  return true;
}

/** Returns the Vite plug-in; options as in vite.d.ts (they override what Vite's config says). */
function varlo(options = {}) {
  let viteConfig;
  const environmentOf = (ctx) => ctx.environment;
  const isServer = (ctx) => {
    const env = environmentOf(ctx);
    return env ? env.config.consumer === 'server' : false;
  };

  let devServer;
  // The macros' CSS goes through Vite's own CSS pipeline, as virtual CSS modules. The dev server
  // would take a transform's watch files for imports of the module, so it watches them itself,
  // and `handleHotUpdate` below maps their changes to the modules.
  const macros = createRollupMacros({
    cssModules: true,
    watchFile: (ctx, p) => (devServer ? devServer.watcher.add(p) : ctx.addWatchFile(p)),
  });
  const plugin = createRollupPlugin(options, {
    name: 'varlo',
    enforce: 'pre',
    macros,
    keyFor(ctx) {
      const env = environmentOf(ctx);
      return env ? env.name : '';
    },
    configFor(ctx) {
      const env = environmentOf(ctx);
      const resolve = (env ? env.config.resolve : viteConfig && viteConfig.resolve) ?? {};
      const production = viteConfig ? viteConfig.isProduction : process.env.NODE_ENV === 'production';
      const conditions = (resolve.conditions ?? ['module', 'browser', DEV_PROD]).map((c) =>
        c === DEV_PROD ? (production ? 'production' : 'development') : c,
      );
      // Server environments take no browser field, as Vite's own server main fields.
      const mainFields = resolve.mainFields ?? (isServer(ctx) ? ['module'] : ['browser', 'module']);
      const defaults = {
        root: viteConfig ? viteConfig.root : process.cwd(),
        conditions,
        entries: ['main', ...mainFields],
      };
      if (resolve.extensions) defaults.extensions = resolve.extensions;
      return resolverConfig(options, defaults);
    },
    skip(ctx, source, importer) {
      if (isViteInternal(source)) return true;
      const env = environmentOf(ctx);
      const optimizer = env && env.mode === 'dev' ? env.depsOptimizer : undefined;
      // Modules inside Vite's pre-bundled copies import each other by Vite's rules.
      return optimizer !== undefined && importer !== undefined && optimizer.isOptimizedDepFile(importer);
    },
    defer(ctx, source, importer, result) {
      const resolution = result.resolution;
      // Vite can only take over a dependency it would find under the same name.
      if (!isBare(source) || resolution.type !== 'Path' || !inNamedPackage(resolution.value, source)) return false;
      const env = environmentOf(ctx);
      if (env === undefined) return false;
      // The dev server serves dependencies from its optimized copies (.vite/deps).
      if (env.mode === 'dev' && env.depsOptimizer && !isServer(ctx)) return true;
      // Server builds keep dependencies external unless told otherwise.
      return isServer(ctx) && externalisedBySsr(env.config.resolve, source);
    },
  });
  plugin.configResolved = (config) => {
    viteConfig = config;
  };
  plugin.configureServer = (server) => {
    devServer = server;
  };
  // Dev server: a file the macros of a module depend on changed (or appeared): transform that
  // module again, and load its CSS module again after it.
  plugin.handleHotUpdate = ({ file, server, modules }) => {
    const affected = macros.affectedBy(file);
    if (affected.length === 0) return undefined;
    const graph = server.moduleGraph;
    const update = new Set(modules);
    for (const changed of affected) {
      for (const mod of graph.getModulesByFile(changed) ?? []) {
        graph.invalidateModule(mod);
        update.add(mod);
      }
      const css = graph.getModuleById(cssId(changed));
      if (css) graph.invalidateModule(css);
    }
    return [...update];
  };
  return plugin;
}

module.exports = varlo;
module.exports.default = varlo;
