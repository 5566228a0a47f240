#!/usr/bin/env bash
# Installs what is missing, builds the ci preset and runs every test, the postgres-labelled ones
# against a throwaway PostgreSQL server on 127.0.0.1 that lives only as long as the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" ci
cd "$root"
pg_env=$("$root/scripts/postgres-test-server.sh" start)
trap '"$root/scripts/postgres-test-server.sh" stop "$pg_env"' EXIT
QUENDAL_PG_ENV_FILE=$pg_env ctest --preset ci "$@"
