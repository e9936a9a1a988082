#!/usr/bin/env bash
# The program on a real desktop: the splash, then the tray icon; a click shows the mini dashboard
# beside the icon; a desktop message reaches the notification daemon; a second start shows the
# launch error and ends when that window is closed; the quit button ends the program cleanly.
# Screenshots of each step are kept in the output folder.
# Usage: desktop-test.sh <desktop probe program> <velmoor program> <output folder>
set -u
PROBE=$1
PROGRAM=$2
OUT=$3
source "$(dirname "$0")/../../support/desktop-session.sh"
desktop_require || exit 77

desktop_test_home "$OUT"
desktop_start "$WORK/desktop" || exit 1
# The agreement was accepted before (its window is tested by the start-up tests).
mkdir -p "$DATA"
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY)); INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.licenseagreed', 'true');"

# The first icon docked in the tray (only the programs under test dock there): "w h x y".
tray_icon_geometry() {
  xwininfo -root -tree | awk '
    /"panel"/ { match($0, /^ */); panel = RLENGTH; inpanel = 1; next }
    inpanel { match($0, /^ */); if (RLENGTH <= panel) inpanel = 0 }
    inpanel {
      if (match($0, /[0-9]+x[0-9]+\+[-0-9]+\+[-0-9]+  \+[-0-9]+\+[-0-9]+/)) {
        split(substr($0, RSTART, RLENGTH), p, /[x+ ]+/); print p[1], p[2], p[5], p[6]; exit
      }
    }'
}
has_tray_icon() { [ -n "$(tray_icon_geometry)" ]; }
# How many icons are docked in the tray: the named (client) windows inside the panel. A window
# that goes while xwininfo walks the tree fails the walk: it is walked again.
tray_icon_count() {
  local tree tries=0
  until tree=$(xwininfo -root -tree 2>/dev/null); do
    tries=$((tries + 1))
    [ "$tries" -lt 10 ] || break
  done
  printf '%s\n' "$tree" | awk '
    /"panel"/ { match($0, /^ */); panel = RLENGTH; inpanel = 1; next }
    inpanel { match($0, /^ */); if (RLENGTH <= panel) inpanel = 0 }
    inpanel && /0x[0-9a-f]+ "[^"]*": \(/ { n++ }
    END { print n + 0 }'
}
visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }

# 1. Splash, then the tray icon. The window manager's client list is watched from before the start
# (events, not polls), and every new window is asked at once whether it is a splash.
( xprop -root -spy _NET_CLIENT_LIST 2>/dev/null | while read -r line; do
    echo "$line" >>"$WORK/spy.log"
    for w in $(echo "$line" | grep -o '0x[0-9a-f]*'); do
      grep -qx "$w" "$WORK/seen.ids" 2>/dev/null && continue
      echo "$w" >>"$WORK/seen.ids"
      xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_SPLASH && echo "$w" >>"$WORK/splash.ids"
    done
  done ) &
