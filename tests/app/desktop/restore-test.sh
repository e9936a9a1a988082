#!/usr/bin/env bash
# Restore into a server account on the real program: a seeded MBOX backup restored through the
# profile card's Export Data, "Restore", "Email Account" and the server account step (IMAP Server,
# address and password typed, host and port entered) into an account of the loopback Dovecot; the
# folder choice, the destination picker proposing "Velmoor-Restored" (its picture compared loosely
# with a reviewed one), the progress page saying how far in per cent ("N% done") and the task
# window with the task's log. Python's imaplib then finds every backed-up message once, at its own
# date, with its bytes. A second restore left with "Continue Working" ends the workflow while its
# task runs to its end.
# Usage: restore-test.sh <velmoor program> <seed program> <dovecot account program> <output folder>
set -u
PROGRAM=$1
SEED=$2
ACCOUNT=$3
OUT=$4
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
source "$HERE/restore-steps.sh"
desktop_require || exit 77
for tool in compare xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x /usr/sbin/dovecot ] || { echo "SKIP: dovecot is not installed"; exit 77; }

desktop_test_home "$OUT"
ADDRESS="alice@example.test"
PASSWORD="rst-Pa55-w0rd-q2"
MESSAGES=1200
APP=
SERVER=

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
stack_lacks() { control stack "$MAIN" >/dev/null 2>&1 && ! stack_has "$1"; }
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  [ -n "$SERVER" ] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

# The backup's source: one mbox file, each message with a date of its own in the past.
mkdir -p "$WORK/mbox"
note_mbox "$WORK/mbox/Inbox.mbox" Restored restore
serve_account_and_seed

desktop_start "$WORK/desktop" || exit 1
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$CA" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

restore_to_picker
check "the picker proposes Velmoor-Restored" desktop_wait 10 answer_has "Velmoor-Restored" read "$MAIN\tdestination\ttext"
check "the picker looks as reviewed" grab_looks_like "$MAIN" "$OUT/restore-destination.png" "$HERE/restore-destination.png" 8000
check "the picker's Continue is pressed" control_ok click "$MAIN\tcontinueButton"
check "the restore starts" desktop_wait 30 answer_has "qrc:/ProgressView.qml" stack "$MAIN"
# The page's count line, read until the task window replaces the page: the restore reports per
# cent, so every count it shows is "N% done", never "N of 100 done" as if it were items.
counts_until_task_window() {
  control read "$MAIN\tprogressCount\ttext" 2>/dev/null | tail -n +2 >>"$OUT/restore-counts.txt"
  stack_has "qrc:/TaskDetailView.qml"
}
check "the task window follows" desktop_wait 120 counts_until_task_window
echo "  counts seen: $(grep . "$OUT/restore-counts.txt" | sort -u | tr '\n' ' ')"
check "the page said how far in per cent" grep -qxE '[0-9]+% done' "$OUT/restore-counts.txt"
check "it never counted per cent as items" sh -c "! grep -qF ' of ' '$OUT/restore-counts.txt'"
check "it is the restore's window" desktop_wait 10 answer_has "Task Log: Restoring data to $ADDRESS" read "$MAIN\tdecoratedWorkflow\ttitle"
check "its log shows the task's lines" desktop_wait 30 answer_has "Task began: Restoring data to $ADDRESS" \
  rows "$MAIN\ttaskLog/logLines"
check "the task has ended" desktop_wait 120 answer_has "Number of items successfully processed: $MESSAGES" \
  rows "$MAIN\ttaskLog/logLines"
check "imaplib finds every message once with its date and bytes" same_messages "INBOX.Velmoor-Restored"
check "the task window closes" control_ok click "$MAIN\ttaskRibbon/backButton"
check "the main page is back" desktop_wait 20 stack_lacks "qrc:/TaskDetailView.qml"

# Again, left running: the workflow ends and the task goes on to its end.
restore_to_picker
check "the next free folder is proposed" desktop_wait 10 \
  answer_has "Velmoor-Restored (1)" read "$MAIN\tdestination\ttext"
check "the picker's Continue is pressed again" control_ok click "$MAIN\tcontinueButton"
check "the run offers Continue Working" desktop_wait 30 \
  answer_has "Continue Working" read "$MAIN\tprogressView\tauxButtonTitle"
check "Continue Working is pressed" control_ok invoke "$MAIN\tprogressView\thandleAuxClicked"
check "the workflow ends" desktop_wait 20 stack_lacks "qrc:/ProgressView.qml"
tasks_done() {  # both restore tasks idle (run state 0) with a result
  [ "$(control tasks 2>/dev/null | awk -F'\t' '$2 == "com.orvane.apptask.restore" && $3 == 0' | wc -l)" -eq 2 ]
}
check "the second task runs to its end" desktop_wait 120 tasks_done
check "no task window was shown for it" stack_lacks "qrc:/TaskDetailView.qml"
check "the second folder holds every message once" desktop_wait 30 same_messages "INBOX.Velmoor-Restored (1)"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"
if [ "$FAILURES" -ne 0 ]; then
  echo "--- program output"; tail -40 "$WORK/program.log"
  echo "--- log"; tail -40 "$LOG" 2>/dev/null
fi
trap - EXIT
cleanup
[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
exit $((FAILURES > 0))
