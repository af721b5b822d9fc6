# SPDX-License-Identifier: GPL-3.0-or-later
# What the test scripts share to run in a session of their own (sourced):
# the calling desktop's variables left out, and a private X server.

# unset_session_variables [NAME...]: unsets the variables listed in
# session-variables beside this file, and the NAMEs given.
unset_session_variables() {
  local _names
  mapfile -t _names < <(grep -E '^[A-Z_][A-Z0-9_]*$' "$(dirname "${BASH_SOURCE[0]}")/session-variables")
  unset "${_names[@]}" "$@"
}

# start_private_xvfb DISPLAY_FILE LOG SECONDS [XVFB_ARGUMENT...]: starts Xvfb on a
# display it numbers itself (written to DISPLAY_FILE; no clash with other
# servers), listening on no TCP port and never resetting (a root picture
# survives its last client), its output in LOG. Sets xvfb_pid, and exports
# DISPLAY once the server has said its number. False when it has not within
# SECONDS, or ends before.
start_private_xvfb() {
  local _file=$1 _log=$2 _until=$((SECONDS + $3))
  shift 3
  rm -f "$_file"
  Xvfb -displayfd 3 -noreset -nolisten tcp "$@" 3>"$_file" 2>"$_log" &
  xvfb_pid=$!
  until [ -s "$_file" ]; do
    if [ "$SECONDS" -ge "$_until" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      return 1
    fi
    sleep 0.05
  done
  export DISPLAY=":$(head -n 1 "$_file")"
}
