#!/usr/bin/env bash
# Configures and builds one preset (dev by default): scripts/build.sh [dev|ci|asan]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
"$root/scripts/install-deps.sh"
cd "$root"
if [[ ! -f build/$preset/build.ninja ]]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset"
