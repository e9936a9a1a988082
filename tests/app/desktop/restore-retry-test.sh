#!/usr/bin/env bash
# A restore with failures retried from its task's page on the real program: a seeded MBOX backup
# whose archive then has two messages damaged is restored through the card's Export Data,
# "Restore" and the server account step into a loopback Dovecot account. The task ends with
# failures; its page asks, saying how many failed, whether to retry them (no Resume for a task
# that completed), and imaplib finds every other message. Once the archive is whole again the
# page's "Retry" restores the two and nothing else: imaplib then finds every message once, at its
# own date, with its bytes. The page with its question is compared loosely with a reviewed picture.
# Usage: restore-retry-test.sh <velmoor program> <seed program> <dovecot account program> <output folder>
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
PASSWORD="rty-Pa55-w0rd-k7"
MESSAGES=30
APP=
SERVER=

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
read_is() {  # read_is <expected> <item\tproperty>
  local got
  got=$(control read "$MAIN\t$2" 2>/dev/null | tail -n +2)
  [ "$got" = "$1" ] || { echo "  read $2: '$got', expected '$1'"; return 1; }
}
log_has() { answer_has "$1" rows "$MAIN\ttaskLog/logLines"; }
# How many lines of the task log hold the text.
log_count() { control rows "$MAIN\ttaskLog/logLines" 2>/dev/null | tail -n +2 | grep -cF -- "$1"; }
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  [ -n "$SERVER" ] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

mkdir -p "$WORK/mbox"
note_mbox "$WORK/mbox/Inbox.mbox" Retried retry
serve_account_and_seed

# Two messages of the backup's archive damaged inside their compressed frames; the archive as the
# backup wrote it is kept aside.
ARCHIVE=$(find "$WORK/stores" -path '*/Mails/00.orv' | head -1)
check "the backup's archive is found" test -n "$ARCHIVE"
cp "$ARCHIVE" "$WORK/whole.orv"
python3 - "$ARCHIVE" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
frames, at = [], data.find(b"\x28\xb5\x2f\xfd")
while at != -1:
    frames.append(at)
    at = data.find(b"\x28\xb5\x2f\xfd", at + 4)
for place in (3, 17):
    for at in range(frames[place] + 12, min(frames[place] + 20, len(data))):
        data[at] ^= 0x5A
open(sys.argv[1], "wb").write(data)
PY

desktop_start "$WORK/desktop" || exit 1
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$CA" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

restore_to_picker
check "the picker proposes Velmoor-Restored" desktop_wait 10 answer_has "Velmoor-Restored" read "$MAIN\tdestination\ttext"
check "the picker's Continue is pressed" control_ok click "$MAIN\tcontinueButton"
check "the task window follows" desktop_wait 120 stack_has "qrc:/TaskDetailView.qml"
check "the task ends with its failures counted" desktop_wait 120 \
  log_has "Completed with failures: 2 items not restored (named above)."
check "every other one was restored" log_has "Number of items successfully processed: $((MESSAGES - 2))"
check "each failed one is named" test "$(log_count "[Failed] Not restored: its copy in the backup could not be read")" -eq 2
check "the page asks" desktop_wait 20 read_is "This task requires your attention. [1 / 1]" "promptHeading\ttext"
check "the question says how many failed" answer_has \
  "Completed with failures: 2 items could not be restored, as their copies in the backup could not be read" \
  read "$MAIN\tpromptMessage\ttext"
check "the question is shown" read_is "true" "promptWindow\tvisible"
check "a completed task offers no Resume" read_is "false" "resumeButton\tvisible"
check "the page looks as reviewed" grab_looks_like "$MAIN" "$OUT/restore-retry.png" "$HERE/restore-retry.png" 8000
restored_count() {
  listing imap "$PORT" "$ADDRESS" "$PASSWORD" "$CA" "INBOX.Velmoor-Restored" | grep -c .
}
check "imaplib finds every other message" test "$(restored_count)" -eq $((MESSAGES - 2))

cp "$WORK/whole.orv" "$ARCHIVE"
# The answer, chosen as the question's only button chooses it.
check "Retry is answered" control_ok invoke "$MAIN\ttaskDetail\tsaveResponse\tRestoreFailedItems\t0"
check "the question goes" desktop_wait 20 read_is "false" "promptWindow\tvisible"
check "the retry runs to its end" desktop_wait 120 log_has "Number of items successfully processed: 2"
check "the retry completes" desktop_wait 30 log_has "Task completed successfully."
check "the task ran twice, no more" test "$(log_count "Task began: Restoring data to $ADDRESS")" -eq 2
check "imaplib finds every message once with its date and bytes" same_messages "INBOX.Velmoor-Restored"
check "no question is left" read_is "false" "promptWindow\tvisible"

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
