#!/usr/bin/env bash
# Installs what building and testing varlo needs on a fresh Debian machine, then the npm
# packages (whose install step builds the Release add-on).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev strace)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ ! -f node_modules/.package-lock.json ] || [ package.json -nt node_modules/.package-lock.json ]; then
  npm install --no-audit --no-fund --loglevel=error
else
  bash scripts/build-addon.sh
fi
if [ ! -f test/corpus/node_modules/.package-lock.json ] ||
  [ test/corpus/package.json -nt test/corpus/node_modules/.package-lock.json ]; then
  npm install --prefix test/corpus --no-audit --no-fund --loglevel=error --ignore-scripts
fi
if [ ! -f bench/realapp/node_modules/.package-lock.json ] ||
  [ bench/realapp/package.json -nt bench/realapp/node_modules/.package-lock.json ]; then
  npm install --prefix bench/realapp --no-audit --no-fund --loglevel=error --ignore-scripts
fi
# Real build-tool configurations and plug-ins whose loaded files getInvalidations must list.
if [ ! -f test/node-loads/node_modules/.package-lock.json ] ||
  [ test/node-loads/package.json -nt test/node-loads/node_modules/.package-lock.json ]; then
  npm install --prefix test/node-loads --no-audit --no-fund --loglevel=error --ignore-scripts
fi
