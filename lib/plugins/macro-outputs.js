'use strict';
// What the macros of each transformed file produced (assets) and depend on (invalidations), kept
// by a bundler plug-in for one build or one watch session: the virtual modules the transformed
// file imports, the CSS of a build, and which files to transform again when a dependency changes.
const fs = require('fs');
const path = require('path');

const CSS_PREFIX = '\0varlo-macro-css:';
const ASSET_PREFIX = '\0varlo-macro-asset:';

// Tells one process from the next, for conditions that hold until the bundler starts again.
const STARTUP = `${process.pid}:${Date.now()}`;

function mtimeOf(file) {
  const stat = fs.statSync(file, { throwIfNoEntry: false });
  return stat === undefined ? -1 : stat.mtimeMs;
}

/**
 * The plain-object form of a file's reports, small enough to travel (as JSON) in a bundler's
 * module cache: the CSS joined, the other assets, the conditions, and what they looked like now.
 */
function reportOf(runner) {
  const css = runner.assets.filter((a) => a.type === 'css').map((a) => a.content);
  const others = runner.assets.filter((a) => a.type !== 'css');
  const { invalidations } = runner;
  return {
    css: css.join(''),
    assets: others,
    invalidations,
    seen: {
      mtimes: invalidations.fileChange.map(mtimeOf),
      env: invalidations.env.map((name) => process.env[name] ?? null),
      startup: STARTUP,
    },
  };
}

/** Whether a transform kept from an earlier build must run again before it is used. */
function isStale(report) {
  const { invalidations, seen } = report;
  if (invalidations.build) return true;
  if (invalidations.startup && seen.startup !== STARTUP) return true;
  if (invalidations.env.some((name, i) => (process.env[name] ?? null) !== seen.env[i])) return true;
  if (invalidations.fileChange.some((file, i) => mtimeOf(file) !== seen.mtimes[i])) return true;
  return invalidations.fileCreate.some((c) => c.filePath !== undefined && fs.existsSync(c.filePath));
}

function cssId(file) {
  return `${CSS_PREFIX}${file}.css`;
}

function assetId(file, index, type) {
  return `${ASSET_PREFIX}${file}?index=${index}&type=${encodeURIComponent(type)}`;
}

/** The transformed file and the position of the asset, for a virtual id; undefined for other ids. */
function parseVirtualId(id) {
  if (id.startsWith(CSS_PREFIX) && id.endsWith('.css')) {
    return { kind: 'css', file: id.slice(CSS_PREFIX.length, -'.css'.length) };
  }
  if (id.startsWith(ASSET_PREFIX)) {
    const query = id.lastIndexOf('?');
    const params = new URLSearchParams(id.slice(query + 1));
    const index = Number(params.get('index'));
    if (query < 0 || !Number.isInteger(index) || index < 0) return undefined;
    return { kind: 'asset', file: id.slice(ASSET_PREFIX.length, query), index };
  }
  return undefined;
}

/** The module that an asset other than CSS becomes: its content as the default export. */
function assetModuleCode(asset) {
  return `export const type = ${JSON.stringify(asset.type)};\nexport default ${JSON.stringify(asset.content)};\n`;
}

/**
 * Import statements for the virtual modules of a report; `css` says whether CSS is imported too.
 * The specifiers are the ids without their leading NUL, which `resolveVirtual` adds back.
 */
function virtualImports(file, report, { css }) {
  const ids = [];
  if (css && report.css !== '') ids.push(cssId(file));
  report.assets.forEach((asset, index) => ids.push(assetId(file, index, asset.type)));
  return ids.map((id) => `import ${JSON.stringify(id.slice(1))};\n`).join('');
}

/** `code` followed by `imports`: imports are hoisted anyway, and a source map keeps its lines. */
function withImports(code, imports) {
  if (imports === '') return code;
  return code === '' || code.endsWith('\n') ? code + imports : `${code}\n${imports}`;
}

/** The id of a virtual module imported by `virtualImports`, or undefined for any other specifier. */
function resolveVirtual(source) {
  if (source.startsWith(CSS_PREFIX.slice(1)) || source.startsWith(ASSET_PREFIX.slice(1))) {
    const id = `\0${source}`;
    if (parseVirtualId(id) !== undefined) return id;
  }
  return undefined;
}

/**
 * The reports of the files transformed so far, and the reverse map from each dependency to the
 * files whose macros depend on it.
 */
class MacroOutputs {
  constructor() {
    this.reports = new Map();
    this.dependents = new Map();
  }

  /** Replaces what is known about `file` with `report` (undefined: the file has no macros now). */
  set(file, report) {
    const previous = this.reports.get(file);
    if (previous !== undefined) {
      for (const dep of previous.invalidations.fileChange) this.dependents.get(dep)?.delete(file);
    }
    if (report === undefined) {
      this.reports.delete(file);
      return;
    }
    this.reports.set(file, report);
    for (const dep of report.invalidations.fileChange) {
      let files = this.dependents.get(dep);
      if (files === undefined) this.dependents.set(dep, (files = new Set()));
      files.add(file);
    }
  }

  get(file) {
    return this.reports.get(file);
  }

  /** The transformed files to run again after `changed` was changed, deleted or created. */
  affectedBy(changed) {
    const files = new Set(this.dependents.get(changed) ?? []);
    for (const [file, report] of this.reports) {
      if (report.invalidations.fileCreate.some((c) => createMatches(c, changed))) files.add(file);
    }
    return [...files];
  }
}

// Whether creating `file` meets the condition.
function createMatches(condition, file) {
  if (condition.filePath !== undefined) return condition.filePath === file;
  if (condition.fileName !== undefined) {
    // A file of that name in the directory of `aboveFilePath` or any directory above it.
    const suffix = path.sep + condition.fileName;
    if (!file.endsWith(suffix)) return false;
    const dir = file.slice(0, -suffix.length) || path.sep;
    const above = condition.aboveFilePath;
    return above === dir || above.startsWith(dir.endsWith(path.sep) ? dir : dir + path.sep);
  }
  return globRegExp(condition.glob).test(file);
}

// `*` and `?` within one path segment, `**` across segments, `{a,b}` alternatives, `[...]` classes.
function globRegExp(glob) {
  let source = '';
  let braces = 0;
  for (let i = 0; i < glob.length; i++) {
    const c = glob[i];
    if (c === '*') {
      if (glob[i + 1] === '*') {
        i++;
        if (glob[i + 1] === '/') {
          i++;
          source += '(?:.*/)?';
        } else {
          source += '.*';
        }
      } else {
        source += '[^/]*';
      }
    } else if (c === '?') source += '[^/]';
    else if (c === '{') {
      braces++;
      source += '(?:';
    } else if (c === '}' && braces > 0) {
      braces--;
      source += ')';
    } else if (c === ',' && braces > 0) source += '|';
    else if (c === '[') {
      const end = glob.indexOf(']', i + 2);
      if (end < 0) source += '\\[';
      else {
        const body = glob.slice(i + 1, end).replace(/^!/, '^').replace(/\\/g, '\\\\');
        source += `[${body}]`;
        i = end;
      }
    } else if (c === '\\' && i + 1 < glob.length) {
      i++;
      source += glob[i].replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
    } else source += c.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
  }
  if (braces > 0) return /(?!)/;
  return new RegExp(`^${source}$`);
}

module.exports = {
  MacroOutputs,
  reportOf,
  isStale,
  cssId,
  assetId,
  parseVirtualId,
  assetModuleCode,
  virtualImports,
  withImports,
  resolveVirtual,
  createMatches,
};
