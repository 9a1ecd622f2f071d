#!/usr/bin/env bash
# The package's install step: nothing to do when the prebuilt add-on for this platform loads;
# otherwise the add-on is built from source (scripts/build-addon.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
prebuilt="prebuilds/$(node -p 'process.platform + "-" + process.arch')/varlo.node"
if [ -f "$prebuilt" ] && node -e 'require(require("path").resolve(process.argv[1]))' "$prebuilt" 2>/dev/null; then
  exit 0
fi
exec bash scripts/build-addon.sh
