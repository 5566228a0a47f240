#!/usr/bin/env bash
# Installs the Debian packages one use needs: scripts/install-deps.sh [run|test]
#   run   building and running the desktop and the daemon
#   test  that, plus what the tests and benchmarks need (GoogleTest, a PostgreSQL server,
#         pgbouncer, openssl, packaging, lintian, the sqlite3 shell and strace for the lock tests)
# Idempotent: quiet and quick when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-charts-dev libqt6opengl6-dev libgl1-mesa-dev
  libsqlite3-dev libpq-dev libsodium-dev libssl-dev libxlsxwriter-dev libzip-dev fonts-liberation2
  fonts-liberation qt6-translations-l10n
)
case ${1:-test} in
run) ;;
test)
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libqt6sql6-sqlite postgresql pgbouncer openssl util-linux
    dpkg-dev file sqlite3 strace lintian help2man)
  ;;
*)
  echo "usage: $0 [run|test]" >&2
  exit 2
  ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo to add: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
