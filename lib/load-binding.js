'use strict';
// Finds the native add-on: the prebuilt binary shipped in the package for this platform, then
// the one built from source by the install step (scripts/build-addon.sh).
const fs = require('fs');
const path = require('path');

const root = path.join(__dirname, '..');

function modifiedMs(file) {
  try {
    return fs.statSync(file).mtimeMs;
  } catch {
    return -1;
  }
}

/**
 * The files tried, in order: the prebuilt first. A local build made after the prebuilt comes
 * first instead: that is a source checkout rebuilt since its last prebuild, or an install that
 * compiled because the prebuilt would not load; either way the prebuilt is the stale one.
 */
function bindingCandidates(dir = root) {
  const prebuilt = path.join(dir, 'prebuilds', `${process.platform}-${process.arch}`, 'varlo.node');
  const local = path.join(dir, 'build', 'release', 'varlo.node');
  return modifiedMs(local) > modifiedMs(prebuilt) ? [local, prebuilt] : [prebuilt, local];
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
