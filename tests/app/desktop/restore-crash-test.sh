#!/usr/bin/env bash
# A restore into a server account survives the program's death: the real program restoring a
# seeded MBOX backup into a loopback Dovecot account is killed with SIGKILL while its restore
# task runs; the next start takes the task up again, and Python's imaplib finds every backed-up
# message in the restored folder exactly once, with its date and bytes.
# Usage: restore-crash-test.sh <velmoor program> <seed program> <dovecot account program> <output folder>
set -u
PROGRAM=$1
SEED=$2
ACCOUNT=$3
OUT=$4
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
source "$HERE/restore-steps.sh"
desktop_require || exit 77
command -v xdotool >/dev/null 2>&1 || { echo "SKIP: xdotool is not installed"; exit 77; }
[ -x /usr/sbin/dovecot ] || { echo "SKIP: dovecot is not installed"; exit 77; }

desktop_test_home "$OUT"
ADDRESS="alice@example.test"
PASSWORD="crs-Pa55-w0rd-v6"
MESSAGES=600
APP=
SERVER=

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  [ -n "$SERVER" ] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

mkdir -p "$WORK/mbox"
python3 - "$WORK/mbox/Inbox.mbox" "$MESSAGES" <<'PY'
import sys
with open(sys.argv[1], "w", newline="\n") as out:
    for i in range(int(sys.argv[2])):
        out.write("From ann@example.org Mon Jan  5 09:00:00 2026\n"
                  "From: Ann <ann@example.org>\nTo: Alice <alice@example.test>\nSubject: Restored note %d\n"
                  "Message-ID: <restore-%d@example.org>\nDate: Mon, %02d Nov 2026 %02d:%02d:05 +0100\n\n"
                  "Body of note %d.\n%s\n\n" % (i, i, 1 + i % 28, i % 24, (i * 7) % 60, i, "x" * (i % 700)))
PY
serve_account_and_seed
restored_count() {  # messages in the restored folders so far
  listing imap "$PORT" "$ADDRESS" "$PASSWORD" "$CA" "INBOX.Velmoor-Restored" | grep -c .
}
part_restored() { local n; n=$(restored_count); [ "$n" -gt 0 ] && [ "$n" -lt "$MESSAGES" ]; }

desktop_start "$WORK/desktop" || exit 1
start_program() {
  VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$CA" "$PROGRAM" >>"$WORK/program.log" 2>&1 &
  APP=$!
  check "the main window shows" desktop_wait 60 has_main
  check "the start completes" desktop_wait 60 sh -c "grep -c 'VMRApp::Initialize - Complete' '$LOG' | grep -qx $1"
  check "the main window answers" desktop_wait 60 read_main_title
}
start_program 1
restore_to_picker
check "the picker's Continue is pressed" control_ok click "$MAIN\tcontinueButton"
check "the restore task has begun to write" desktop_wait 120 part_restored
kill -KILL "$APP"
wait "$APP" 2>/dev/null
BEFORE=$(restored_count)
echo "  killed with $BEFORE of $MESSAGES messages restored"
check "the kill left the restore unfinished" test "$BEFORE" -lt "$MESSAGES"

# The killed program left its control socket's file behind.
rm -f "$SOCKET"
start_program 2
if [ -z "$MAIN" ]; then
  echo "--- program output"; tail -40 "$WORK/program.log"
  exit 1
fi
tasks_done() {
  control tasks 2>/dev/null | awk -F'\t' '$2 == "com.orvane.apptask.restore" && $3 == 0 { found = 1 } END { exit !found }' &&
    [ "$(restored_count)" -ge "$MESSAGES" ]
}
check "the next start takes the task up and ends it" desktop_wait 180 tasks_done
check "imaplib finds each message exactly once with its date and bytes" same_messages "INBOX.Velmoor-Restored"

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
