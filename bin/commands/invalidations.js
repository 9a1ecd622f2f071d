'use strict';
// `varlo invalidations <file>`: what a build tool must watch after loading a configuration or
// plug-in file (the dev-dependency walk of Resolver.getInvalidations).

const path = require('path');

const USAGE = 'invalidations <file> [--root <dir>] [--json]';
const SUMMARY =
  'list the files whose change or creation invalidates <file> and everything it imports';

function register(commands, { parseArgs, UsageError, printInvalidations, loadBinding }) {
  function run(argv) {
    const { positional, options } = parseArgs(argv, { root: 'string', json: 'boolean' });
    if (positional.length !== 1) throw new UsageError('invalidations takes exactly one file');
    const file = path.resolve(positional[0]);
    const root = path.resolve(options.root === undefined ? process.cwd() : options.root);
    const { Resolver } = loadBinding();
    const resolver = new Resolver(root, { mode: 1, packageExports: true });
    const result = resolver.getInvalidations(file);
    if (options.json) {
      process.stdout.write(JSON.stringify(result, null, 2) + '\n');
      return 0;
    }
    const out = [`invalidations of ${file}`];
    printInvalidations(out, result);
    process.stdout.write(out.join('\n') + '\n');
    return 0;
  }
  commands.invalidations = { usage: USAGE, summary: SUMMARY, run };
}

module.exports = { register };
