'use strict';
// What the three bundler plug-ins share about resolution: building the Resolver from plug-in
// options, asking it one question the way a bundler asks, and turning the staleness conditions
// of an answer into paths a file watcher can watch.
const fs = require('fs');
const path = require('path');
const { Resolver } = require('../../index.js');

// The condition names the Resolver knows as bits; any other name goes with each call.
const CONDITION_BITS = {
  import: 0x1,
  require: 0x2,
  module: 0x4,
  node: 0x8,
  browser: 0x10,
  worker: 0x20,
  worklet: 0x40,
  electron: 0x80,
  development: 0x100,
  production: 0x200,
  types: 0x400,
  default: 0x800,
  style: 0x1000,
  sass: 0x2000,
  less: 0x4000,
  stylus: 0x8000,
  'react-server': 0x10000,
  source: 0x20000,
};

// Package entry fields as bits of the `entries` option.
const ENTRY_BITS = { main: 0x1, module: 0x2, source: 0x4, browser: 0x8 };

// What a bundler uses for the browser: browser and module conditions (with the import/require
// one the call adds, and "default").
const BROWSER_CONDITIONS = ['browser', 'module'];

function splitConditions(names) {
  let bits = 0;
  const custom = [];
  for (const name of names) {
    if (Object.prototype.hasOwnProperty.call(CONDITION_BITS, name)) bits |= CONDITION_BITS[name];
    else custom.push(name);
  }
  return { bits, custom };
}

function entryBits(fields) {
  let bits = 0;
  for (const name of fields) if (Object.prototype.hasOwnProperty.call(ENTRY_BITS, name)) bits |= ENTRY_BITS[name];
  return bits;
}

/**
 * The settings of one build's Resolver, from the plug-in options (options.d.ts). `defaults` are
 * the host bundler's own choices, used where the user gave none. Node.js rules (mode 2) default
 * to the node condition, as Node does.
 */
function resolverConfig(options = {}, defaults = {}) {
  const pick = (key) => (options[key] !== undefined ? options[key] : defaults[key]);
  const root = path.resolve(pick('root') ?? process.cwd());
  const mode = pick('mode') ?? 1;
  const conditions = splitConditions(pick('conditions') ?? (mode === 2 ? ['node'] : BROWSER_CONDITIONS));
  const resolverOptions = {
    mode,
    packageExports: pick('packageExports') ?? true,
    conditions: conditions.bits,
    typescript: pick('typescript') ?? mode === 1,
  };
  const extensions = pick('extensions');
  if (extensions !== undefined) resolverOptions.extensions = extensions.map((e) => e.replace(/^\./, ''));
  const entries = pick('entries');
  if (entries !== undefined) resolverOptions.entries = typeof entries === 'number' ? entries : entryBits(entries);
  const include = pick('includeNodeModules');
  if (include !== undefined) resolverOptions.includeNodeModules = include;
  return { root, resolverOptions, customConditions: conditions.custom };
}

function createResolver(config) {
  return new Resolver(config.root, config.resolverOptions);
}

