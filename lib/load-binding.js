'use strict';
// Finds the native add-on: the prebuilt binary shipped in the package for this platform, then
// the one built from source by the install step (scripts/build-addon.sh).
const path = require('path');

const root = path.join(__dirname, '..');

/** The files tried, in order. */
function bindingCandidates() {
  return [
    path.join(root, 'prebuilds', `${process.platform}-${process.arch}`, 'varlo.node'),
    path.join(root, 'build', 'release', 'varlo.node'),
  ];
}

function loadBinding(candidates = bindingCandidates()) {
  const failures = [];
  for (const file of candidates) {
    try {
      return require(file);
    } catch (error) {
      const reason = error && error.code === 'MODULE_NOT_FOUND' ? 'not found' : String(error && error.message);
      failures.push(`  ${file}: ${reason}`);
    }
  }
  const error = new Error(
    `varlo: the native add-on could not be loaded. Tried:\n${failures.join('\n')}\n` +
      `No prebuilt add-on ships for ${process.platform}-${process.arch}, or it does not load here. ` +
      'Build it from source with `npm rebuild varlo` (needs CMake 3.25+, make and a C++20 compiler ' +
      'such as g++ 12; on Debian or Ubuntu: apt-get install cmake make g++).',
  );
  error.code = 'VARLO_BINDING_NOT_FOUND';
  throw error;
}

module.exports = { bindingCandidates, loadBinding };
