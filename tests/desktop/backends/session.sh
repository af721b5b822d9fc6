#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in a throw-away desktop session: its own home, config, data
# and runtime folders, and on request a private X server (Xvfb, kept from
# resetting so a retained root pixmap survives) and a private D-Bus session.
#   session.sh [--x11 [WxHxD]] [--dbus] -- command [arguments...]
set -eu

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
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime" TESSALO_SESSION_DIR="$scratch"
# Nothing of the desktop this runs from may leak in.
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION SWAYSOCK WAYLAND_DISPLAY \
  DBUS_SESSION_BUS_ADDRESS DISPLAY XAUTHORITY || true

if [ -n "$x11" ]; then
  # The server picks a free display itself and reports its number.
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$geometry" 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  xvfb_pid=$!
  tries=0
  while [ ! -s "$scratch/display" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "session.sh: Xvfb did not start" >&2
      cat "$scratch/xvfb.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  DISPLAY=":$(head -n 1 "$scratch/display")"
  export DISPLAY
fi

status=0
if [ -n "$dbus" ]; then
  dbus-run-session -- "$@" || status=$?
else
  "$@" || status=$?
fi
exit $status
