#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A folder variable whose bytes are not UTF-8 cannot be held by the program's
# strings: it would write its settings, its wallpaper file and Qt's own
# settings into another folder made from the mangled name. The real program
# refuses to start instead, with a message naming the variable, and writes
# nothing anywhere.
set -euo pipefail
source "$(dirname "$0")/common.bash"

start_display
bad=$'\xff\xfe'
for variable in HOME XDG_CONFIG_HOME XDG_DATA_HOME; do
  echo "$variable with bytes that are not UTF-8"
  run=$home/$variable
  mkdir -p "$run"
  text="環境変数 $variable のフォルダー名に、UTF-8 として読めない文字が含まれています。このままでは設定や壁紙を別のフォルダーに書き込んでしまうため、Tessalo を起動できません。$variable を直してから起動してください。"
  # The other two variables are valid; the one tested names a folder that
  # exists under its real bytes.
  mkdir -p "$run/folder$bad"
  before=$(cd "$home" && find . | sort)
  (
    export HOME=$run/home XDG_CONFIG_HOME=$run/config XDG_DATA_HOME=$run/data
    export "$variable=$run/folder$bad"
    cd "$run" && exec "$binary"
  ) >>"$out/tessalo.log" 2>&1 &
  app=$!
  expect_message Tessalo "$text" "refusal-$variable"
  wait_until "$patience" program_ended || fail "the program did not end after refusing $variable"
  status=0
  wait "$app" || status=$?
  app=
  [ "$status" -eq 1 ] || fail "the program ended with status $status after refusing $variable"
  after=$(cd "$home" && find . | sort)
  [ "$before" = "$after" ] || fail "files appeared with $variable refused: $(diff <(echo "$before") <(echo "$after") | grep '^>' | tr '\n' ' ')"
done
echo "PASS"
