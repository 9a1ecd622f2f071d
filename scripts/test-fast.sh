#!/usr/bin/env bash
# The fast tier for the edit loop: lint, the unit suites on the Release tree and the end-to-end node
# tests. No sanitizers, no fuzzing, no system set-up (scripts/test.sh, `npm test`, does all).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VARLO_JOBS:-$(nproc)}
npx --no eslint index.js lib bin scripts eslint.config.cjs
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARLO_BUILD_TESTS=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"
# index.js loads a prebuilt add-on before build/release: keep one that exists current.
platform=$(node -p 'process.platform + "-" + process.arch')
if [ -f "prebuilds/$platform/varlo.node" ]; then
  bash scripts/prebuild.sh
fi
node --test test/
