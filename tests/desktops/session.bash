# SPDX-License-Identifier: GPL-3.0-or-later
# A desktop shell in a login of its own, as a display manager starts one: its
# own X server (Xvfb) or headless Wayland output, session bus, home and XDG
# folders, and the desktop's name in XDG_CURRENT_DESKTOP. A login ends as a
# logout ends it (the shell asked to quit, then the session's other
# processes, the bus and the server) and the next one starts on the same home.
#
# Sourced by check-desktop.sh after common.bash, with $desktop (gnome,
# plasma, xfce, mate, cinnamon, lxqt, lxde, sway, x11), $scale (1 or 2) and
# $session (an empty folder of the user's own) set. Every process of a login
# carries TESSALO_DESKTOP_LOGIN in its environment: that is how the logout
# finds the ones that the desktop and its bus started in the background.

case $desktop in
  gnome) current_desktop=GNOME ;;
  plasma) current_desktop=KDE ;;
  xfce) current_desktop=XFCE ;;
  mate) current_desktop=MATE ;;
  cinnamon) current_desktop=X-Cinnamon ;;
  lxqt) current_desktop=LXQt ;;
  lxde) current_desktop=LXDE ;;
  sway) current_desktop=sway ;;
  x11) current_desktop= ;;
  *) echo "no desktop called $desktop" >&2; exit 2 ;;
esac
if [ "$desktop" = gnome ] && [ "$scale" = 2 ]; then
  # GNOME doubles only a screen that keeps a usable size in logical pixels.
  screen_width=2560 screen_height=1600
else
  screen_width=1280 screen_height=800
fi
# Starting a shell takes longer than anything a test waits for in it.
start_patience=$((4 * patience))
login=0
desktop_pids=()
xvfb=
sway_pid=
# The user's config folder. sway's user has one whose name sway's config
# syntax would expand or end at (quotes, a variable of sway's default config,
# a command substitution; sway's own look-up for its config takes any name
# without blanks or globs): the include line the program adds to the config
# there has to name its file exactly.
config_home=$session/home/.config
[ "$desktop" != sway ] || config_home=$session/home/.config-\'\"\$mod\\\$\(false\)

# The login's variables, as a display manager and the desktop's session
# starter set them; nothing of the calling session is kept.
login_environment() {
  unset_session_variables XAUTHORITY DBUS_SYSTEM_BUS_ADDRESS XDG_SESSION_TYPE KDE_SESSION_VERSION I3SOCK \
    QT_QPA_PLATFORM GDK_BACKEND SESSION_MANAGER LC_ALL LC_MESSAGES LANGUAGE
  export HOME=$session/home LANG=C.UTF-8
  export XDG_CONFIG_HOME=$config_home XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache \
    XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$session/run
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  if [ -n "$current_desktop" ]; then
    export XDG_CURRENT_DESKTOP=$current_desktop XDG_SESSION_DESKTOP=$desktop DESKTOP_SESSION=$desktop
  fi
  case $desktop in
    sway) export XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland ;;
    *) export XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM=xcb ;;
  esac
  if [ "$desktop" = plasma ]; then export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5; fi
  export TESSALO_DESKTOP_LOGIN=$session/login-$login
}

# Starts "$@" in the background as one of the desktop's own processes, its
# output in <program>-<login>.log.
desktop_start() {
  "$@" >>"$out/$(basename "$1")-$login.log" 2>&1 &
  desktop_pids+=($!)
}

# The X server: a display it numbers itself, kept from resetting (a root
# picture survives its last client), GLX for the shells that composite.
start_xvfb() {
  local extensions=() status=0
  case $desktop in gnome | plasma | cinnamon) extensions=(+extension GLX) ;; esac
  start_private_xvfb "$session/display-$login" "$out/xvfb-$login.log" "$patience" \
    -screen 0 "${screen_width}x${screen_height}x24" "${extensions[@]}" || status=$?
  xvfb=$xvfb_pid
  return "$status"
}

# A bus of kind $1 (session or system) on the login's socket; its address is
# exported as the clients of that bus look for it.
bus_pids=()
start_bus() {
  local kind=$1 address_file=$session/$1-bus-$login config=(--session)
  local socket=$XDG_RUNTIME_DIR/$1-bus
  rm -f "$socket"
  if [ "$kind" = system ]; then
    # gnome-shell asks the system bus for logind and others; nobody answers
    # here, but the bus has to be there.
    cat >"$session/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
    config=(--config-file="$session/system-bus.conf")
  fi
  [ "$kind" = system ] || config+=(--address="unix:path=$socket")
  dbus-daemon "${config[@]}" --nofork --print-address=3 \
    3>"$address_file" >/dev/null 2>>"$out/dbus-$kind-$login.log" &
  bus_pids+=($!)
  wait_until "$patience" test -s "$address_file" || return 1
  if [ "$kind" = system ]; then
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$socket
  else
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$socket
  fi
}

