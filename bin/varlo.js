#!/usr/bin/env node
'use strict';
// Command-line front end of varlo: runs one job of the add-on and prints its answer.

const path = require('path');

const USAGE_HEAD = 'usage: varlo <command> [arguments]\n\ncommands:\n';

class UsageError extends Error {}

// Splits argv into positional arguments and --options. `optionKinds` maps an option name to
// 'string' (takes a value) or 'boolean' (a switch).
function parseArgs(argv, optionKinds) {
  const positional = [];
  const options = {};
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--') {
      positional.push(...argv.slice(i + 1));
      break;
    }
    if (!arg.startsWith('--') || arg === '-') {
      positional.push(arg);
      continue;
    }
    let name = arg.slice(2);
    let value;
    const eq = name.indexOf('=');
    if (eq !== -1) {
      value = name.slice(eq + 1);
      name = name.slice(0, eq);
    }
    const kind = optionKinds[name];
    if (kind === undefined) throw new UsageError(`unknown option --${name}`);
    if (kind === 'boolean') {
      if (value !== undefined) throw new UsageError(`option --${name} takes no value`);
      options[name] = true;
    } else {
      if (value === undefined) {
        if (i + 1 >= argv.length) throw new UsageError(`option --${name} needs a value`);
        value = argv[++i];
      }
      options[name] = value;
    }
  }
  return { positional, options };
}

function loadBinding() {
  return require(path.join(__dirname, '..', 'index.js'));
}

function describeResolution(resolution) {
  switch (resolution.type) {
    case 'Path':
      return resolution.value;
    case 'Builtin':
      return resolution.value.scheme
        ? `built-in ${resolution.value.scheme}:${resolution.value.module}`
        : `built-in ${resolution.value.module}`;
    case 'Global':
      return `global variable ${resolution.value}`;
    case 'External':
      return 'external (left to the runtime)';
    case 'Empty':
      return 'empty module';
    default:
      return JSON.stringify(resolution);
  }
}

function describeError(error, indent = '') {
  const fields = Object.entries(error).filter(([key]) => key !== 'type' && key !== 'error');
  const lines = [`${indent}${error.type}`];
  for (const [key, value] of fields) lines.push(`${indent}  ${key}: ${value}`);
  if (error.error !== undefined) {
    if (typeof error.error === 'object') {
      lines.push(`${indent}  caused by:`);
      lines.push(describeError(error.error, indent + '    '));
    } else {
      lines.push(`${indent}  error: ${error.error}`);
    }
  }
  return lines.join('\n');
}

function describeCreate(entry) {
  if ('filePath' in entry) return entry.filePath;
  if ('fileName' in entry) return `${entry.fileName} in ${entry.aboveFilePath} or any directory above`;
  if ('glob' in entry) return `any path matching ${entry.glob}`;
  return JSON.stringify(entry);
}

function printInvalidations(out, result) {
  const change = [...result.invalidateOnFileChange].sort();
  const create = result.invalidateOnFileCreate.map(describeCreate).sort();
  out.push(`invalidate on change (${change.length}):`);
  for (const p of change) out.push(`  ${p}`);
  out.push(`invalidate on create (${create.length}):`);
  for (const c of create) out.push(`  ${c}`);
  if (result.invalidateOnStartup !== undefined) {
    out.push(`invalidate on startup: ${result.invalidateOnStartup ? 'yes' : 'no'}`);
  }
}

const MODULE_TYPES = { 0: 'not computed', 1: 'CommonJS', 2: 'ES module' };

