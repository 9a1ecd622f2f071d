#!/usr/bin/env bash
# The main job on the bundled example: resolve every kind of import that examples/app uses.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/release/varlo.node ] || bash scripts/build-addon.sh
app=examples/app
from=$app/src/index.ts
for specifier in ./utils/format '#utils/math' '#config' '@/components/button' \
  pkg-exports/feature linked-lib react jquery fs ./legacy.js ./missing; do
  # Exit status 1 is a resolution error, which ./missing shows on purpose.
  status=0
  node bin/varlo.js resolve "$specifier" --from "$from" --root "$app" || status=$?
  [ "$status" -le 1 ] || exit "$status"
  echo
done

# The build-time dependencies of the example's configuration file.
node bin/varlo.js invalidations "$app/varlo.config.js" --root "$app"

# Build-time macros: the example app's macro calls expanded, with the source map.
node examples/macros/run.js
