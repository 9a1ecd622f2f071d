'use strict';
// The `this` of every macro run by the ready-made runner: macros report the assets they produce
// and the conditions under which their result goes stale, and the runner keeps both for the
// bundler that asked for the transform.
const path = require('path');

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value;
}

function requireText(method, what, value) {
  if (typeof value !== 'string' || value === '') {
    throw new TypeError(`${method} expects ${what} as a non-empty string, got ${describe(value)}`);
  }
  if (value.includes('\0')) throw new TypeError(`${method} expects ${what} without NUL characters`);
  return value;
}

// Relative paths are taken from the working directory, as `fs` would read them.
function requirePath(method, what, value) {
  return path.resolve(requireText(method, what, value));
}

const CREATE_SHAPES = '{ filePath } | { glob } | { fileName, aboveFilePath }';

function fileCreateCondition(condition) {
  const method = 'invalidateOnFileCreate';
  if (condition === null || typeof condition !== 'object' || Array.isArray(condition)) {
    throw new TypeError(`${method} expects ${CREATE_SHAPES}, got ${describe(condition)}`);
  }
  const has = (key) => condition[key] !== undefined;
  const shapes = [has('filePath'), has('glob'), has('fileName') || has('aboveFilePath')].filter(Boolean).length;
  if (shapes !== 1) throw new TypeError(`${method} expects exactly one of ${CREATE_SHAPES}`);
  if (has('filePath')) return { filePath: requirePath(method, 'filePath', condition.filePath) };
  if (has('glob')) return { glob: requirePath(method, 'glob', condition.glob) };
  return {
    fileName: requireText(method, 'fileName', condition.fileName),
    aboveFilePath: requirePath(method, 'aboveFilePath', condition.aboveFilePath),
  };
}

function createKey(condition) {
  if (condition.filePath !== undefined) return `f\0${condition.filePath}`;
  if (condition.glob !== undefined) return `g\0${condition.glob}`;
  return `n\0${condition.fileName}\0${condition.aboveFilePath}`;
}

function optionalCallback(options, name) {
  const fn = options[name];
  if (fn !== undefined && typeof fn !== 'function') {
    throw new TypeError(`createMacroRunner option \`${name}\` must be a function`);
  }
  return fn;
}

/**
 * The collected reports of one runner and the context object its macros see. Every condition is
 * listed once, in the order of its first report; `onInvalidation` hears each new one, `onAsset`
 * every asset.
 */
function createMacroContext(options) {
  const onAsset = optionalCallback(options, 'onAsset');
  const onInvalidation = optionalCallback(options, 'onInvalidation');
  const assets = [];
  const invalidations = { fileChange: [], fileCreate: [], env: [], startup: false, build: false };
  const seen = new Set();

  function once(key, add, report) {
    if (seen.has(key)) return;
    seen.add(key);
    add();
    if (onInvalidation !== undefined) onInvalidation(report);
  }

  const record = {
    fileChange(file) {
      once(`c\0${file}`, () => invalidations.fileChange.push(file), { type: 'fileChange', path: file });
    },
    fileCreate(condition) {
      once(createKey(condition), () => invalidations.fileCreate.push(condition), { type: 'fileCreate', create: condition });
    },
    env(name) {
      once(`e\0${name}`, () => invalidations.env.push(name), { type: 'env', name });
    },
    startup() {
      once('startup', () => (invalidations.startup = true), { type: 'startup' });
    },
    build() {
      once('build', () => (invalidations.build = true), { type: 'build' });
    },
  };

  // Plain functions closed over the collection, so `const { addAsset } = this` works too.
  const context = Object.freeze({
    addAsset(asset) {
      if (asset === null || typeof asset !== 'object') {
        throw new TypeError(`addAsset expects { type, content }, got ${describe(asset)}`);
      }
      const { type, content } = asset;
      requireText('addAsset', 'type', type);
      if (typeof content !== 'string') {
        throw new TypeError(`addAsset expects content as a string, got ${describe(content)}`);
      }
      const copy = { type, content };
      assets.push(copy);
      if (onAsset !== undefined) onAsset(copy);
    },
    invalidateOnFileChange(file) {
      record.fileChange(requirePath('invalidateOnFileChange', 'a file path', file));
    },
    invalidateOnFileCreate(condition) {
      record.fileCreate(fileCreateCondition(condition));
    },
    invalidateOnEnvChange(name) {
      record.env(requireText('invalidateOnEnvChange', 'a variable name', name));
    },
    invalidateOnStartup() {
      record.startup();
    },
    invalidateOnBuild() {
      record.build();
    },
  });

  return { context, assets, invalidations, record };
}

module.exports = { createMacroContext };
