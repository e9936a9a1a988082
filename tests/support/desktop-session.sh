# A private desktop for tests that need a real one: Xvfb on a free display, a session D-Bus bus
# of its own, openbox, a trayer tray and a dunst notification daemon. Source it, then:
#   desktop_require || exit 77        # a tool is missing: skip
#   desktop_start <work folder>       # exports DISPLAY and DBUS_SESSION_BUS_ADDRESS
#   desktop_screenshot <file.png>
#   desktop_wait <seconds> <command...>   # polls the command every 50 ms until it succeeds
#   desktop_stop                      # also run on exit
#   desktop_private_home <folder>     # every XDG folder inside it, for the program under test
#   check <description> <command...>  # says ok or FAILED; failures are counted in FAILURES
#   desktop_test_home [output folder]  # a new WORK folder as the private home (the output folder
#                                     # emptied); DATA, LOG and SOCKET name the program's there
#   desktop_program_start             # PROGRAM with its control socket (APP); once its main window
#                                     # shows and its start completes, MAIN is that window's title
#   control <request...>              # the program's test control socket (control_ok: quietly)
#   main_title, has_main, has_window <title>   # the program's windows as the socket lists them
#   read_main_title                   # MAIN, once the socket names the main window
#   profile_column <name> <column>   # a profile as the socket lists it: 1 uid, 2 name, 3 run
#                                     # status, 4 last run
#   run_ended <name> [<last run>]     # the profile is Ready and its last run is not <last run>
#   looks_like <picture> <reference> <limit>   # at most <limit> pixels differ (diff in the output)
#   grab_looks_like <window> <picture> <reference> <limit> [seconds]   # grabs the window until
#                                     # it looks like the reference (60 s at most)
#   window_with <view>                # the title of the first shown window whose stack holds it
#   click_item <window> <item> [clicks]   # a mouse click (or a double-click, 2) where the
#                                     # program says the item is shown; the item "text=<label>"
#                                     # is a shown button by its label
# Everything it starts is stopped by process id, never by name.

# The web engine refuses its sandbox to root, and any page may start it (the finder's rows do, by
# their previews): the program under test runs as the user CI gives it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

DESKTOP_PIDS=()
FAILURES=0
CLIENT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/control-client.py"

check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}

