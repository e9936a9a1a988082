#!/usr/bin/env bash
# Quitting the real program from its tray menu while app tasks still run, driven through its test
# control socket ("task prompt", "task slow", "tasks").
#   prompt: a task waits in a sign-in prompt whose answer needs the GUI thread; the quit closes
#           the prompt first, so the program still ends, with 0 and no lock left.
#   resume: a task is still running at the quit; it is paused (not held), and the next start runs
#           it again.
#   signal: as resume, but the host asks the program to end (SIGTERM, as at log-out or a service
#           stop); then SIGINT and SIGHUP end the following starts the same ordinary way.
# Usage: quit-tasks-test.sh <velmoor program> <prompt|resume|signal>
set -u
PROGRAM=$1
MODE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v sqlite3 >/dev/null 2>&1 || { echo "SKIP: sqlite3 is not installed"; exit 77; }

desktop_test_home
desktop_start "$WORK/desktop" || exit 1
# The agreement was accepted before (its window is tested by the control test).
mkdir -p "$DATA"
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY)); INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.licenseagreed', 'true');"
TASKS_DB="$DATA/com.orvane.apptasks/orvane.tasks"
APP=

has_main_window() { control windows 2>/dev/null | tail -n +2 | cut -f2 | grep -qx mainwindow; }
# The run state of a task the socket lists: 0 idle, 1 queued, 2 running, 3 closed.
task_state() { control tasks 2>/dev/null | awk -F'\t' -v id="$1" '$1 == id { print $3 }'; }
task_in_state() { [ "$(task_state "$1")" = "$2" ]; }
# The flag word the task database keeps for a task.
stored_flags() { sqlite3 "$TASKS_DB" "SELECT FLAGS FROM AppTasks WHERE TASKID = '$1';"; }
started() { kill -0 "$APP" 2>/dev/null; }
ended() { ! kill -0 "$APP" 2>/dev/null; }

start_program() {  # start_program <output name> [option...]
  local name=$1; shift
  VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" "$@" >"$WORK/$name.log" 2>&1 &
  APP=$!
  desktop_wait 60 control windows || return 1
}

# A start that completes: the main window shows (the agreement was accepted before).
completed_start() {  # completed_start <output name> [option...]
  local completed_before
  completed_before=$(lines_in "$LOG" "VMRApp::Initialize - Complete")
  start_program "$@" || return 1
  { [ "${2:-}" = -autostart ] || desktop_wait 60 has_main_window; } &&
    desktop_wait 60 sh -c "[ \$(grep -c -F 'VMRApp::Initialize - Complete' '$LOG') -gt ${completed_before:-0} ]"
}

# Tray "Quit"; the program must end by itself within the bound. Leaves its exit code in QUIT_CODE.
quit_program() {
  QUIT_CODE=
  control tray Quit >/dev/null || return 1
  desktop_wait 60 ended
  local ended_in_time=$?
  started && kill -KILL "$APP" 2>/dev/null
  wait "$APP" 2>/dev/null
  QUIT_CODE=$?
  return $ended_in_time
}

# The host's request to end; the program must end by itself within the bound. QUIT_CODE as above.
signal_program() {  # signal_program <signal name>
  QUIT_CODE=
  kill -s "$1" "$APP" || return 1
  desktop_wait 60 ended
  local ended_in_time=$?
  started && kill -KILL "$APP" 2>/dev/null
  wait "$APP" 2>/dev/null
  QUIT_CODE=$?
  return $ended_in_time
}

in_order() {  # in_order <file> <line...>: each line appears, after the one before it
  local file=$1 at=0 found; shift
  for text in "$@"; do
    found=$(tail -n +$((at + 1)) "$file" | grep -n -F -m1 "$text" | cut -d: -f1)
    [ -n "$found" ] || { echo "  missing in order: $text"; return 1; }
    at=$((at + found))
  done
}
lines_in() { grep -c -F "$2" "$1" 2>/dev/null; }