function runResolve(argv) {
  const { positional, options } = parseArgs(argv, {
    from: 'string',
    root: 'string',
    mode: 'string',
    type: 'string',
    conditions: 'string',
    typescript: 'boolean',
    'no-exports': 'boolean',
    json: 'boolean',
  });
  if (positional.length !== 1) throw new UsageError('resolve takes exactly one specifier');
  if (options.from === undefined) throw new UsageError('resolve needs --from <file>');
  const mode = options.mode === undefined ? 1 : Number(options.mode);
  if (mode !== 1 && mode !== 2) throw new UsageError('--mode must be 1 or 2');
  const specifierType = options.type === undefined ? 'esm' : options.type;
  if (!['esm', 'commonjs', 'url'].includes(specifierType)) {
    throw new UsageError('--type must be esm, commonjs or url');
  }
  const from = path.resolve(options.from);
  const root = path.resolve(options.root === undefined ? process.cwd() : options.root);
  const resolverOptions = { mode, packageExports: !options['no-exports'] };
  if (options.typescript) resolverOptions.typescript = true;
  const resolveOptions = { filename: positional[0], specifierType, parent: from };
  if (options.conditions !== undefined) {
    resolveOptions.packageConditions = options.conditions.split(',').filter((c) => c !== '');
  }

  const { Resolver } = loadBinding();
  const resolver = new Resolver(root, resolverOptions);
  const result = resolver.resolve(resolveOptions);

  if (options.json) {
    process.stdout.write(JSON.stringify(result, null, 2) + '\n');
    return result.error === undefined ? 0 : 1;
  }
  const out = [`${positional[0]} from ${from}`];
  if (result.error === undefined) {
    out.push(`resolved: ${describeResolution(result.resolution)}`);
    if (result.query !== undefined) out.push(`query: ${result.query}`);
    out.push(`side effects: ${result.sideEffects ? 'yes' : 'no'}`);
    if (mode === 2) out.push(`module type: ${MODULE_TYPES[result.moduleType]}`);
  } else {
    out.push('error:');
    out.push(describeError(result.error, '  '));
  }
  printInvalidations(out, result);
  process.stdout.write(out.join('\n') + '\n');
  return result.error === undefined ? 0 : 1;
}

// One entry per command: later commands join this table.
const COMMANDS = {
  resolve: {
    usage:
      'resolve <specifier> --from <file> [--root <dir>] [--mode 1|2] [--type esm|commonjs|url]\n' +
      '          [--conditions a,b] [--typescript] [--no-exports] [--json]',
    summary: 'resolve a specifier written in <file> (project root: --root, default the current directory)',
    run: runResolve,
  },
};

require('./commands/invalidations.js').register(COMMANDS, {
  parseArgs,
  UsageError,
  printInvalidations,
  loadBinding,
});
require('./commands/macros.js').register(COMMANDS, { parseArgs, UsageError, loadBinding });

function usage() {
  const lines = Object.values(COMMANDS).map((c) => `  varlo ${c.usage}\n      ${c.summary}`);
  return USAGE_HEAD + lines.join('\n') + '\n';
}

function main(argv) {
  const [command, ...rest] = argv;
  if (command === undefined || command === '--help' || command === '-h' || command === 'help') {
    process.stdout.write(usage());
    return command === undefined ? 2 : 0;
  }
  const entry = COMMANDS[command];
  if (entry === undefined) {
    process.stderr.write(`varlo: unknown command ${command}\n\n${usage()}`);
    return 2;
  }
  try {
    return entry.run(rest);
  } catch (e) {
    if (e instanceof UsageError) {
      process.stderr.write(`varlo ${command}: ${e.message}\n\nusage: varlo ${entry.usage}\n`);
      return 2;
    }
    const code = e && e.code ? ` [${e.code}]` : '';
    process.stderr.write(`varlo ${command}: ${e && e.message ? e.message : String(e)}${code}\n`);
    // The cause says where: the file and what went wrong in it.
    if (e && e.cause instanceof Error) process.stderr.write(`  caused by: ${e.cause.message}\n`);
    return 1;
  }
}

if (require.main === module) {
  process.exitCode = main(process.argv.slice(2));
}

module.exports = { main, parseArgs, COMMANDS };