desktop_private_home() {
  export XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config" XDG_CACHE_HOME="$1/cache" \
         XDG_STATE_HOME="$1/state" XDG_RUNTIME_DIR="$1/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

desktop_test_home() {
  if [ $# -gt 0 ]; then rm -rf "$1" && mkdir -p "$1"; fi
  # Under /tmp whatever TMPDIR says: the pages show paths in this folder, and the reviewed
  # pictures were taken with names of this length.
  WORK=$(mktemp -d -p /tmp)
  desktop_private_home "$WORK"
  export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb
  DATA="$WORK/data/Orvane/Velmoor-AppData"
  LOG="$DATA/APPLICATION_ERR_LOG.txt"
  SOCKET="$XDG_RUNTIME_DIR/velmoor-control"
}

desktop_program_start() {
  VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >"$WORK/program.log" 2>&1 &
  APP=$!
  check "the main window shows" desktop_wait 60 has_main
  check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
  check "the main window answers" desktop_wait 60 read_main_title
}

control() { "$CLIENT" "$SOCKET" "$@"; }
control_ok() { control "$@" >/dev/null; }
main_title() { control windows 2>/dev/null | tail -n +2 | awk -F'\t' '$2 == "mainwindow" { print $1; exit }'; }
has_main() { [ -n "$(main_title)" ]; }
# Sets MAIN once the socket names the main window: a GUI thread still busy with the start on a
# loaded machine may leave a request unanswered past the client's time-out, and a title read then
# would be empty for every later request.
read_main_title() { MAIN=$(main_title); [ -n "$MAIN" ]; }
has_window() { control windows 2>/dev/null | tail -n +2 | cut -f1 | grep -qx "$1"; }
profile_column() {
  control profiles 2>/dev/null | tail -n +2 | awk -F'\t' -v name="$1" -v column="$2" '$2 == name { print $column; exit }'
}
# A run has ended once its profile is Ready again and, given the last run read before it was
# started, once that record has been replaced by the run's own.
run_ended() {
  [ "$(profile_column "$1" 3)" = "Ready" ] && { [ $# -lt 2 ] || [ "$(profile_column "$1" 4)" != "$2" ]; }
}

window_with() {
  local title
  while IFS= read -r title; do
    control stack "$title" 2>/dev/null | grep -qF "$1" && { echo "$title"; return 0; }
  done < <(control windows 2>/dev/null | tail -n +2 | cut -f1)
  return 1
}

# Through the X server, as a user's click comes: the program's window of that title (APP's).
click_item() {
  local place win
  place=$(control place "$1\t$2" 2>/dev/null | tail -n +2) || return 1
  [ -n "$place" ] || return 1
  win=$(xdotool search --onlyvisible --pid "$APP" 2>/dev/null | while read -r w; do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; break; }; done)
  [ -n "$win" ] || return 1
  xdotool mousemove --window "$win" "${place%%$'\t'*}" "${place##*$'\t'}" click --repeat "${3:-1}" --delay 120 1
}

# Pictures of a real desktop differ from their reference by font hinting and anti-aliasing: a
# small count of pixels past a 12% colour difference is allowed.
looks_like() {
  local differing
  differing=$(compare -metric AE -fuzz 12% "$1" "$2" "$OUT/diff-$(basename "$2")" 2>&1 >/dev/null)
  echo "  $(basename "$1"): $differing pixels differ from $(basename "$2")"
  [ "${differing%%.*}" -le "$3" ] 2>/dev/null
}

# A page that has just been shown may still be laying out, loading an image or running a
# transition, and on a busy machine that takes longer: the window is grabbed again until it looks
# as reviewed, or the bound runs out and the last grab is the one that failed.
grab_looks_like() {
  local window=$1 picture=$2 reference=$3 limit=$4 deadline=$((SECONDS + ${5:-60})) said
  while :; do
    if control grab "$window\t$picture" >/dev/null 2>&1 && said=$(looks_like "$picture" "$reference" "$limit"); then
      echo "$said"
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.2
  done
  echo "${said:-  $(basename "$picture"): the window could not be grabbed}"
  return 1
}

desktop_require() {
  local tool
  for tool in Xvfb openbox trayer dunst dunstctl dbus-daemon xdotool xwininfo import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (scripts/setup.sh installs the desktop test tools)"
      return 1
    fi
  done
}

# Each look may start the control client (a Python process): after the first five seconds a long
# wait looks twice a second, so that it leaves the machine's cores to the program and the other
# tests instead of spending one on starting clients.
desktop_wait() {
  local deadline=$((SECONDS + $1)) quick=$((SECONDS + 5)); shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    if [ "$SECONDS" -lt "$quick" ]; then sleep 0.05; else sleep 0.5; fi
  done
  "$@" >/dev/null 2>&1
}

# Whether a tray manager owns the system-tray selection of screen 0 (trayer claims it a moment
# after its panel appears; an icon created before that is never docked).
desktop_tray_ready() {
  python3 -c '
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
display = x.XOpenDisplay(None)
sys.exit(0 if display and x.XGetSelectionOwner(display, x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)'
}

# Each part of the desktop is waited for by what it reports, a minute at most: on a loaded machine a
# start may take many seconds.
desktop_start() {
  DESKTOP_DIR=$1
  mkdir -p "$DESKTOP_DIR"
  trap desktop_stop EXIT
  Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$DESKTOP_DIR/display" >"$DESKTOP_DIR/xvfb.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  desktop_wait 60 test -s "$DESKTOP_DIR/display" || { echo "Xvfb did not start"; cat "$DESKTOP_DIR/xvfb.log"; return 1; }
  export DISPLAY=":$(head -1 "$DESKTOP_DIR/display")"
  dbus-daemon --session --nofork --print-address=1 >"$DESKTOP_DIR/bus" 2>"$DESKTOP_DIR/bus.log" &
  DESKTOP_PIDS+=($!)
  desktop_wait 60 test -s "$DESKTOP_DIR/bus" || { echo "dbus-daemon did not start"; cat "$DESKTOP_DIR/bus.log"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$DESKTOP_DIR/bus")
  openbox --sm-disable >"$DESKTOP_DIR/openbox.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true >"$DESKTOP_DIR/trayer.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  printf '[global]\n    font = Monospace 8\n' >"$DESKTOP_DIR/dunstrc"
  # -print writes every notification it receives to its output, where tests read it.
  dunst -print -config "$DESKTOP_DIR/dunstrc" >"$DESKTOP_DIR/dunst.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  desktop_wait 60 desktop_tray_ready || { echo "the tray did not start"; cat "$DESKTOP_DIR/trayer.log"; return 1; }
  desktop_wait 60 dunstctl count || { echo "dunst did not start"; cat "$DESKTOP_DIR/dunst.log"; return 1; }
}

desktop_screenshot() {
  import -window root "$1" 2>/dev/null
}

desktop_stop() {
  local index
  for ((index = ${#DESKTOP_PIDS[@]} - 1; index >= 0; index--)); do
    kill "${DESKTOP_PIDS[$index]}" 2>/dev/null
  done
  for pid in "${DESKTOP_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  DESKTOP_PIDS=()
}
