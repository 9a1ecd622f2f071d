'use strict';
// `varlo/rollup`: `plugins: [varlo()]` resolves every import through varlo and expands
// build-time macros.
const { createRollupPlugin } = require('./rollup-plugin.js');

/** Returns the Rollup plug-in; options as in rollup.d.ts. */
function varlo(options) {
  return createRollupPlugin(options ?? {});
}

module.exports = varlo;
module.exports.default = varlo;
