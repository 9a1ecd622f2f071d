#!/usr/bin/env bash
# Builds the Release add-on at build/release/varlo.node (what index.js loads).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VARLO_JOBS:-$(nproc)}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARLO_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target varlo_addon -j "$jobs"
