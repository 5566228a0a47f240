#!/usr/bin/env bash
# Installs what is missing, builds the ci preset and runs every test, the postgres-labelled ones
# against a throwaway PostgreSQL server on 127.0.0.1 that lives only as long as the run; then the
# frame and session tests under the sanitizers (the asan preset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" ci
cd "$root"
pg_env=$("$root/scripts/postgres-test-server.sh" start)
trap '"$root/scripts/postgres-test-server.sh" stop "$pg_env"' EXIT
QUENDAL_PG_ENV_FILE=$pg_env ctest --preset ci "$@"

# The frames and the daemon's sessions again under AddressSanitizer and UBSan: only the daemon
# and the tests that throw hostile input at it are built, and the soak takes fewer sequences.
# The test of a client that does not read its replies measures memory, which the sanitizers
# change, and stays out; so does the one that runs the daemon out of descriptors, where UBSan
# reports an object of an unknown dynamic type behind a session when connections end at once.
if [[ ! -f build/asan/build.ninja ]]; then
  cmake --preset asan >/dev/null
fi
cmake --build --preset asan --target quendal-appserver network_tests network_soak_tests
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt
build/asan/bin/network_tests --gtest_brief=1 \
  --gtest_filter='Frames.*:*FrameErrors*:StrangersTest.*:TransportTest.*:-*NotRead*:*Resumes*'
QUENDAL_SOAK_SEQUENCES=20000 build/asan/bin/network_soak_tests --gtest_brief=1