const QUERY_OR_HASH = /[?#]/;

/** The file path of a module id: without a leading NUL of virtual ids and without its query. */
function idToPath(id) {
  if (id === undefined || id === null) return undefined;
  const plain = id.startsWith('\0') ? id.slice(1) : id;
  const cut = plain.search(QUERY_OR_HASH);
  const file = cut < 0 ? plain : plain.slice(0, cut);
  return path.isAbsolute(file) ? file : undefined;
}

function isBare(source) {
  return !(
    source.startsWith('./') ||
    source.startsWith('../') ||
    source === '.' ||
    source === '..' ||
    source.startsWith('/') ||
    source.startsWith('#') ||
    source.startsWith('~') ||
    /^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(source)
  );
}

function existsOnDisk(p) {
  try {
    fs.statSync(p);
    return true;
  } catch {
    return false;
  }
}

/**
 * The disk questions of `watchTargets`, memoised for one build (the disk is taken as it was when
 * first asked): whether a path exists, the topmost missing directory of a missing path, and the
 * candidates of a file name looked for upwards. Most imports of a build repeat them.
 */
function watchMemo() {
  const known = new Map();
  const tops = new Map();
  const upward = new Map();
  const exists = (p) => {
    let answer = known.get(p);
    if (answer === undefined) {
      answer = existsOnDisk(p);
      known.set(p, answer);
    }
    return answer;
  };
  // [topmost missing path, its existing parent]
  const missingTop = (p) => {
    let answer = tops.get(p);
    if (answer === undefined) {
      let top = p;
      let parent = path.dirname(top);
      while (!exists(parent)) {
        const up = path.dirname(parent);
        if (up === parent) break;
        top = parent;
        parent = up;
      }
      answer = [top, parent];
      tops.set(p, answer);
    }
    return answer;
  };
  // The missing candidates of `fileName` in `dir` and above, up to the first that exists.
  const above = (fileName, dir) => {
    const key = `${fileName}\0${dir}`;
    let answer = upward.get(key);
    if (answer === undefined) {
      answer = [];
      for (let d = dir; ; ) {
        const candidate = path.join(d, fileName);
        if (exists(candidate)) break;
        answer.push(candidate);
        const up = path.dirname(d);
        if (up === d) break;
        d = up;
      }
      upward.set(key, answer);
    }
    return answer;
  };
  return { exists, missingTop, above };
}

/**
 * Resolves `source` written in `parent` (undefined for an entry point, taken from `baseDir`).
 * Absolute file paths inside the project or on disk are asked as paths relative to the importer,
 * because a bundler-mode Resolver reads `/x` as relative to the project root; an entry point
 * (or a script of an HTML file) written without `./` is tried as a file first, as bundlers do.
 */
function resolveRequest(resolver, config, { source, parent, specifierType, baseDir }) {
  const from = parent ?? path.join(baseDir ?? config.root, 'index');
  let filename = source;
  if (config.resolverOptions.mode === 1 && path.isAbsolute(source)) {
    const file = source.split(QUERY_OR_HASH)[0];
    if (file.startsWith(config.root + path.sep) || existsOnDisk(file) || existsOnDisk(path.dirname(file))) {
      filename = relativeSpecifier(path.dirname(from), source);
    }
  } else if (parent === undefined || parent.endsWith('.html')) {
    if (isBare(source) && existsOnDisk(path.resolve(path.dirname(from), source))) filename = './' + source;
  }
  const request = { filename, specifierType, parent: from };
  if (config.customConditions.length > 0) {
    // Per-call conditions replace the import/require one the call would add, so it is named here.
    const kind = specifierType === 'commonjs' ? 'require' : 'import';
    request.packageConditions = [kind, ...config.customConditions];
  }
  return resolver.resolve(request);
}

function relativeSpecifier(fromDir, target) {
  const rel = path.relative(fromDir, target);
  return rel.startsWith('..') ? rel : './' + rel;
}

function describeError(error) {
  if (error === undefined || error === null) return 'unknown error';
  switch (error.type) {
    case 'FileNotFound':
      return `file not found: ${error.relative} (from ${error.from})`;
    case 'ModuleNotFound':
      return `package not found: ${error.module}`;
    case 'ModuleEntryNotFound':
      return (
        `the "${error.field}" entry of package ${error.module} (${error.package_path}) ` +
        `names a missing file: ${error.entry_path}`
      );
    case 'ModuleSubpathNotFound':
      return `package ${error.module} (${error.package_path}) has no file for ${error.path}`;
    case 'JsonError':
      return `invalid JSON in ${error.path} at ${error.line}:${error.column}: ${error.message}`;
    case 'IOError':
      return `I/O error: ${error.message}`;
    case 'PackageJsonError':
      return `${error.error} in ${error.path} (package ${error.module})`;
    case 'PackageJsonNotFound':
      return `no package.json found from ${error.from}`;
    case 'UnknownScheme':
      return `unknown scheme ${error.scheme}:`;
    case 'InvalidSpecifier':
      return `invalid specifier (${error.kind}${error.value ? `: ${error.value}` : ''})`;
    case 'TsConfigExtendsNotFound':
      return `the tsconfig.json ${error.tsconfig} extends a missing file: ${describeError(error.error)}`;
    default:
      return error.type ?? JSON.stringify(error);
  }
}

function errorMessage(source, parent, error) {
  const where = parent === undefined ? '' : ` from "${parent}"`;
  return `Could not resolve "${source}"${where}: ${describeError(error)}`;
}

// The part of a glob before its first wildcard, cut at a separator.
function globBase(glob) {
  const wild = glob.search(/[*?[{]/);
  const stem = wild < 0 ? glob : glob.slice(0, wild);
  return stem.endsWith(path.sep) ? stem.slice(0, -1) : path.dirname(stem);
}

/**
 * What to watch so that every change and creation condition of `result` is seen:
 * - `files`: the files whose change matters;
 * - `missing`: for each file whose creation matters, its topmost missing directory (or the file
 *   itself when its directory exists): watchers notice creations only where the parent exists,
 *   and a watched missing directory reports the files later created anywhere inside it;
 * - `globBases`: the existing fixed base directory of each glob, whose whole tree matters;
 * - `dirs`: existing directories whose listing matters (the parents of `missing` and the glob
 *   bases), for watchers that watch directory listings.
 * A file name looked for in every directory above a path counts only below the first directory
 * that has it: above that, a new file would not be found first. `memo` holds the build's disk
 * answers (`watchMemo`).
 */
function watchTargets(result, memo = watchMemo()) {
  const missing = new Set();
  const globBases = new Set();
  const dirs = new Set();
  const watchMissing = (p) => {
    const [top, parent] = memo.missingTop(p);
    missing.add(top);
    dirs.add(parent);
  };
  for (const entry of result.invalidateOnFileCreate) {
    if (entry.filePath !== undefined) {
      watchMissing(entry.filePath);
    } else if (entry.fileName !== undefined) {
      for (const candidate of memo.above(entry.fileName, entry.aboveFilePath)) watchMissing(candidate);
    } else if (entry.glob !== undefined) {
      const base = globBase(entry.glob);
      if (memo.exists(base)) {
        globBases.add(base);
        dirs.add(base);
      } else {
        watchMissing(base);
      }
    }
  }
  return { files: result.invalidateOnFileChange, missing: [...missing], globBases: [...globBases], dirs: [...dirs] };
}

module.exports = {
  CONDITION_BITS,
  resolverConfig,
  createResolver,
  resolveRequest,
  errorMessage,
  describeError,
  watchTargets,
  watchMemo,
  idToPath,
  isBare,
};
