'use strict';
// `varlo macros <file>`: expands the build-time macros of one file, running them in this process.

const fs = require('fs');
const path = require('path');

const TYPES_BY_EXTENSION = {
  '.js': 'JS',
  '.mjs': 'JS',
  '.cjs': 'JS',
  '.jsx': 'JSX',
  '.ts': 'TS',
  '.mts': 'TS',
  '.cts': 'TS',
  '.tsx': 'TSX',
};

function register(commands, { parseArgs, UsageError, loadBinding }) {
  function run(argv) {
    const { positional, options } = parseArgs(argv, { type: 'string', out: 'string', map: 'string' });
    if (positional.length !== 1) throw new UsageError('macros takes exactly one file');
    const file = path.resolve(positional[0]);
    let typeName;
    if (options.type !== undefined) {
      typeName = options.type.toUpperCase();
      if (!['JS', 'JSX', 'TS', 'TSX'].includes(typeName)) throw new UsageError('--type must be js, jsx, ts or tsx');
    } else {
      typeName = TYPES_BY_EXTENSION[path.extname(file).toLowerCase()];
      if (typeName === undefined) throw new UsageError(`cannot tell the source kind of ${file}: give --type`);
    }
    const code = fs.readFileSync(file, 'utf8');
    const { transform, Type, createMacroRunner } = loadBinding();
    // The file name as given on the command line is the one in reports and in the map.
    const shown = positional[0];
    const done = transform(Type[typeName], shown, code, createMacroRunner(file)).then(
      (result) => {
        if (options.map !== undefined) fs.writeFileSync(options.map, result.map);
        if (options.out !== undefined) fs.writeFileSync(options.out, result.code);
        else process.stdout.write(result.code);
        return 0;
      },
      (error) => {
        process.stderr.write(error.message.endsWith('\n') ? error.message : error.message + '\n');
        return 1;
      },
    );
    done.then((status) => {
      process.exitCode = status;
    });
    return undefined;
  }
  commands.macros = {
    usage: 'macros <file> [--type js|jsx|ts|tsx] [--out <file>] [--map <file>]',
    summary: 'expand the build-time macros of <file> and print the code (the source map goes to --map)',
    run,
  };
}

module.exports = { register };
