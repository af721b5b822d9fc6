#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in a throw-away desktop session: its own home, config, data
# and runtime folders, and on request a private X server (Xvfb, kept from
# resetting so a retained root pixmap survives) and a private D-Bus session.
#   session.sh [--x11 [WxHxD]] [--dbus] -- command [arguments...]
set -eu
# shellcheck source=x-session.bash
source "$(dirname "$0")/x-session.bash"

x11=
geometry=640x480x24
dbus=
while [ $# -gt 0 ]; do
  case "$1" in
    --x11)
      x11=1
      case "${2:-}" in [0-9]*x[0-9]*x[0-9]*) geometry=$2; shift ;; esac ;;
    --dbus) dbus=1 ;;
    --) shift; break ;;
    *) echo "session.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessalo-session.XXXXXX")
xvfb_pid=
# The services the session's D-Bus started (xfconfd) outlive the bus for a
# moment and write into the session's folders as they go: each is ended and
# waited for (not our children: polled) before the folders are removed.
running() {
  kill -0 "$1" 2>/dev/null && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null
}
# Seconds since the epoch: the waits below are held to a time, not to a
# count of tries that a loaded machine stretches.
now() { date +%s; }
end_services() {
  [ -s "$scratch/services" ] || return 0
  for pid in $(cat "$scratch/services"); do
    kill "$pid" 2>/dev/null || continue
    killed=
    started=$(now)
    while running "$pid"; do
      elapsed=$(($(now) - started))
      if [ $elapsed -ge 30 ] && [ -z "$killed" ]; then
        kill -KILL "$pid" 2>/dev/null || true
        killed=1
      fi
      [ $elapsed -ge 35 ] && break
      sleep 0.05
    done
  done
}
cleanup() {
  end_services
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# Nothing of the desktop this runs from may leak in.
unset_session_variables XAUTHORITY

mkdir -p "$scratch/home" "$scratch/config" "$scratch/config-dirs" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
# The desktops' system-wide defaults (/etc/xdg/xfce4/..., a distribution's
# profile) are whatever this machine has installed: the session has its own,
# empty until a test writes the defaults it is about.
export XDG_CONFIG_DIRS="$scratch/config-dirs"
export XDG_RUNTIME_DIR="$scratch/runtime" TESSALO_SESSION_DIR="$scratch"

if [ -n "$x11" ]; then
  start_private_xvfb "$scratch/display" "$scratch/xvfb.log" 60 -screen 0 "$geometry" || {
    echo "session.sh: Xvfb did not start" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
  }
fi

status=0
if [ -n "$dbus" ]; then
  # On the bus: the command, then the process ids of the names still on it.
  # shellcheck disable=SC2016
  on_bus='status=0
    "$@" || status=$?
    names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.ListNames | sed -n "s/^ *string \"\([^:][^\"]*\)\"\$/\1/p")
    for name in $names; do
      [ "$name" = org.freedesktop.DBus ] && continue
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:"$name" 2>/dev/null | sed -n "s/^ *uint32 //p"
    done >"$TESSALO_SESSION_DIR/services"
    exit $status'
  dbus-run-session -- sh -c "$on_bus" sh "$@" || status=$?
else
  "$@" || status=$?
fi
exit $status
