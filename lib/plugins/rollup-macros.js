'use strict';
// Build-time macros in a Rollup-style host (Rollup, Vite): the transform with the macro context,
// the assets the macros add (CSS and virtual modules), and the files the macros depend on.
const { watchTargets } = require('./resolution.js');
const { createMacroRunner } = require('../macro-runner.js');
const { expandMacros } = require('./macros.js');
const {
  MacroOutputs,
  reportOf,
  isStale,
  parseVirtualId,
  resolveVirtual,
  assetModuleCode,
  virtualImports,
  withImports,
} = require('./macro-outputs.js');

/**
 * The macro side of the plug-in. `cssModules` true (Vite): a file's CSS becomes a virtual CSS
 * module it imports, for the host's CSS pipeline; false (Rollup): the build's CSS is emitted as one
 * .css asset. Any other asset becomes a virtual module exporting its content. `watchFile(ctx, p)`
 * replaces `ctx.addWatchFile(p)` for the macros' dependencies.
 */
function createRollupMacros({ cssModules, watchFile = (ctx, p) => ctx.addWatchFile(p) }) {
  const outputs = new MacroOutputs();

  // The report of `file` in this build: the one its module carries (also when the module came
  // from a cache; none when its last transform found no macros), else the last transform's.
  function reportFor(ctx, file) {
    const info = ctx.getModuleInfo ? ctx.getModuleInfo(file) : null;
    if (info && info.meta) return info.meta.varlo;
    return outputs.get(file);
  }

  return {
    /** Runs the macros of a module; null leaves it untouched. `build` holds `config` and `watch`. */
    async transform(ctx, id, code, build) {
      if (id.startsWith('\0') || /[?#]/.test(id)) return null;
      const watchReports = (invalidations) => {
        for (const file of invalidations.fileChange) watchFile(ctx, file);
        if (ctx.meta && ctx.meta.watchMode) {
          const targets = watchTargets({ invalidateOnFileCreate: invalidations.fileCreate }, build.watch);
          for (const p of [...targets.missing, ...targets.globBases]) watchFile(ctx, p);
        }
      };
      let runner;
      const createRunner = (file) => (runner = createMacroRunner(file, { projectRoot: build.config.root }));
      let out;
      try {
        out = await expandMacros(id, code, createRunner);
      } catch (error) {
        outputs.set(id, undefined);
        // What the failed macros read: a watcher rebuilds once it is mended.
        if (runner !== undefined) watchReports(runner.invalidations);
        ctx.error({ message: error.message, id });
      }
      if (out === null) {
        outputs.set(id, undefined);
        return null;
      }
      const report = reportOf(out.runner);
      outputs.set(id, report);
      watchReports(report.invalidations);
      const expanded = withImports(out.code, virtualImports(id, report, { css: cssModules }));
      return { code: expanded, map: out.map, meta: { varlo: report } };
    },

    /** The id of a virtual module the transformed code imports, or null. */
    resolveId(source) {
      return resolveVirtual(source) ?? null;
    },

    /** The code of a virtual module, or null for other ids. */
    load(ctx, id) {
      const virtual = parseVirtualId(id);
      if (virtual === undefined) return null;
      const report = reportFor(ctx, virtual.file);
      if (report === undefined) ctx.error(`varlo: no macro assets known for ${virtual.file}`);
      if (virtual.kind === 'css') return report.css;
      const asset = report.assets[virtual.index];
      if (asset === undefined) ctx.error(`varlo: no macro asset ${virtual.index} for ${virtual.file}`);
      return assetModuleCode(asset);
    },

    /** The transformed files whose macros depend on `changed`. */
    affectedBy(changed) {
      return outputs.affectedBy(changed);
    },

    /** Whether a module kept from an earlier build must be transformed again for its macros. */
    isStale(meta) {
      return meta !== undefined && meta !== null && meta.varlo !== undefined && isStale(meta.varlo);
    },

    /** Rollup: the CSS of the build's modules, in bundle order, as one emitted .css asset. */
    generateBundle(ctx, bundle) {
      if (cssModules) return;
      const parts = [];
      const seen = new Set();
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== 'chunk') continue;
        for (const id of chunk.moduleIds) {
          if (seen.has(id)) continue;
          seen.add(id);
          const report = reportFor(ctx, id);
          if (report !== undefined && report.css !== '') parts.push(report.css);
        }
      }
      if (parts.length > 0) ctx.emitFile({ type: 'asset', name: 'varlo.css', source: parts.join('') });
    },
  };
}

module.exports = { createRollupMacros };