case "$MODE" in
prompt)
  check "the first start completes" completed_start first
  PROMPT_TASK=$(control task prompt | sed -n 's/^OK //p')
  check "the prompt task is added" test -n "$PROMPT_TASK"
  check "its sign-in prompt shows" desktop_wait 60 has_window "Test Sign-In"
  check "the task waits in the prompt" task_in_state "$PROMPT_TASK" 2
  check "quitting ends the program although the task waits in a prompt" quit_program
  check "the program exits with 0" test "$QUIT_CODE" = 0
  check "the prompt was closed by the shutdown" grep -q "Test sign-in prompt: closed by the shutdown" "$LOG"
  check "the prompt closed before the tasks were" in_order "$LOG" "Test sign-in prompt: waiting for an answer" \
    "Test sign-in prompt: closed by the shutdown" "app tasks closed"
  # The cancelled run is held (0x4) with its result, cancelled (field 1 + 1 = 2), in bits 4-7.
  check "the cancelled task is stored held" test "$(( $(stored_flags "$PROMPT_TASK") & 0xF4 ))" = $((0x24))
  ;;
resume)
  check "the first start completes" completed_start first
  SLOW_TASK=$(control task slow | sed -n 's/^OK //p')
  check "the slow task is added" test -n "$SLOW_TASK"
  check "it runs" desktop_wait 60 task_in_state "$SLOW_TASK" 2
  check "quitting ends the program while the task runs" quit_program
  check "the program exits with 0" test "$QUIT_CODE" = 0
  TASK_LOG="$DATA/com.orvane.apptasks/$SLOW_TASK/task.log"
  check "the run was paused, to resume" grep -q "Task paused. Will resume automatically." "$TASK_LOG"
  # Not held (0x4) and the result interrupted (field 4 + 1 = 5): the next start runs it.
  check "the paused task is stored to run again" test "$(( $(stored_flags "$SLOW_TASK") & 0xF4 ))" = $((0x50))
  # The next start is the automatic one at sign-in: no window, the tasks resumed all the same.
  check "the second start completes" completed_start second -autostart
  check "the next start resumes the task" desktop_wait 60 task_in_state "$SLOW_TASK" 2
  check "its log shows the second run" test "$(lines_in "$TASK_LOG" "Task began: Test slow run")" = 2
  check "the second start quits too" quit_program
  check "the second start exits with 0" test "$QUIT_CODE" = 0
  ;;
signal)
  check "the first start completes" completed_start first
  SLOW_TASK=$(control task slow | sed -n 's/^OK //p')
  check "the slow task is added" test -n "$SLOW_TASK"
  check "it runs" desktop_wait 60 task_in_state "$SLOW_TASK" 2
  check "SIGTERM ends the program while the task runs" signal_program TERM
  check "the program exits with 0" test "$QUIT_CODE" = 0
  check "the ordinary shutdown ran, in order" in_order "$LOG" "Quit requested by the host (signal 15)" \
    "VMRSoloApp::Terminate - sign-in prompts closed" "VMRSoloApp::Terminate - USB monitoring stopped" \
    "VMRSoloApp::Terminate - app tasks closed" "VMRSoloApp::Terminate - agents and spaces shut down" \
    "VMRSoloApp::Terminate - instance lock released"
  TASK_LOG="$DATA/com.orvane.apptasks/$SLOW_TASK/task.log"
  check "the run was paused, to resume" grep -q "Task paused. Will resume automatically." "$TASK_LOG"
  check "the paused task is stored to run again" test "$(( $(stored_flags "$SLOW_TASK") & 0xF4 ))" = $((0x50))
  check "the second start completes" completed_start second -autostart
  check "the next start resumes the task" desktop_wait 60 task_in_state "$SLOW_TASK" 2
  check "its log shows the second run" test "$(lines_in "$TASK_LOG" "Task began: Test slow run")" = 2
  check "SIGINT ends the second start" signal_program INT
  check "the second start exits with 0" test "$QUIT_CODE" = 0
  check "the task is stored to run again after SIGINT too" test "$(( $(stored_flags "$SLOW_TASK") & 0xF4 ))" = $((0x50))
  check "the third start completes" completed_start third -autostart
  check "SIGHUP ends the third start" signal_program HUP
  check "the third start exits with 0" test "$QUIT_CODE" = 0
  check "every start released the lock in its shutdown" \
    test "$(lines_in "$LOG" "VMRSoloApp::Terminate - instance lock released")" = 3
  ;;
*)
  echo "unknown mode $MODE"; exit 2 ;;
esac
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK'/*.log '$LOG'"
check "the instance lock is free" flock -n -x "$DATA/InstanceLock.lock" true
check "the control socket is gone" test ! -e "$SOCKET"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  for f in "$WORK"/*.log; do echo "--- $(basename "$f")"; cat "$f"; done
  echo "--- log"; cat "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
