'use strict';
// Loads the add-on built by `npm install` (scripts/build-addon.sh) from its fixed location.
const path = require('path');

const binding = require(path.join(__dirname, 'build', 'release', 'varlo.node'));

module.exports = binding;
