#!/usr/bin/env bash
# Installs, upgrades, removes and purges both packages with dpkg and checks what their maintainer
# scripts leave: the service's user, its state folder, its settings closed to others, the calls
# to deb-systemd-helper and deb-systemd-invoke, and nothing at all after a purge. Without systemd
# the scripts must not start or stop anything; with it (a /run/systemd/system of a mount
# namespace of its own, when the machine allows one) an upgrade restarts the daemon and a
# removal stops it. Needs root and a machine where neither package nor the service's user exist.
#   maintainer-scripts.sh DESKTOP_DEB SERVER_DEB
desktop=$1
server=$2
. "$(dirname "$0")/common.sh"
user=quendal-appserver
unit=quendal-appserver.service
if [[ $(id -u) -ne 0 ]] || dpkg-query -W quendal quendal-appserver >/dev/null 2>&1 ||
  getent passwd "$user" >/dev/null; then
  echo "maintainer-scripts.sh: not run (needs root, and neither package nor the user $user)"
  exit 0
fi
cleanup() {
  dpkg --purge quendal quendal-appserver >/dev/null 2>&1 || true
  rm -rf -- "$work"
}
trap cleanup EXIT

# What the scripts ask of systemd, logged: deb-systemd-helper still does its work (it needs no
# running systemd), deb-systemd-invoke and systemctl only say what they were asked.
calls=$work/calls
mkdir "$work/bin"
for tool in deb-systemd-helper deb-systemd-invoke systemctl; do
  real=
  [[ $tool == deb-systemd-helper ]] && real='exec /usr/bin/deb-systemd-helper "$@"'
  printf '#!/bin/sh\necho "%s $*" >>%s\n%s\n' "$tool" "$calls" "$real" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
export PATH=$work/bin:$PATH
systemd_namespace=false
unshare --mount true 2>/dev/null && systemd_namespace=true
# Runs dpkg, with a running systemd as the scripts see it when the machine allows; the calls
# the scripts made.
dpkg_with_systemd() {
  : >"$calls"
  if $systemd_namespace; then
    unshare --mount sh -c 'mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && dpkg "$@"' \
      dpkg "$@" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg $*"; }
  else
    dpkg "$@" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg $*"; }
  fi
}
called() { grep -qxF "$1" "$calls" || fail "the scripts did not call «$1»: $(cat "$calls")"; }
not_called() { ! grep -q "$1" "$calls" || fail "the scripts called $1: $(cat "$calls")"; }
mode() { stat -c '%a %U:%G' "$1"; }
expect_mode() { [[ $(mode "$1") == "$2" ]] || fail "$1 is $(mode "$1"), not $2"; }

# First installation, without systemd: nothing is started, the link is recorded for purge.
: >"$calls"
dpkg -i "$desktop" "$server" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
/usr/bin/quendal --version >/dev/null || fail "the installed quendal does not start"
getent passwd "$user" >/dev/null || fail "no user $user"
expect_mode /var/lib/quendal-appserver "700 $user:$user"
expect_mode /etc/quendal-appserver "750 root:$user"
expect_mode /etc/quendal-appserver/appserver.conf "640 root:$user"
called "deb-systemd-helper update-state $unit"
not_called deb-systemd-invoke
not_called systemctl
[[ -e /var/lib/systemd/deb-systemd-helper-enabled/$unit.dsh-also ]] ||
  fail "deb-systemd-helper keeps no state of the unit"

# The service's user reads the settings, with a password in them, and writes its folder; root,
# not in the service's group, is refused a file the group may read.
conf=/etc/quendal-appserver/appserver.conf
echo 'pg-writer-password = secreto' >>"$conf"
made=$(runuser -u "$user" -- quendal-appserver --config "$conf" init \
  --database /var/lib/quendal-appserver/quendal.sqlite 2>&1) || fail "the service cannot use its settings: $made"
refused=$(quendal-appserver --config "$conf" init --database "$work/root.sqlite" 2>&1) &&
  fail "root used settings its group may read: $refused"
[[ $refused == *chmod* ]] || fail "the refusal does not name the fix: $refused"
before=$(sha256sum "$conf")

# The administrator enables the service (systemctl enable makes this link).
mkdir -p /etc/systemd/system/multi-user.target.wants
ln -sf /lib/systemd/system/$unit /etc/systemd/system/multi-user.target.wants/$unit

# An upgrade keeps the settings and the database, takes the settings from the service's user
# (as earlier versions left them), and restarts a daemon that runs.
chown "$user:$user" "$conf"
chmod 0600 "$conf"
dpkg-deb -R "$server" "$work/next"
sed -i 's/^Version: .*/&+1/' "$work/next/DEBIAN/control"
dpkg-deb -b "$work/next" "$work/next.deb" >/dev/null
dpkg_with_systemd -i "$work/next.deb"
not_called "deb-systemd-invoke stop"
if $systemd_namespace; then
  called "deb-systemd-invoke restart $unit"
  called "systemctl --system daemon-reload"
else
  not_called deb-systemd-invoke
fi
[[ $(sha256sum "$conf") == "$before" ]] || fail "the upgrade changed the settings"
expect_mode "$conf" "640 root:$user"
[[ -f /var/lib/quendal-appserver/quendal.sqlite ]] || fail "the upgrade lost the database"

# Removing stops the daemon and keeps the settings, the data and the user.
dpkg_with_systemd -r quendal-appserver
$systemd_namespace && called "deb-systemd-invoke stop $unit"
called "deb-systemd-helper mask $unit"
[[ -f $conf && -f /var/lib/quendal-appserver/quendal.sqlite ]] || fail "removing took the data"
getent passwd "$user" >/dev/null || fail "removing took the user"

# Purging leaves nothing behind.
dpkg_with_systemd --purge quendal-appserver quendal
called "deb-systemd-helper purge $unit"
for left in /etc/quendal-appserver /var/lib/quendal-appserver \
  /etc/systemd/system/multi-user.target.wants/$unit /etc/systemd/system/$unit \
  /var/lib/systemd/deb-systemd-helper-enabled/$unit.dsh-also /usr/bin/quendal-appserver \
  /usr/bin/quendal; do
  [[ ! -e $left && ! -L $left ]] || fail "purge left $left"
done
! getent passwd "$user" >/dev/null || fail "purge left the user $user"
! getent group "$user" >/dev/null || fail "purge left the group $user"
echo "maintainer scripts: install, upgrade, remove and purge as expected" \
  "(systemd seen as running: $systemd_namespace)"
