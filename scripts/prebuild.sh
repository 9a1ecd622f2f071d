#!/usr/bin/env bash
# Builds the prebuilt add-on that the npm package ships: prebuilds/<platform>-<arch>/varlo.node,
# Release, stripped, the C++ runtime linked in statically, and (on x86-64) baseline x86-64
# instructions only, so it runs on any x86-64 Linux with a recent enough glibc.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VARLO_JOBS:-$(nproc 2>/dev/null || echo 2)}
platform=$(node -p 'process.platform + "-" + process.arch')
flags=""
[ "$(uname -m)" = x86_64 ] && flags="-march=x86-64 -mtune=generic"
# The flags are set here, not taken from the environment, so that the binary stays portable.
CXXFLAGS="" CFLAGS="" cmake -S . -B build/prebuild -DCMAKE_BUILD_TYPE=Release -DVARLO_BUILD_TESTS=OFF \
  -DVARLO_BUILD_BENCH=OFF -DVARLO_SANITIZE= "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" >/dev/null
cmake --build build/prebuild --target varlo_addon -j "$jobs"
mkdir -p "prebuilds/$platform"
strip --strip-unneeded -o "prebuilds/$platform/varlo.node.tmp" build/prebuild/varlo.node
mv "prebuilds/$platform/varlo.node.tmp" "prebuilds/$platform/varlo.node"
echo "prebuilds/$platform/varlo.node: $(stat -c %s "prebuilds/$platform/varlo.node") bytes"
