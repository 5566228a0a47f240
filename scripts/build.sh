#!/usr/bin/env bash
# Configures and builds one preset (dev by default): scripts/build.sh [run|dev|ci|asan]
# The run preset builds only the programs and needs only what they need.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
if [[ $preset == run ]]; then
  "$root/scripts/install-deps.sh" run
else
  "$root/scripts/install-deps.sh" test
fi
cd "$root"
if [[ ! -f build/$preset/build.ninja ]]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset"
