#!/usr/bin/env bash
# The real program on a private desktop, asked through its test control socket: the first window
# of a first start is the agreement (its picture compared loosely with a reviewed one); a second
# start by hand shows the launch error, with "-autostart" only the log line; quitting from the
# tray menu ends the program with its shutdown in order and leaves no lock behind.
# Usage: control-test.sh <velmoor program> <output folder>
set -u
PROGRAM=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v compare >/dev/null 2>&1 || { echo "SKIP: compare (imagemagick) is not installed"; exit 77; }

desktop_test_home "$OUT"
desktop_start "$WORK/desktop" || exit 1

control() { "$CLIENT" "$@"; }  # control <socket> <request...>
control_ok() { "$CLIENT" "$@" >/dev/null; }
# The workflow titles of the shown windows, one a line.
window_titles() { control "$1" windows 2>/dev/null | tail -n +2 | cut -f1; }
has_window() { window_titles "$1" | grep -qx "$2"; }
has_window_kind() { control "$1" windows 2>/dev/null | tail -n +2 | cut -f2 | grep -qx "$2"; }
# A window's picture against a reviewed one: at most <limit> pixels differ beyond the fuzz.

# 1. First start: the agreement is the first window; accepting brings the main window.
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >"$WORK/first.log" 2>&1 &
APP=$!
check "the control socket answers" desktop_wait 60 control "$SOCKET" windows
check "the control socket is the owner's alone" test "$(stat -c %a "$SOCKET")" = 600
check "the agreement window shows" desktop_wait 60 has_window "$SOCKET" "License Agreement"
# The titled windows in the order first shown: "title<TAB>kind".
shown_windows() { control "$SOCKET" shown | tail -n +2 | grep -v '^	'; }
check "the agreement is the first window shown" test "$(shown_windows | head -1 | cut -f1)" = "License Agreement"
control "$SOCKET" grab 'License Agreement\t'"$OUT/license-agreement.png" >/dev/null
check "the agreement looks as reviewed" looks_like "$OUT/license-agreement.png" "$HERE/license-agreement.png" 6000
control "$SOCKET" click 'License Agreement\tactionButton' >/dev/null
check "accepting opens the main window" desktop_wait 60 has_window_kind "$SOCKET" mainwindow
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the splash came after the agreement, then the main window" \
  test "$(shown_windows | cut -f2 | tr '\n' ' ')" = "anonymous splash mainwindow "
# The dashboard opens at the size its bands need (the private screen has room for it), where no
# task title is cut; its picture is compared with a reviewed one.
main_window_line() { control "$SOCKET" windows 2>/dev/null | tail -n +2 | awk -F'\t' '$2 == "mainwindow"' | head -1; }
main_window_size() { main_window_line | cut -f4 | cut -d+ -f1; }
at_dashboard_size() { local size; size=$(main_window_size); [ "${size%x*}" -ge 1100 ] && [ "${size#*x}" -ge 702 ]; }
check "the main window opens at the dashboard's size" desktop_wait 30 at_dashboard_size
echo "  main window: $(main_window_size)"
control "$SOCKET" grab "$(main_window_line | cut -f1)"'\t'"$OUT/dashboard.png" >/dev/null
check "the dashboard looks as reviewed" looks_like "$OUT/dashboard.png" "$HERE/dashboard.png" 8000

# 2. A second start by hand: the launch error; with "-autostart" only the log line.
SECOND_SOCKET="$XDG_RUNTIME_DIR/velmoor-control-2"
VELMOOR_TEST_CONTROL_SOCKET="$SECOND_SOCKET" "$PROGRAM" >"$WORK/second.log" 2>&1 &
SECOND=$!
check "the second start shows the launch error" desktop_wait 60 has_window "$SECOND_SOCKET" "Launch Error"
control "$SECOND_SOCKET" grab 'Launch Error\t'"$OUT/already-running.png" >/dev/null
check "the launch error looks as reviewed" looks_like "$OUT/already-running.png" "$HERE/already-running.png" 6000
control "$SECOND_SOCKET" click 'Launch Error\tactionButton' >/dev/null
check "closing the launch error ends the second start" desktop_wait 60 sh -c "! kill -0 $SECOND 2>/dev/null"
kill -0 "$SECOND" 2>/dev/null && kill -KILL "$SECOND" 2>/dev/null
wait "$SECOND" 2>/dev/null
check "the refused second start exits with 1" test $? -eq 1

# Given the running program's socket path, it must leave that socket alone.
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" timeout 20 "$PROGRAM" -autostart >"$WORK/third.log" 2>&1
AUTOMATIC_STATUS=$?
check "an automatic second start ends by itself" test "$AUTOMATIC_STATUS" -ne 124
check "an automatic second start exits with 1" test "$AUTOMATIC_STATUS" -eq 1
check "an automatic second start only logs" \
  grep -q "ERROR: Application is already running. Please check System Tray or Status Bar for Velmoor Icon" "$WORK/third.log"
check "the first program keeps its control socket" control_ok "$SOCKET" windows

# 3. Quit from the tray menu.
LINES_BEFORE=$(wc -l <"$LOG")
check "the tray menu's Quit is pressed" control_ok "$SOCKET" tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "the program exits with 0" test $? -eq 0
tail -n +$((LINES_BEFORE + 1)) "$LOG" >"$OUT/shutdown.log"
in_order() {  # in_order <file> <line...>: each line appears, after the one before it
  local file=$1 at=0 found; shift
  for text in "$@"; do
    found=$(tail -n +$((at + 1)) "$file" | grep -n -F -m1 "$text" | cut -d: -f1)
    [ -n "$found" ] || { echo "  missing in order: $text"; return 1; }
    at=$((at + found))
  done
}
check "shutdown runs in order" in_order "$OUT/shutdown.log" "sign-in prompts closed" "USB monitoring stopped" \
  "app tasks closed" "agents and spaces shut down" "instance lock released"
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/first.log' '$LOG'"
check "the instance lock is free" flock -n -x "$DATA/InstanceLock.lock" true
check "the control socket is gone" test ! -e "$SOCKET"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  for f in first second third; do echo "--- $f start output"; cat "$WORK/$f.log"; done
  echo "--- log"; cat "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
