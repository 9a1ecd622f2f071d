'use strict';
// The Rollup plug-in (also the body of the Vite one): resolution through one Resolver per build
// and build-time macros through varlo's transform.
const {
  resolverConfig,
  createResolver,
  resolveRequest,
  errorMessage,
  watchTargets,
  watchMemo,
  idToPath,
  isBare,
} = require('./resolution.js');
const { createRollupMacros } = require('./rollup-macros.js');

const EMPTY_PREFIX = '\0varlo-empty:';
const GLOBAL_PREFIX = '\0varlo-global:';
const SCRIPT_ID = /\.[cm]?[jt]sx?$/;

/**
 * The import kind of one resolveId call: CommonJS for requires that @rollup/plugin-commonjs
 * forwards, and for those that rolldown (Vite's bundler) reads itself and names by kind.
 */
function specifierTypeOf(options) {
  if (!options) return 'esm';
  if (options.kind === 'require-call') return 'commonjs';
  const custom = options.custom && options.custom['node-resolve'];
  return custom && custom.isRequire ? 'commonjs' : 'esm';
}

/**
 * Builds the plug-in. `host` adapts it to Vite: `name`, `enforce`, `configFor(ctx)` returning the
 * resolver settings of the calling build (environment), `keyFor(ctx)` naming that build,
 * `skip(ctx, source, importer)` true for imports the host answers unasked, and
 * `defer(ctx, source, importer, result)` true for answers the host keeps for itself, and
 * `macros` the macro side (`createRollupMacros`) when the host sets it up itself.
 */
function createRollupPlugin(options = {}, host = {}) {
  const baseConfig = host.configFor ? undefined : resolverConfig(options);
  const builds = new Map();
  // Watched path -> module ids whose cached answers depend on it; ids to re-resolve next build.
  const dependents = new Map();
  const stale = new Set();
  const macros = host.macros ?? createRollupMacros({ cssModules: false });

  const keyOf = (ctx) => (host.keyFor ? host.keyFor(ctx) : '');
  function startBuild(ctx) {
    const config = host.configFor ? host.configFor(ctx) : baseConfig;
    const build = { config, resolver: createResolver(config), watch: watchMemo() };
    builds.set(keyOf(ctx), build);
    return build;
  }
  const buildOf = (ctx) => builds.get(keyOf(ctx)) ?? startBuild(ctx);

  function watch(ctx, build, importer, result) {
    const watchMode = ctx.meta && ctx.meta.watchMode;
    // Creations matter only to a watcher; outside watch mode they cost disk questions.
    const lists = [result.invalidateOnFileChange];
    if (watchMode) {
      const targets = watchTargets(result, build.watch);
      lists.push(targets.missing, targets.globBases);
    }
    for (const list of lists) {
      for (const p of list) {
        ctx.addWatchFile(p);
        if (importer === undefined) continue;
        let ids = dependents.get(p);
        if (ids === undefined) dependents.set(p, (ids = new Set()));
        ids.add(importer);
      }
    }
  }

  const plugin = {
    name: host.name ?? 'varlo',

    buildStart() {
      startBuild(this);
    },

    async resolveId(source, importer, resolveOptions) {
      const virtual = macros.resolveId(source);
      if (virtual !== null) return virtual;
      if (source.startsWith('\0')) return null;
      const parent = idToPath(importer);
      if (importer !== undefined && parent === undefined) return null;
      if (host.skip && host.skip(this, source, importer)) return null;
      const build = buildOf(this);
      const specifierType = specifierTypeOf(resolveOptions);
      const result = resolveRequest(build.resolver, build.config, { source, parent, specifierType });
      watch(this, build, importer, result);
      if (result.error !== undefined) {
        // Another plug-in (or the host's own resolution) may know this specifier.
        const other = await this.resolve(source, importer, { ...resolveOptions, skipSelf: true });
        if (other) return other;
        const message = errorMessage(source, importer, result.error);
        // Unresolved packages stay external with a warning, as Rollup does; paths are errors.
        if (isBare(source)) {
          this.warn(message);
          return null;
        }
        this.error(message);
      }
      if (host.defer && host.defer(this, source, importer, result)) return null;
      const resolution = result.resolution;
      switch (resolution.type) {
        case 'Path':
          return {
            id: resolution.value + (result.query ?? ''),
            moduleSideEffects: result.sideEffects ? null : false,
          };
        case 'Builtin': {
          const { scheme, module } = resolution.value;
          return { id: scheme ? `${scheme}:${module}` : module, external: true };
        }
        case 'External':
          return { id: source, external: true };
        case 'Empty':
          return { id: EMPTY_PREFIX + source, moduleSideEffects: false, syntheticNamedExports: true };
        case 'Global':
          return { id: GLOBAL_PREFIX + resolution.value, moduleSideEffects: false, syntheticNamedExports: true };
        default:
          return null;
      }
    },

    load(id) {
      const virtual = macros.load(this, id);
      if (virtual !== null) return virtual;
      let value;
      if (id.startsWith(EMPTY_PREFIX)) value = '{}';
      else if (id.startsWith(GLOBAL_PREFIX)) value = `globalThis[${JSON.stringify(id.slice(GLOBAL_PREFIX.length))}]`;
      else return null;
      // rolldown (Vite) has no synthetic named exports but reads CommonJS itself, whose named
      // imports are the object's properties; Rollup gets the ES module form.
      return this.meta && this.meta.rolldownVersion ? `module.exports = ${value};` : `export default ${value};`;
    },

    transform: {
      // Hosts that read hook filters (Rollup, Vite) skip the call for modules without the word.
      filter: { id: SCRIPT_ID, code: 'macro' },
      handler(code, id) {
        return macros.transform(this, id, code, buildOf(this));
      },
    },

    watchChange(id) {
      for (const [p, ids] of dependents) {
        if (id === p || id.startsWith(p + '/')) for (const importer of ids) stale.add(importer);
      }
      for (const file of macros.affectedBy(id)) stale.add(file);
    },

    shouldTransformCachedModule({ id, meta }) {
      return stale.has(id) || macros.isStale(meta);
    },

    generateBundle(_outputOptions, bundle) {
      macros.generateBundle(this, bundle);
    },

    buildEnd() {
      stale.clear();
      builds.delete(keyOf(this));
    },
  };
  if (host.enforce) plugin.enforce = host.enforce;
  return plugin;
}

module.exports = { createRollupPlugin, specifierTypeOf };
