#!/usr/bin/env bash
# Installs the benchmark peers and data sets (never committed), builds the Google Benchmark
# programs, and runs every benchmark, printing ratios against the peers of the same run.
# Usage: scripts/bench.sh [name-filter]
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-}
jobs=${VARLO_JOBS:-$(nproc)}
bash scripts/setup.sh
npm install --prefix bench --no-audit --no-fund --loglevel=error
npm install --prefix bench/data --ignore-scripts --no-audit --no-fund --loglevel=error
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVARLO_BUILD_TESTS=OFF -DVARLO_BUILD_BENCH=ON \
  -DVARLO_BUILD_ADDON=OFF >/dev/null
cmake --build build/bench -j "$jobs"
for bin in build/bench/bench/bench_*; do
  [ -x "$bin" ] || continue
  case "$(basename "$bin")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$bin")"
  "$bin" --benchmark_min_time=0.2
done
for script in bench/*.js bench/*.mjs; do
  [ -f "$script" ] || continue
  case "$(basename "$script")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $script"
  node --expose-gc "$script"
done
