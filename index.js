'use strict';
// Loads the prebuilt add-on for this platform, or else the one `npm install` built from source.
const { loadBinding } = require('./lib/load-binding.js');

const binding = loadBinding();
const { installResolve } = require('./lib/resolve.js');

installResolve(binding.Resolver);

module.exports = binding;
module.exports.createMacroRunner = require('./lib/macro-runner.js').createMacroRunner;
