#!/usr/bin/env bash
# The task window on the real program: a test task that logs and asks a question ends waiting for
# an answer; its activity item, run from the tray with the main window closed, opens "Task Log"
# with its state, its log lines and the prompt; the answer chosen reaches the task, Resume runs it
# again to its end, and Clear closes the window. The window with its prompt is compared loosely
# with a reviewed picture.
# Usage: task-window-test.sh <velmoor program> <output folder>
set -u
PROGRAM=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v compare >/dev/null 2>&1 || { echo "SKIP: compare (imagemagick) is not installed"; exit 77; }

desktop_test_home "$OUT"
desktop_start "$WORK/desktop" || exit 1

# answer_has <fixed text> <request...>: a line of the answer holds the text.
answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
answer_lacks() { local text=$1; shift; control "$@" >/dev/null 2>&1 && ! answer_has "$text" "$@"; }
# A window's picture against a reviewed one: at most <limit> pixels differ beyond the fuzz (the
# log's time stamps differ from run to run).
read_is() {  # read_is <expected> <window\titem\tproperty>
  local got
  got=$(control read "$2" 2>/dev/null | tail -n +2)
  [ "$got" = "$1" ] || { echo "  read $2: '$got', expected '$1'"; return 1; }
}

VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the agreement window shows" desktop_wait 60 has_window "License Agreement"
control_ok click 'License Agreement\tactionButton'
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

TASK=$(control task ask | sed -n 's/^OK //p')
check "the asking task starts" test -n "$TASK"
ITEM="Task: Test question"
item_waits() {
  local list
  for list in notifications tasks activities; do
    control rows "$MAIN\t$list/rows" 2>/dev/null | grep -F "	title=$ITEM	" | grep -qF "requires user intervention" && return 0
  done
  return 1
}
check "the task ends waiting for an answer, with its activity item" desktop_wait 60 item_waits
# The tray's mini dashboard lists the same item: with the main window closed to the tray, the item
# is reached there, and its action brings the main window back with the task window.
main_window() { xdotool search --onlyvisible --pid "$APP" --name "^$MAIN\$" 2>/dev/null | head -1; }
main_closed() { ! control windows 2>/dev/null | tail -n +2 | cut -f1 | grep -qxF "$MAIN"; }
close_main_window() {
  local attempt win
  for attempt in 1 2 3 4 5; do
    main_closed && return 0
    win=$(main_window)
    [ -n "$win" ] && timeout 5 xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4 2>/dev/null
    desktop_wait 6 main_closed && return 0
  done
  return 1
}
check "the main window closes to the tray" close_main_window
# Only the tray answers this: its line offers no stop button while the task waits for an answer.
check "the tray item refuses a stop it does not offer" sh -c "! \"$CLIENT\" \"$SOCKET\" item '$ITEM\\taux' >/dev/null"
check "the tray item's action runs" control_ok item "$ITEM"
check "the main window shows again" desktop_wait 30 has_main
check "the task window opens" desktop_wait 30 answer_has "qrc:/TaskDetailView.qml	TaskDetailViewModel" stack "$MAIN"
check "the task window is titled by its task" answer_has "qrc:/DVDecorativeView.qml	DVWorkflowViewModel" stack "$MAIN"
check "the prompt asks" desktop_wait 10 read_is "This task requires your attention. [1 / 1]" "$MAIN\tpromptHeading\ttext"
check "the prompt's question" read_is "Which way should the test go?" "$MAIN\tpromptMessage\ttext"
check "the log shows the task's lines" desktop_wait 10 answer_has "Waiting for an answer." rows "$MAIN\ttaskLog/logLines"
check "the task can be resumed" read_is "true" "$MAIN\tresumeButton\tvisible"
check "the task window looks as reviewed" grab_looks_like "$MAIN" "$OUT/task-window.png" "$HERE/task-window.png" 8000

# The answer, chosen as the option's button would choose it.
check "the answer is given" control_ok invoke "$MAIN\ttaskDetail\tsaveResponse\ttestcontrol.ask\t1"
answered() { control tasks | grep -F "$TASK" | cut -f5 | grep -qx "Right"; }
check "the answer reaches the task" desktop_wait 10 answered
check "the prompt window goes" desktop_wait 10 read_is "false" "$MAIN\tpromptWindow\tvisible"
check "the log shows the answer" desktop_wait 10 answer_has "Answered: Right" rows "$MAIN\ttaskLog/logLines"

check "Resume runs the task again" control_ok click "$MAIN\tresumeButton"
check "the resumed run uses the answer" desktop_wait 30 answer_has "Resumed with the answer Right." rows "$MAIN\ttaskLog/logLines"

check "Clear is pressed" control_ok click "$MAIN\tclearButton"
check "clearing closes the task window" desktop_wait 30 answer_lacks "TaskDetailView.qml" stack "$MAIN"
check "the task is gone" desktop_wait 30 sh -c "! \"$CLIENT\" \"$SOCKET\" tasks | grep -qF '$TASK'"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- program output"; cat "$WORK/program.log"
  echo "--- log"; cat "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
