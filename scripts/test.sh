#!/usr/bin/env bash
# The whole test run: lint of the package's JavaScript, the unit suites, the same under
# ASan+UBSan, the concurrency suites under TSan, the end-to-end tests in Node, and each fuzz
# target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${VARLO_JOBS:-$(nproc)}
fuzz_seconds=${VARLO_FUZZ_SECONDS:-5}
start=$(date +%s)
stage() { echo; echo "== $1 ($(( $(date +%s) - start ))s)"; }

stage "setup"
bash scripts/setup.sh

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DVARLO_BUILD_ADDON=OFF "$@" >/dev/null
}

# Sanitizer builds: light optimisation and line tables only, which keeps reports readable and
# the build short on small machines.
san_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1")

stage "lint (the package's JavaScript)"
npx --no eslint index.js lib bin scripts eslint.config.cjs

stage "unit tests"
# The Release tree of the add-on already holds the compiled libraries: add the suites to it.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVARLO_BUILD_TESTS=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

stage "unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
configure build/asan "${san_flags[@]}" "-DVARLO_SANITIZE=address;undefined"
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

stage "concurrency tests under ThreadSanitizer"
configure build/tsan "${san_flags[@]}" -DVARLO_SANITIZE=thread
cmake --build build/tsan --target varlo_concurrency_tests -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R Concurrency

stage "prebuilt add-on (what the npm package ships and index.js loads first)"
bash scripts/prebuild.sh

stage "end-to-end tests"
node --test test/

stage "fuzz targets (${fuzz_seconds}s each)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" -DVARLO_FUZZ=ON -DVARLO_BUILD_TESTS=OFF -DVARLO_BUILD_ADDON=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"
mkdir -p fuzz/artifacts
for bin in build/fuzz/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  work="build/fuzz/corpus/$name"
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
  echo "-- $name"
  "$bin" -max_total_time="$fuzz_seconds" -print_final_stats=0 -artifact_prefix="$root/fuzz/artifacts/" \
    "$work" 2>&1 | tail -n 2
  test "${PIPESTATUS[0]}" -eq 0
done

stage "done"
