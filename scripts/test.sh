#!/usr/bin/env bash
# Installs what is missing, builds the ci preset and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" ci
cd "$root"
ctest --preset ci "$@"
