'use strict';
// Loads macro modules with `import()`, afresh once the module or a file it imports has changed on
// disk, and tells which files a module depends on.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { pathToFileURL, fileURLToPath } = require('url');
const { createRequire, builtinModules } = require('module');

const URL_SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;
const RELOAD_PARAM = 'varlo-macro';

// The URL that `import()` gets for `source` written in `filename`.
function macroModuleUrl(filename, source, resolver) {
  if (builtinModules.includes(source)) return `node:${source}`;
  if (URL_SCHEME.test(source)) return source;
  if (path.isAbsolute(source)) return pathToFileURL(source).href;
  const dir = path.dirname(filename);
  if (source === '.' || source === '..' || source.startsWith('./') || source.startsWith('../')) {
    return pathToFileURL(path.resolve(dir, source)).href;
  }
  // A package: Node's rules for an `import` (exports with the import condition).
  const result = resolver().resolve({ filename: source, specifierType: 'esm', parent: filename });
  if (result.error === undefined) {
    const r = result.resolution;
    if (r.type === 'Path') return pathToFileURL(r.value).href;
    if (r.type === 'Builtin') return r.value.scheme ? `${r.value.scheme}:${r.value.module}` : `node:${r.value.module}`;
  }
  // Packages only `require` can find (no import condition, custom loaders).
  return pathToFileURL(createRequire(filename).resolve(source)).href;
}

// Per macro file, for the whole process (Node's module cache is process-wide too): what it was
// loaded with, and the state of those files on disk at the time.
const loaded = new Map();
let lastVersion = 0;
let hooksInstalled = false;

// A file's state: identity, size and times, plus a hash of the content while the times are too
// recent to tell two writes apart (file times tick in coarse steps).
const RECENT_NS = 3_000_000_000n;

function stampOf(file) {
  const s = fs.statSync(file, { bigint: true, throwIfNoEntry: false });
  if (s === undefined) return { stat: '-', hash: undefined };
  const stat = `${s.ino}:${s.size}:${s.mtimeNs}:${s.ctimeNs}`;
  const recent = BigInt(Date.now()) * 1_000_000n - s.mtimeNs < RECENT_NS;
  return { stat, hash: recent ? hashOf(file) : undefined };
}

function hashOf(file) {
  try {
    return crypto.createHash('sha1').update(fs.readFileSync(file)).digest('hex');
  } catch {
    return '-';
  }
}

function unchanged(stamps) {
  for (const [file, stamp] of stamps) {
    const now = stampOf(file);
    if (now.stat !== stamp.stat) return false;
    if (stamp.hash !== undefined && (now.hash ?? hashOf(file)) !== stamp.hash) return false;
    stamp.hash = now.hash;
  }
  return true;
}

function dependenciesOf(file, resolver) {
  try {
    const found = resolver().getInvalidations(file);
    return {
      fileChange: found.invalidateOnFileChange,
      fileCreate: found.invalidateOnFileCreate,
      startup: found.invalidateOnStartup,
    };
  } catch {
    // A module the walk cannot read (a syntax error): its own file is still what to watch.
    return { fileChange: [], fileCreate: [], startup: false };
  }
}

function isInstalled(file) {
  return file.split(path.sep).includes('node_modules');
}

function installReloadHooks() {
  if (hooksInstalled) return;
  hooksInstalled = true;
  const { register } = require('module');
  // Without module hooks (Node before 20.6) only the macro module itself is reloaded.
  if (typeof register === 'function') register(pathToFileURL(path.join(__dirname, 'macro-reload-hooks.mjs')).href);
}

/**
 * Imports the macro module at `url` and reports through `record` the files it depends on (its own
 * file first). `resolver` returns the Resolver whose walk lists the module's imports.
 */
function loadMacroModule(url, resolver, record) {
  if (!url.startsWith('file:')) return import(url);
  const file = fileURLToPath(url);
  let entry = loaded.get(file);
  if (entry === undefined || !unchanged(entry.stamps)) {
    const deps = dependenciesOf(file, resolver);
    // Installed packages are never loaded again, so their files need no watching here.
    const watched = [file, ...deps.fileChange].filter((f) => !isInstalled(f));
    for (const condition of deps.fileCreate) {
      if (condition.filePath !== undefined && !isInstalled(condition.filePath)) watched.push(condition.filePath);
    }
    const version = entry === undefined ? 0 : ++lastVersion;
    if (version !== 0) {
      // CommonJS files are cached by file name, whatever the URL.
      for (const f of watched) delete require.cache[f];
      installReloadHooks();
    }
    entry = { stamps: new Map(watched.map((f) => [f, stampOf(f)])), version, deps };
    loaded.set(file, entry);
  }
  record.fileChange(file);
  for (const f of entry.deps.fileChange) record.fileChange(f);
  for (const condition of entry.deps.fileCreate) record.fileCreate(condition);
  if (entry.deps.startup) record.startup();
  if (entry.version === 0) return import(url);
  const versioned = new URL(url);
  versioned.searchParams.set(RELOAD_PARAM, String(entry.version));
  return import(versioned.href);
}

module.exports = { macroModuleUrl, loadMacroModule };
