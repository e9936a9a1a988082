#!/usr/bin/env bash
# Source clean-up on the real program: an IMAP backup of a loopback Dovecot account, its inbox
# chosen as the finder chooses items (the test build's "cleanup" factory); the confirmation's
# button waits five seconds ("Wait (5)" ... "Delete"), its picture is compared loosely with a
# reviewed one, the delete task's log follows, and imaplib finds the inbox's messages gone and the
# other folder's kept.
# Usage: cleanup-test.sh <velmoor program> <seed program> <dovecot account program> <output folder>
set -u
PROGRAM=$1
SEED=$2
ACCOUNT=$3
OUT=$4
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
for tool in compare sqlite3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x /usr/sbin/dovecot ] || { echo "SKIP: dovecot is not installed"; exit 77; }

desktop_test_home "$OUT"
NAME="Work mail"
USER_NAME="alice"
PASSWORD="cln-Pa55-w0rd-r8"
# The first seeded profile's UID (the seeding program's fixed form).
PROFILE_UID="3f2504e0-4f89-41d3-9a0c-000000000000"
APP=
SERVER=

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
stack_lacks() { control stack "$MAIN" >/dev/null 2>&1 && ! stack_has "$1"; }
button_reads() { [ "$(control read "$MAIN\tdecoratedWorkflow/actionButton\ttext" 2>/dev/null | tail -n +2)" = "$1" ]; }
button_enabled() { [ "$(control read "$MAIN\tdecoratedWorkflow/actionButton\tenabled" 2>/dev/null | tail -n +2)" = "$1" ]; }
counts() {  # "mailbox count" of every mailbox, messages marked deleted left out
  python3 - "$PORT" "$USER_NAME" "$PASSWORD" "$CA" <<'PY'
import imaplib, re, ssl, sys
m = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
m.login(sys.argv[2], sys.argv[3])
lines = []
for entry in m.list()[1]:
    name = re.match(rb"\(.*?\) \S+ (.*)", entry).group(1).strip(b"\x22").decode()
    m.select("\x22" + name + "\x22", readonly=True)
    lines.append("%s %d" % (name, len(m.search(None, "UNDELETED")[1][0].split())))
print(" ".join(sorted(lines)))
PY
}
counts_are() { [ "$(counts)" = "$1" ]; }
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  [ -n "$SERVER" ] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

mkfifo "$WORK/server.out"
DOVECOT_PASSWORD="$PASSWORD" "$ACCOUNT" "$USER_NAME" 9 >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER=$!
read -r _ PORT CA _ <"$WORK/server.out"
check "the Dovecot account is served" test -n "${CA:-}"
[ -n "${CA:-}" ] || { cat "$WORK/server.err"; exit 1; }
check "the account holds its messages" counts_are "INBOX 6 Projects 3"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" imap "$NAME" \
  "$PORT:$USER_NAME:$PASSWORD:$CA" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
# The inbox's id as the backup's view cache records it.
FOLDER=
for database in $(find "$WORK/stores" -type f); do
  FOLDER=$(sqlite3 "$database" "SELECT FOLDERUID FROM FoldersV1 WHERE NAME = 'INBOX' LIMIT 1" 2>/dev/null) || FOLDER=
  [ -n "$FOLDER" ] && break
done
check "the backup knows the inbox" test -n "$FOLDER"

desktop_start "$WORK/desktop" || exit 1
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$CA" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

check "the clean-up of the inbox is shown" control_ok show "cleanup\t$PROFILE_UID\t$FOLDER"
check "the confirmation shows" desktop_wait 10 stack_has "qrc:/SingleMessageView.qml"
# A loaded machine may read the count a second or two late: any "Wait (n)" counts, and it must
# then move on to a smaller one.
FIRST=$(control read "$MAIN\tdecoratedWorkflow/actionButton\ttext" 2>/dev/null | tail -n +2)
check "its button counts down from Wait (n)" sh -c "case '$FIRST' in 'Wait ('[1-5]')') exit 0;; esac; exit 1"
check "it cannot be pressed yet" button_enabled false
check "the confirmation looks as reviewed" grab_looks_like "$MAIN" "$OUT/cleanup-confirmation.png" "$HERE/cleanup-confirmation.png" 6000
counted_on() {
  now=$(control read "$MAIN\tdecoratedWorkflow/actionButton\ttext" 2>/dev/null | tail -n +2)
  case "$now" in "Wait ("[1-4]")"|Delete) [ "$now" != "$FIRST" ] ;; *) return 1 ;; esac
}
check "it counts on" desktop_wait 6 counted_on
check "after five seconds it reads Delete" desktop_wait 6 button_reads "Delete"
check "and can be pressed" button_enabled true
check "Delete is pressed" control_ok click "$MAIN\tdecoratedWorkflow/actionButton"
check "the task's log follows" desktop_wait 120 stack_has "qrc:/LogView.qml"
log_rows_have() { control rows "$MAIN\tlogLines" 2>/dev/null | grep -qF -- "$1"; }
check "the log reports the deleted items" desktop_wait 30 log_rows_have "Number of items processed: 6"
check "imaplib finds the inbox emptied and Projects kept" counts_are "INBOX 0 Projects 3"
check "Continue is pressed" control_ok invoke "$MAIN\tlogView\thandleActionClicked"
check "the workflow ends" desktop_wait 20 stack_lacks "qrc:/LogView.qml"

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
