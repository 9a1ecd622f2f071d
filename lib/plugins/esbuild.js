'use strict';
// `varlo/esbuild`: every import resolved through varlo (one Resolver per build) and the modules
// that import macros expanded by varlo's transform.
const fs = require('fs');
const path = require('path');
const {
  resolverConfig,
  createResolver,
  resolveRequest,
  errorMessage,
  watchTargets,
  watchMemo,
  isBare,
} = require('./resolution.js');
const { createMacroRunner } = require('../macro-runner.js');
const { expandMacros, hasMacroImport } = require('./macros.js');
const {
  MacroOutputs,
  reportOf,
  parseVirtualId,
  assetModuleCode,
  virtualImports,
  withImports,
} = require('./macro-outputs.js');

const EMPTY = 'varlo-empty';
const GLOBAL = 'varlo-global';
// The macros' assets: CSS for esbuild's CSS loader, other types as modules exporting them.
const MACRO_ASSET = 'varlo-macro';
const MACRO_SPECIFIER = /^varlo-macro-(?:css|asset):/;

// esbuild's import kinds: requires are CommonJS, CSS references are URLs.
const SPECIFIER_TYPES = {
  'require-call': 'commonjs',
  'require-resolve': 'commonjs',
  'import-rule': 'url',
  'composes-from': 'url',
  'url-token': 'url',
};

// The loader esbuild would pick for a script by its extension.
const LOADERS = {
  '.js': 'js',
  '.mjs': 'js',
  '.cjs': 'js',
  '.jsx': 'jsx',
  '.ts': 'ts',
  '.mts': 'ts',
  '.cts': 'ts',
  '.tsx': 'tsx',
};

function inlineMap(code, map) {
  return `${code}\n//# sourceMappingURL=data:application/json;base64,${Buffer.from(map).toString('base64')}\n`;
}

/** Returns the esbuild plug-in; options as in esbuild.d.ts. */
function varlo(options = {}) {
  return {
    name: 'varlo',
    setup(build) {
      const initial = build.initialOptions;
      const defaults = { root: initial.absWorkingDir ?? process.cwd() };
      // esbuild's own: the platform's condition, then "module" or the configured ones.
      const platform = initial.platform === 'node' ? 'node' : 'browser';
      defaults.conditions = [platform, ...(initial.conditions ?? ['module'])];
      if (platform === 'node') defaults.entries = ['main', 'module'];
      const config = resolverConfig(options, defaults);
      let resolver;
      let memo;
      // esbuild watches every path any answer of the build names, so each is sent once.
      let sent;
      const unsent = (paths, kind) => paths.filter((p) => !sent[kind].has(p) && sent[kind].add(p));
      const outputs = new MacroOutputs();
      build.onStart(() => {
        resolver = createResolver(config);
        memo = watchMemo();
        sent = { files: new Set(), dirs: new Set() };
      });

      build.onResolve({ filter: MACRO_SPECIFIER }, (args) => {
        if (parseVirtualId(`\0${args.path}`) === undefined) return undefined;
        return { path: args.path, namespace: MACRO_ASSET };
      });
      build.onLoad({ filter: /.*/, namespace: MACRO_ASSET }, (args) => {
        const virtual = parseVirtualId(`\0${args.path}`);
        const report = outputs.get(virtual.file);
        const asset = virtual.kind === 'css' ? undefined : report && report.assets[virtual.index];
        if (report === undefined || (virtual.kind !== 'css' && asset === undefined)) {
          return { errors: [{ text: `varlo: no macro asset ${args.path}` }] };
        }
        if (virtual.kind === 'css') return { contents: report.css, loader: 'css' };
        return { contents: assetModuleCode(asset), loader: 'js' };
      });

      build.onResolve({ filter: /.*/ }, (args) => {
        if (args.namespace !== 'file' && args.namespace !== '') return undefined;
        const specifierType = SPECIFIER_TYPES[args.kind] ?? 'esm';
        const parent = args.importer === '' ? undefined : args.importer;
        const result = resolveRequest(resolver, config, {
          source: args.path,
          parent,
          specifierType,
          baseDir: args.resolveDir || config.root,
        });
        const targets = watchTargets(result, memo);
        const watch = { watchFiles: unsent(targets.files, 'files'), watchDirs: unsent(targets.dirs, 'dirs') };
        if (result.error !== undefined) {
          // URLs of schemes varlo does not know (data:, https:) are esbuild's to judge.
          if (result.error.type === 'UnknownScheme') return undefined;
          const text = errorMessage(args.path, parent, result.error);
          // Unresolved packages are left to the runtime with a warning; paths are errors.
          if (isBare(args.path)) return { path: args.path, external: true, warnings: [{ text }], ...watch };
          return { errors: [{ text }], ...watch };
        }
        const resolution = result.resolution;
        switch (resolution.type) {
          case 'Path':
            return {
              path: resolution.value,
              suffix: result.query,
              sideEffects: result.sideEffects ? undefined : false,
              ...watch,
            };
          case 'Builtin': {
            const { scheme, module } = resolution.value;
            return { path: scheme ? `${scheme}:${module}` : module, external: true, ...watch };
          }
          case 'External':
            return { path: args.path, external: true, ...watch };
          case 'Empty':
            return { path: args.path, namespace: EMPTY, sideEffects: false, ...watch };
          case 'Global':
            return { path: resolution.value, namespace: GLOBAL, sideEffects: false, ...watch };
          default:
            return undefined;
        }
      });

      build.onLoad({ filter: /.*/, namespace: EMPTY }, () => ({ contents: 'module.exports = {};', loader: 'js' }));
      build.onLoad({ filter: /.*/, namespace: GLOBAL }, (args) => ({
        contents: `module.exports = globalThis[${JSON.stringify(args.path)}];`,
        loader: 'js',
      }));

      build.onLoad({ filter: /\.[cm]?[jt]sx?$/ }, async (args) => {
        if (args.namespace !== 'file') return undefined;
        const code = fs.readFileSync(args.path, 'utf8');
        if (!hasMacroImport(code)) return undefined;
        const watchOf = ({ fileChange, fileCreate }) => {
          const targets = watchTargets({ invalidateOnFileChange: fileChange, invalidateOnFileCreate: fileCreate }, memo);
          return { watchFiles: unsent(targets.files, 'files'), watchDirs: unsent(targets.dirs, 'dirs') };
        };
        let runner;
        const createRunner = (file) => (runner = createMacroRunner(file, { projectRoot: config.root }));
        let out;
        try {
          out = await expandMacros(args.path, code, createRunner);
        } catch (error) {
          // What the failed macros read: watch mode rebuilds once it is mended.
          return { errors: [{ text: error.message }], ...(runner ? watchOf(runner.invalidations) : {}) };
        }
        if (out === null) return undefined;
        const report = reportOf(out.runner);
        outputs.set(args.path, report);
        const imports = virtualImports(args.path, report, { css: true });
        return {
          contents: inlineMap(withImports(out.code, imports), out.map),
          loader: LOADERS[path.extname(args.path)] ?? 'js',
          resolveDir: path.dirname(args.path),
          ...watchOf(report.invalidations),
        };
      });
    },
  };
}

module.exports = varlo;
module.exports.default = varlo;
