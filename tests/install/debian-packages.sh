#!/usr/bin/env bash
# Makes both Debian packages with CPack and checks what they hold: the desktop's payload runs
# from where it is unpacked, the server brings its service, dependencies come from shlibdeps and
# lintian finds no error. As root, on a machine without them, it then installs, upgrades,
# removes and purges the packages (maintainer-scripts.sh).
#   debian-packages.sh BUILD_DIR
build=$1
. "$(dirname "$0")/common.sh"
out=$work

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log" >&2
  fail "cpack failed"
}
desktop=$(echo "$out"/quendal_*.deb)
server=$(echo "$out"/quendal-appserver_*.deb)
[[ -f $desktop && -f $server ]] || fail "missing packages: $(ls "$out")"

holds() { dpkg-deb -c "$1" | awk '{print $6}' | grep -qx "$2" || fail "$1 lacks $2"; }
lacks() { ! dpkg-deb -c "$1" | awk '{print $6}' | grep -q "$2" || fail "$1 holds $2"; }
holds "$desktop" ./usr/bin/quendal
holds "$desktop" ./usr/lib/quendal/libquendal-core.so
holds "$desktop" ./usr/lib/quendal/libquendal-widgets.so
holds "$desktop" ./usr/lib/quendal/modules/ZORUvuda.sdql
for package in "$desktop" "$server"; do
  name=$(dpkg-deb -f "$package" Package)
  holds "$package" "./usr/share/doc/$name/copyright"
  holds "$package" "./usr/share/doc/$name/changelog.gz"
  holds "$package" "./usr/share/man/man1/$name.1.gz"
done
lacks "$desktop" quendal-appserver
holds "$server" ./usr/bin/quendal-appserver
holds "$server" ./usr/lib/systemd/system/quendal-appserver.service
holds "$server" ./usr/share/quendal-appserver/appserver.conf
lacks "$server" libquendal

depends() { dpkg-deb -f "$1" Depends; }
for library in libqt6widgets6 libsqlite3-0 qt6-qpa-plugins; do
  depends "$desktop" | grep -q "$library" || fail "quendal does not depend on $library"
done
# The desktop reaches PostgreSQL only through the daemon.
! depends "$desktop" | grep -q libpq || fail "the desktop depends on the PostgreSQL client"
for library in libqt6network6 libsodium23 libpq5 adduser init-system-helpers; do
  depends "$server" | grep -q "$library" || fail "quendal-appserver does not depend on $library"
done
! depends "$server" | grep -q libqt6widgets || fail "the server depends on Qt Widgets"

# The service runs as its own user, confined, with its settings readable by that user only.
dpkg-deb -x "$server" "$out/server"
unit=$out/server/usr/lib/systemd/system/quendal-appserver.service
for line in User=quendal-appserver NoNewPrivileges=yes ProtectSystem=strict \
  'ExecStart=/usr/bin/quendal-appserver --config /etc/quendal-appserver/appserver.conf'; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
dpkg-deb -e "$server" "$out/control"
for script in postinst prerm postrm; do
  sh -n "$out/control/$script" || fail "$script is not a valid shell script"
done
# The shipped settings are ones the packaged daemon accepts.
made=$("$out/server/usr/bin/quendal-appserver" --config "$out/server/usr/share/quendal-appserver/appserver.conf" \
  init --database "$out/settings-check.sqlite" 2>&1) || fail "the packaged daemon refuses its settings: $made"

# The desktop's payload works where it is unpacked: run paths and the modules folder.
dpkg-deb -x "$desktop" "$out/desktop"
version=$(env -u DISPLAY -u LD_LIBRARY_PATH "$out/desktop/usr/bin/quendal" --version) ||
  fail "the packaged quendal does not start"
[[ $version == quendal\ * ]] || fail "--version printed: $version"
dpkg-deb -c "$desktop" | awk '{print $1, $6}'
dpkg-deb -c "$server" | awk '{print $1, $6}'

command -v lintian >/dev/null || fail "lintian is not installed"
lintian --tag-display-limit 0 "$desktop" "$server" >"$out/lintian.log" 2>&1 || true
cat "$out/lintian.log"
! grep -q '^E:' "$out/lintian.log" || fail "lintian reports errors"

"$(dirname "$0")/maintainer-scripts.sh" "$desktop" "$server"