WATCHER=$!
desktop_wait 10 test -s "$WORK/spy.log" || true
"$PROBE" >"$WORK/probe.log" 2>&1 &
APP=$!
check "the tray icon appears" desktop_wait 60 has_tray_icon
desktop_screenshot "$OUT/1-tray-icon.png"
# The start under the sanitizers, beside other desktop tests, can take a while on a small machine.
check "the splash was shown during start-up" desktop_wait 30 test -s "$WORK/splash.ids"
splash_gone() {
  local w
  for w in $(cat "$WORK/splash.ids" 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && return 1
  done
  return 0
}
check "the splash is gone after start-up" desktop_wait 30 splash_gone
# A start by hand ends by opening the dashboard in the main window; closing it leaves the program
# in the tray.
main_window() { xdotool search --onlyvisible --pid "$APP" --name '^Velmoor - Solo$' 2>/dev/null | head -1; }
check "the main window opens with the dashboard" desktop_wait 30 sh -c "[ -n \"\$(xdotool search --onlyvisible --pid $APP --name '^Velmoor - Solo\$' 2>/dev/null)\" ]"
desktop_screenshot "$OUT/1-main-window.png"
close_main_window() {
  local attempt win
  for attempt in 1 2 3 4 5; do
    win=$(main_window)
    [ -z "$win" ] && return 0
    timeout 5 xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4 2>/dev/null
    desktop_wait 6 sh -c "[ -z \"\$(xdotool search --onlyvisible --pid $APP --name '^Velmoor - Solo\$' 2>/dev/null)\" ]" && return 0
  done
  return 1
}
# Best effort: the window manager may keep a closed window in its search list a while.
close_main_window || true

# 2. A desktop message reaches dunst.
check "the desktop message reaches the notification daemon" desktop_wait 20 grep -q "Desktop test message" "$WORK/desktop/dunst.log"
desktop_screenshot "$OUT/2-desktop-message.png"

# 3. A click on the icon shows the mini dashboard beside it.
read -r IW IH IX IY <<<"$(tray_icon_geometry)"
# A click that comes while the tray host is still busy can be lost: click again, only while the
# dashboard has not appeared (a click on a shown dashboard would hide it).
dashboard_shown() { [ -n "$(xdotool search --onlyvisible --name '^Velmoor$' 2>/dev/null)" ]; }
open_dashboard() {
  local attempt
  for attempt in 1 2 3; do
    dashboard_shown && return 0
    xdotool mousemove $((IX + IW / 2)) $((IY + IH / 2)) click 1
    desktop_wait 15 dashboard_shown && return 0
  done
  return 1
}
check "the mini dashboard opens" open_dashboard
DASH=$(visible_window '^Velmoor$')
if [ -n "$DASH" ]; then
  eval "$(xdotool getwindowgeometry --shell "$DASH")"
  echo "icon ${IW}x${IH}+${IX}+${IY}, dashboard ${WIDTH}x${HEIGHT}+${X}+${Y}"
  check "the dashboard is 300 wide" test "$WIDTH" -eq 300
  check "the dashboard opens above the icon at the bottom" test $((Y + HEIGHT)) -le $((IY + 2))
  check "the dashboard ends near the icon" test $((IY - (Y + HEIGHT))) -le 12
  check "the header faces the icon" desktop_wait 10 sh -c "import -window root -crop 90x36+$((X + 8))+$((Y + HEIGHT - 48)) -depth 8 txt:- 2>/dev/null | grep -c '#E8E8E8' | awk '{exit !(\$1 > 100)}'"
  desktop_screenshot "$OUT/3-mini-dashboard.png"
  check "the dashboard keeps 10 pixels inside the screen" test $((X + WIDTH)) -le 1270 -a "$X" -ge 10
fi

# 4. A second start: the launch error, which ends when its window is closed.
"$PROGRAM" >"$WORK/second.log" 2>&1 &
SECOND=$!
launch_error_window() { xdotool search --onlyvisible --pid "$SECOND" --name '^Velmoor - Solo$' 2>/dev/null | head -1; }
check "the second start shows the launch error" desktop_wait 60 sh -c "[ -n \"\$(xdotool search --onlyvisible --pid $SECOND --name '^Velmoor - Solo\$' 2>/dev/null)\" ]"
desktop_screenshot "$OUT/4-already-running.png"
check "the refused start docks no icon of its own" test "$(tray_icon_count)" = 1
# A key sent while the window is still being mapped or focused can be lost: ask again a few times.
close_launch_error() {
  local attempt win
  for attempt in 1 2 3 4 5; do
    win=$(launch_error_window)
    [ -n "$win" ] && timeout 5 xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4 2>/dev/null
    desktop_wait 6 sh -c "! kill -0 $SECOND 2>/dev/null" && return 0
  done
  return 1
}
check "closing the launch error ends the second start" close_launch_error
# A second start still running here has failed already; it must not hold the test up.
kill -0 "$SECOND" 2>/dev/null && kill -KILL "$SECOND" 2>/dev/null
wait "$SECOND" 2>/dev/null
SECOND_STATUS=$?
check "the refused start exits non-zero" test "$SECOND_STATUS" -ne 0 -a "$SECOND_STATUS" -lt 128
check "the refused start claims no lock it never held" sh -c "! grep -q 'instance lock released' '$WORK/second.log'"

# 5. Quit from the mini dashboard: the program ends cleanly, its threads with it.
xdotool mousemove $((IX + IW / 2)) $((IY + IH / 2)) click 1
desktop_wait 20 sh -c "[ -n \"\$(xdotool search --onlyvisible --name '^Velmoor$' 2>/dev/null)\" ]"
DASH=$(visible_window '^Velmoor$')
if [ -n "$DASH" ]; then
  eval "$(xdotool getwindowgeometry --shell "$DASH")"
  # The header (the dashboard button, then the quit button, once the dashboard is available)
  # faces the icon: the window opens above an icon at the bottom, so the header is its bottom row.
  xdotool mousemove $((X + 68)) $((Y + HEIGHT - 30)) click 1
fi
check "quitting ends the program" desktop_wait 30 sh -c "! kill -0 $APP 2>/dev/null"
# A program still running here has failed already; it must not hold the test up.
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
STATUS=$?
check "the program exits with 0" test "$STATUS" -eq 0
check "no sanitizer report at exit" sh -c "! grep -q 'Sanitizer' '$WORK/probe.log' '$WORK/data/Orvane/Velmoor-AppData/APPLICATION_ERR_LOG.txt'"
kill "$WATCHER" 2>/dev/null
desktop_screenshot "$OUT/5-after-quit.png"
cp "$WORK/data/Orvane/Velmoor-AppData/APPLICATION_ERR_LOG.txt" "$OUT/" 2>/dev/null

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- program output"; cat "$WORK/probe.log"; echo "--- log"; cat "$OUT/APPLICATION_ERR_LOG.txt" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
