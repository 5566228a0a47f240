#!/usr/bin/env bash
# Builds the programs and starts the Quendal host with the module on the embedded default (a
# local SQLite demo database, created on first run). Without a display it runs headless and
# writes a picture of the window (and the report as PDF) instead.
# Extra arguments go to quendal, e.g. scripts/run.sh --company 2
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" run
bin="$root/build/run/bin"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  out="$root/build/run/out"
  mkdir -p "$out"
  echo "No display: running headless."
  "$bin/quendal" --screenshot "$out/quendal-window.png" \
    --report "$out/tallas-de-postulantes.pdf" "$@"
else
  exec "$bin/quendal" "$@"
fi