bus_name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q 'boolean true'
}
# A window manager has announced itself on the root window.
window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# A window of the desktop type covers the screen and is shown.
desktop_window_shown() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk -v g="${screen_width}x${screen_height}+0+0" \
    '$1 ~ /^0x/ && index($0, g) {print $1}'); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DESKTOP \
      && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && return 0
  done
  return 1
}
gnome_overview_active() {
  dbus-send --session --print-reply --dest=org.gnome.Shell /org/gnome/Shell \
    org.freedesktop.DBus.Properties.Get string:org.gnome.Shell string:OverviewActive 2>/dev/null \
    | grep -q 'boolean true'
}
gnome_overview_closed() {
  gnome_overview_active || return 0
  xdotool key Escape
  return 1
}
cinnamon_running() {
  dbus-send --session --print-reply --dest=org.Cinnamon /org/Cinnamon org.Cinnamon.GetRunState 2>/dev/null \
    | grep -q 'int32 2'
}
cinnamon_session_running() {
  dbus-send --session --print-reply --dest=org.gnome.SessionManager /org/gnome/SessionManager \
    org.gnome.SessionManager.IsSessionRunning 2>/dev/null | grep -q 'boolean true'
}
sway_answers() { swaymsg -t get_outputs >/dev/null 2>&1; }

# Waits for "$@" to succeed while the desktop's processes run: false at the
# limit, or at once when one of them has ended.
wait_for_desktop() {
  local end=$((SECONDS + start_patience))
  until "$@"; do
    all_running "${desktop_pids[@]}" || return 1
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}
all_running() {
  local pid
  for pid in "$@"; do
    kill -0 "$pid" 2>/dev/null && ! grep -q '^[0-9]* (.*) Z' "/proc/$pid/stat" 2>/dev/null || return 1
  done
}

# The desktop's window manager, as its session starts it: the desktop's own
# windows stay below the user's.
start_window_manager() {
  desktop_start "$1"
  wait_for_desktop window_manager_running || { start_failure="$1 did not start"; return 1; }
}

# Starts the next login and waits until its desktop is up; fails with the
# reason in $start_failure.
login_start() {
  login=$((login + 1))
  desktop_pids=() bus_pids=()
  login_environment
  if [ "$desktop" = sway ]; then
    start_bus session || { start_failure="the session bus did not start"; return 1; }
    start_sway
    return
  fi
  start_xvfb || { start_failure="Xvfb did not start"; return 1; }
  start_bus session || { start_failure="the session bus did not start"; return 1; }
  case $desktop in
    gnome)
      start_bus system || { start_failure="the system bus did not start"; return 1; }
      if [ "$scale" = 2 ] && [ "$login" = 1 ]; then
        # The user's choice of scale, kept in their settings as GNOME's own
        # panel keeps it.
        gsettings set org.gnome.desktop.interface scaling-factor 2
      fi
      desktop_start gnome-shell --x11 --replace
      wait_for_desktop bus_name_owned org.gnome.Shell \
        || { start_failure="gnome-shell did not come up"; return 1; }
      # It starts in the overview, once its start-up animation has run;
      # Escape closes it.
      wait_for_desktop gnome_overview_active \
        || { start_failure="GNOME's overview did not open"; return 1; }
      wait_for_desktop gnome_overview_closed \
        || { start_failure="GNOME's overview did not close"; return 1; }
      ;;
    plasma)
      start_window_manager kwin_x11 || return 1
      desktop_start plasmashell
      wait_for_desktop bus_name_owned org.kde.plasmashell \
        || { start_failure="plasmashell did not come up"; return 1; }
      wait_for_desktop desktop_window_shown || { start_failure="Plasma showed no desktop"; return 1; }
      ;;
    xfce)
      # xfdesktop shows nothing until a window manager runs.
      start_window_manager xfwm4 || return 1
      desktop_start xfdesktop
      wait_for_desktop desktop_window_shown || { start_failure="xfdesktop showed no desktop"; return 1; }
      ;;
    mate)
      start_window_manager marco || return 1
      desktop_start caja -n --force-desktop
      wait_for_desktop desktop_window_shown || { start_failure="caja showed no desktop"; return 1; }
      ;;
    cinnamon)
      # Cinnamon draws its background only inside its own session.
      desktop_start cinnamon-session --session cinnamon
      wait_for_desktop bus_name_owned org.Cinnamon \
        || { start_failure="Cinnamon did not come up"; return 1; }
      # Its start-up animation covers the screen and takes every click until
      # it has run: up once Cinnamon says it runs, and its session manager
      # has started the rest of the session (the settings daemons among it).
      wait_for_desktop cinnamon_running \
        || { start_failure="Cinnamon did not finish starting"; return 1; }
      wait_for_desktop cinnamon_session_running \
        || { start_failure="Cinnamon's session did not finish starting"; return 1; }
      ;;
    lxqt)
      # Debian's LXQt runs XFCE's window manager.
      start_window_manager xfwm4 || return 1
      desktop_start pcmanfm-qt --desktop --profile=lxqt
      wait_for_desktop desktop_window_shown || { start_failure="pcmanfm-qt showed no desktop"; return 1; }
      ;;
    lxde)
      start_window_manager openbox || return 1
      desktop_start pcmanfm --desktop --profile LXDE
      wait_for_desktop desktop_window_shown || { start_failure="pcmanfm showed no desktop"; return 1; }
      ;;
    x11) ;;
  esac
}

