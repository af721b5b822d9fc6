# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts here: a private X server, the program on it, its main
# window, and screenshots read pixel by pixel. Source it after `set -euo pipefail`
# with $1 the tessalo binary and $2 the output folder.
binary=$(realpath "$1")
out=${2:-$PWD/$(basename "$0" .sh)}
helpers=${3:-}
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
for tool in Xvfb xdotool xwininfo convert compare import; do
  command -v $tool >/dev/null || { echo "needs $tool"; exit 1; }
done

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

home=$(mktemp -d)
xvfb=
app=
background_pids=()
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  for pid in "${background_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# A private display, numbered by the server itself: no clash with other
# tests running at the same time. No window manager: windows sit where placed.
start_display() {
  local display_file=$home/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$display_file" 2>"$out/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
  [ -s "$display_file" ] || fail "Xvfb did not start"
  export DISPLAY=:$(cat "$display_file")
  export QT_QPA_PLATFORM=xcb HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
    XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME DBUS_SESSION_BUS_ADDRESS
}

# Starts the program and finds its main window by caption: sets $win, the
# window's $menu bar height, and $cx, $cy, the client area's screen position.
start_program() {
  (cd "$home" && exec "$binary") >"$out/tessalo.log" 2>&1 &
  app=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tessalo Ver\.1\.0$' | head -1) \
    || fail "no window captioned Tessalo Ver.1.0"
  local geometry
  geometry=$(xwininfo -id "$win")
  win_x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$geometry")
  win_y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$geometry")
  win_w=$(awk '/Width:/ {print $NF}' <<<"$geometry")
  win_h=$(awk '/Height:/ {print $NF}' <<<"$geometry")
  menu=$((win_h - 166))
  cx=$win_x
  cy=$((win_y + menu))
  sleep 1
}

# Clicks at client x, y of the main window.
click_client() {
  xdotool mousemove --window "$win" "$1" $((menu + $2)) click 1
}
# Button centres, from the window's layout (client pixels).
click_button() {
  case $1 in
    cmdLoad) click_client 165 22 ;;
    CmdPaste) click_client 165 52 ;;
    cmdEnd) click_client 325 84 ;;
    *) fail "no position for $1" ;;
  esac
}

shot() { import -window root "$out/$1.png"; }
# "r,g,b" of the pixel at client x, y in a screenshot.
pixel() {
  local x=$((cx + $2)) y=$((cy + $3))
  convert "$out/$1.png" -format "%[fx:int(255*p{$x,$y}.r+0.5)],%[fx:int(255*p{$x,$y}.g+0.5)],%[fx:int(255*p{$x,$y}.b+0.5)]" info:
}
# Dark pixels in the client rectangle x y w h of a screenshot.
dark_pixels() {
  convert "$out/$1.png" -crop "$4x$5+$((cx + $2))+$((cy + $3))" +repage -colorspace Gray -threshold 50% \
    -format '%[fx:int(w*h*(1-mean)+0.5)]' info:
}
# Saves the client rectangle x y w h of a screenshot as $6.png.
crop() { convert "$out/$1.png" -crop "$4x$5+$((cx + $2))+$((cy + $3))" +repage "$out/$6.png"; }

# Waits until the tile's top-left shows red at client 22, 22 (a red picture
# laid into picMain); screenshots as $1.
wait_for_red_tile() {
  for _ in $(seq 50); do
    shot "$1"
    [ "$(pixel "$1" 22 22)" = "255,0,0" ] && return 0
    sleep 0.2
  done
  return 1
}

# Ends the program with its end button and checks that it ended cleanly.
end_program() {
  click_button cmdEnd
  for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then fail "the program did not end after 終  了"; fi
  local status=0
  wait "$app" || status=$?
  app=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
