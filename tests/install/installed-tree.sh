#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and runs the installed programs from there,
# with no display and nothing of the build tree on their library path.
#   installed-tree.sh BUILD_DIR
build=$1
. "$(dirname "$0")/common.sh"
prefix=$work

cmake --install "$build" --prefix "$prefix" >/dev/null
bin=$prefix/bin
[[ -x $bin/quendal && -x $bin/quendal-appserver ]] || fail "the programs are not in bin"
module=$(find "$prefix" -name ZORUvuda.sdql -path '*/quendal/modules/*')
[[ -n $module ]] || fail "the module is not in a quendal/modules folder"
[[ ! -e $bin/ZORUvuda.sdql ]] || fail "the module is beside the programs"

# Every host library resolves inside the prefix, through the run paths alone.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH \
  HOME="$prefix/home" XDG_DATA_HOME="$prefix/data" XDG_RUNTIME_DIR="$prefix" "$@"; }
for program in "$bin/quendal" "$module"; do
  libraries=$(run ldd "$program")
  grep -q 'not found' <<<"$libraries" && fail "$program: $libraries"
  core=$(grep -o '/[^ ]*libquendal-core.so' <<<"$libraries") || fail "$program does not link the core"
  [[ $core == "$prefix"/* ]] || fail "$program loads $core from outside the prefix"
done
readelf -d "$bin/quendal" | grep -q 'RUNPATH.*\$ORIGIN' || fail "quendal has no RUNPATH from \$ORIGIN"

version=$(run "$bin/quendal" --version) || fail "--version failed"
[[ $version =~ ^quendal\ [0-9]+\.[0-9]+ ]] || fail "--version printed: $version"
help=$(run "$bin/quendal" --help) || fail "--help failed"
grep -q -- '--screenshot' <<<"$help" || fail "--help printed: $help"
# grep reads the whole help: with -q it could stop early and the daemon die of SIGPIPE.
run "$bin/quendal-appserver" --help | grep -- '--database' >/dev/null || fail "quendal-appserver --help"

# The default module and a new demo database, headless without being told the platform.
shown=$(run "$bin/quendal" --screenshot "$prefix/window.png" 2>&1) || fail "headless run: $shown"
[[ -s $prefix/window.png ]] || fail "no picture of the window: $shown"
grep -q 'Base de datos de demostración creada' <<<"$shown" || fail "no demo database: $shown"
echo "installed tree in $prefix works"