# sway on a headless output, rendered in software, without Xwayland (which
# would take an X display of the machine's). Its IPC socket and Wayland
# display are exported as sway exports them to what it starts.
start_sway() {
  local socket
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    desktop_start sway
  sway_pid=${desktop_pids[-1]}
  find_sway_socket() {
    socket=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*."$sway_pid".sock 2>/dev/null | head -n 1)
    [ -n "$socket" ] && [ -n "$(ls "$XDG_RUNTIME_DIR"/wayland-[0-9] 2>/dev/null)" ]
  }
  wait_for_desktop find_sway_socket || { start_failure="sway did not start"; return 1; }
  WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-[0-9] | head -n 1)")
  export SWAYSOCK=$socket WAYLAND_DISPLAY
  wait_for_desktop sway_answers || { start_failure="sway does not answer"; return 1; }
}

# The process ids of the login's processes, but for those in "$@".
login_processes() {
  local pid marker=TESSALO_DESKTOP_LOGIN=$session/login-$login
  for pid in /proc/[0-9]*; do
    pid=${pid#/proc/}
    [[ " $* " == *" $pid "* ]] && continue
    { tr '\0' '\n' <"/proc/$pid/environ" | grep -qxF "$marker"; } 2>/dev/null && echo "$pid"
  done
  return 0
}
# True when none of the processes "$@" runs any more.
all_ended() {
  local pid
  for pid in "$@"; do
    kill -0 "$pid" 2>/dev/null && ! grep -q '^[0-9]* (.*) Z' "/proc/$pid/stat" 2>/dev/null && return 1
  done
  return 0
}
# Ends processes "$@": asked first, then killed when they will not end.
end_processes() {
  (($#)) || return 0
  kill "$@" 2>/dev/null || true
  wait_until "$patience" all_ended "$@" || kill -KILL "$@" 2>/dev/null || true
}

# Ends the login as a logout does: the desktop quits, the session's other
# processes are asked to end, then the buses and the X server go.
login_stop() {
  case $desktop in
    plasma)
      # The shell writes its settings as it quits.
      dbus-send --session --print-reply --dest=org.kde.plasmashell /MainApplication \
        org.qtproject.Qt.QCoreApplication.quit >/dev/null 2>&1 || true
      wait_until "$patience" all_ended "${desktop_pids[-1]}" || echo "plasmashell did not quit when asked" >&2
      ;;
    sway)
      swaymsg exit >/dev/null 2>&1 || true
      wait_until "$patience" all_ended "$sway_pid" || true
      ;;
  esac
  # (wait without ids would wait for the server and the buses too)
  end_processes "${desktop_pids[@]}"
  ((${#desktop_pids[@]} == 0)) || wait "${desktop_pids[@]}" 2>/dev/null || true
  # shellcheck disable=SC2046
  end_processes $(login_processes "${bus_pids[@]}" "$xvfb")
  end_processes "${bus_pids[@]}"
  ((${#bus_pids[@]} == 0)) || wait "${bus_pids[@]}" 2>/dev/null || true
  if [ -n "$xvfb" ]; then
    end_processes "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  fi
  # shellcheck disable=SC2046
  end_processes $(login_processes)
  desktop_pids=() bus_pids=()
}
