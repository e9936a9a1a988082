#!/usr/bin/env bash
# The test control socket's requests about views, on the real program: the agreement window's
# workflow stack and a button's text; in the main window a sidebar entry chosen by a queued call,
# read back from the sidebar's view model; the rows of the activity columns, keyboard focus, a
# test-build factory's progress page, and clear errors for names that do not exist.
# Usage: view-verbs-test.sh <velmoor program>
set -u
PROGRAM=$1
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77

desktop_test_home
desktop_start "$WORK/desktop" || exit 1

# answer_is <expected answer> <request...>: the whole answer, "OK" line included.
answer_is() {
  local expected=$1 got; shift
  got=$(control "$@")
  [ "$got" = "$expected" ] || { printf '  asked: %s\n  got:      %q\n  expected: %q\n' "$*" "$got" "$expected"; return 1; }
}
refused() { ! control "$@" >/dev/null; }

VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the agreement window shows" desktop_wait 60 has_window "License Agreement"

# 1. The agreement: its window shows a workflow whose one page is the document.
check "stack lists the window's view and the workflow's page" answer_is "$(printf 'OK\nqrc:/DVDecorativeView.qml\tDVWorkflowViewModel\n  qrc:/DocumentView.qml\tDocumentViewModel')" \
  stack 'License Agreement'
check "read gives an item's property" answer_is "$(printf 'OK\nAccept')" read 'License Agreement\tactionButton\ttext'
check "read gives booleans as words" answer_is "$(printf 'OK\ntrue')" read 'License Agreement\tbuttonRow\tvisible'
check "read refuses an unknown item" refused read 'License Agreement\tnoSuchItem\ttext'
check "read refuses an unknown property" refused read 'License Agreement\tactionButton\tnoSuchProperty'
check "a request for an unknown window is refused" refused stack 'No Such Window'
check "invoke refuses an unknown slot" refused invoke 'License Agreement\tactionButton\tnoSuchSlot'
check "rows refuses an item without a list" refused rows 'License Agreement\tactionButton'
control click 'License Agreement\tactionButton' >/dev/null
check "accepting opens the main window" desktop_wait 60 sh -c "[ -n \"\$(\"$CLIENT\" \"$SOCKET\" windows 2>/dev/null | tail -n +2 | awk -F'\t' '\$2 == \"mainwindow\"')\" ]"
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title
check "the main window has a title" test -n "$MAIN"

# 2. The main window: the sidebar's entry is chosen through its view model's slot, queued.
check "stack names the sidebar page" desktop_wait 20 sh -c "\"$CLIENT\" \"$SOCKET\" stack '$MAIN' | grep -q 'SidebarContentViewModel'"
check "invoke calls a view model's slot with a text" control_ok invoke "$MAIN"'\tsidebar\thandleSelection\tStorage Spaces'
check "the call reached the view model" desktop_wait 10 answer_is "$(printf 'OK\nqrc:/StorageSpacesView.qml')" read "$MAIN"'\tsidebar\tcontentView'
check "invoke refuses a text that is no argument of the slot" refused invoke "$MAIN"'\tsidebar\thandleSelection'
check "the dashboard is chosen again" control_ok invoke "$MAIN"'\tsidebar\thandleSelection\tDashboard'
check "the dashboard shows" desktop_wait 10 answer_is "$(printf 'OK\nqrc:/DashView.qml')" read "$MAIN"'\tsidebar\tcontentView'

# 3. Rows of a list (the first start's reminders in the task column; "outer/inner" where every
# column names its list "rows"), a range of them, and focus.
ALL=$(control rows "$MAIN"'\ttasks/rows' | tail -n +2)
COUNT=$(control read "$MAIN"'\ttasks/rows\tcount' | tail -n +2)
check "rows gives one line per row of the list ($COUNT)" test "$(printf '%s\n' "$ALL" | grep -c .)" = "$COUNT"
check "a row object's plain properties come as name=value" sh -c "printf '%s\n' \"\$1\" | grep -q '	title=Setup a new backup now	desc=Quickly setup a new backup on this computer.	'" _ "$ALL"
check "rows gives the range asked" answer_is "$(printf 'OK\n%s' "$(printf '%s\n' "$ALL" | sed -n 2p)")" rows "$MAIN"'\ttasks/rows\t1\t1'
check "rows of a range past the end is only OK" answer_is "OK" rows "$MAIN"'\ttasks/rows\t'"$COUNT"'\t5'
check "rows refuses a range that is no number" refused rows "$MAIN"'\ttasks/rows\tfirst\t1'
check "focus gives an item keyboard focus" control_ok focus "$MAIN"'\ttasks/rows'
check "the focused item has the active focus" answer_is "$(printf 'OK\ntrue')" read "$MAIN"'\ttasks/rows\tactiveFocus'

# 4. A test-build factory's workflow on the main window: the progress page of a counting worker.
check "show refuses an unknown factory" refused show 'no such factory'
check "show runs a factory" control_ok show 'progress\t600'
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
check "the progress page is on the main window's stack" desktop_wait 10 stack_has "qrc:/ProgressView.qml	ProgressViewModel"
check "the page shows the worker's text" desktop_wait 10 answer_is "$(printf 'OK\nCounting test steps')" read "$MAIN"'\tmessage\ttext'
check "the bar is determinate with a total" desktop_wait 10 answer_is "$(printf 'OK\nfalse')" read "$MAIN"'\tprogressBar\tindeterminate'
moving() { local v; v=$(control read "$MAIN"'\tprogressBar\tvalue' | tail -n +2); [ "${v:-0}" != "0" ]; }
check "the bar moves" desktop_wait 10 moving
counted() { control read "$MAIN"'\tprogressCount\ttext' 2>/dev/null | tail -n +2 | grep -qE '^[1-9][0-9,]* of 600 done$'; }
check "the page says how many of the 600 steps are done" desktop_wait 10 counted
check "Cancel is pressed" control_ok click "$MAIN"'\tcancelButton'
check "cancelling ends the workflow" desktop_wait 10 sh -c "! \"$CLIENT\" \"$SOCKET\" stack '$MAIN' | grep -qF ProgressView"
check "a short run ends by itself" control_ok show 'progress\t3'
check "its page goes when the worker is done" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" stack '$MAIN' | grep -qF ProgressView"

# 5. The open-file dialog of a window, accepted with a path as the user would choose it.
check "file refuses a window without a dialog" refused file "$MAIN"'\t/tmp/none'
check "show opens a page with a file dialog" control_ok show 'filedialog\t'
check "the dialog's page shows" desktop_wait 10 stack_has "qrc:/DVFileDialogWrapper.qml	DVFileDialogWrapperModel"
check "file accepts the dialog with a path" control_ok file "$MAIN"'\t/tmp/chosen file.txt'
check "the path reaches the accepted handler" desktop_wait 10 answer_is "$(printf 'OK\nChosen: /tmp/chosen file.txt')" read "$MAIN"'\tdesc\ttext'

control tray Quit >/dev/null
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
