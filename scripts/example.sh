#!/usr/bin/env bash
# The main job on the bundled example: resolve every kind of import that examples/app uses.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/release/varlo.node ] || bash scripts/build-addon.sh
app=examples/app
from=$app/src/index.ts
for specifier in ./utils/format '#utils/math' '#config' '@/components/button' \
  pkg-exports/feature linked-lib react jquery fs ./legacy.js ./missing; do
  node bin/varlo.js resolve "$specifier" --from "$from" --root "$app"
  echo
done
