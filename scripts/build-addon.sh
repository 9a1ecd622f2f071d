#!/usr/bin/env bash
# Builds the Release add-on at build/release/varlo.node (what index.js loads when no prebuilt
# add-on for this platform loads). VARLO_JOBS sets the number of parallel compile jobs (default:
# the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VARLO_JOBS:-$(nproc 2>/dev/null || echo 2)}

missing=()
command -v cmake >/dev/null 2>&1 || missing+=("CMake 3.25 or newer")
command -v make >/dev/null 2>&1 || command -v ninja >/dev/null 2>&1 || missing+=("make")
if [ -n "${CXX:-}" ]; then
  command -v "${CXX%% *}" >/dev/null 2>&1 || missing+=("the C++ compiler CXX names (${CXX})")
else
  command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 ||
    command -v clang++ >/dev/null 2>&1 || missing+=("a C++20 compiler (g++ 12 or clang 14 and newer)")
fi
if [ ${#missing[@]} -gt 0 ]; then
  list=$(printf '%s, ' "${missing[@]}")
  echo "varlo: no prebuilt add-on loads on $(uname -sm), so it must be built from source," \
    "which needs ${list%, }. Install them (on Debian or Ubuntu: apt-get install cmake make g++)" \
    "and run npm rebuild varlo." >&2
  exit 1
fi

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARLO_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target varlo_addon -j "$jobs"
