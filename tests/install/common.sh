# Shared by the install tests: a temporary directory $work, removed on exit, and fail().
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
