#!/usr/bin/env bash
# "Server Settings" of an IMAP profile on the real program: a data folder seeded with one IMAP
# backup profile of a loopback Dovecot account. A mailbox created on the server makes the next
# backup report new folders; the notification's action opens the settings window (on the folder
# selection, left with "Cancel"), and "Server Settings" shows the account's form with the host and
# port of the profile and an empty password field: the stored password stays in the key chain.
# The form is compared loosely with a reviewed picture. "Expunge Mailboxes" asks first, its
# "Continue" counting down from "Wait (5)", and then removes the deleted messages of the backed-up
# INBOX only (Python imaplib's UID SEARCH DELETED before and after); "Cancel" leaves the form.
# Usage: server-settings-test.sh <velmoor program> <seeding program> <dovecot account program> <output folder>
set -u
PROGRAM=$1
SEED=$2
ACCOUNT=$3
OUT=$4
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v compare >/dev/null 2>&1 || { echo "SKIP: compare (imagemagick) is not installed"; exit 77; }
[ -x /usr/sbin/dovecot ] || { echo "SKIP: dovecot is not installed"; exit 77; }

desktop_test_home "$OUT"
NAME="Work mail"
USER_NAME="alice"
PASSWORD="srv-Pa55-w0rd-m4"
APP=
SERVER=

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
item_shown() {  # item_shown <main window> <title>
  local list
  for list in notifications tasks activities; do
    control rows "$1\t$list/rows" 2>/dev/null | grep -qF "	title=$2	" && return 0
  done
  return 1
}
notification_says() {  # notification_says <main window> <title> <text>
  control rows "$1\tnotifications/rows" 2>/dev/null | grep -F "	title=$2	" | grep -qF -- "$3"
}
value_is() { [ "$(control read "$1" 2>/dev/null | tail -n +2)" = "$2" ]; }
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  [ -n "$SERVER" ] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

mkfifo "$WORK/server.out"
DOVECOT_PASSWORD="$PASSWORD" "$ACCOUNT" "$USER_NAME" 3 >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER=$!
read -r _ PORT CA PASSWD <"$WORK/server.out"
check "the Dovecot account is served" test -n "${PASSWD:-}"
[ -n "${PASSWD:-}" ] || { cat "$WORK/server.err"; exit 1; }
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" imap "$NAME" \
  "$PORT:$USER_NAME:$PASSWORD:$CA" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
python3 - "$PORT" "$USER_NAME" "$PASSWORD" <<'PY'
import imaplib, sys
imap = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
imap.login(sys.argv[2], sys.argv[3])
imap.create("Fresh")
# One message kept and one marked deleted in the backed-up INBOX and in the new, unselected "Fresh".
for box in ("INBOX", "Fresh"):
    for n, flags in ((1, None), (2, "(\\Deleted)")):
        message = ("From: ann@example.org\r\nTo: alice@example.org\r\nSubject: %s %d\r\n"
                   "Message-ID: <%s%d@example.org>\r\n\r\nBody.\r\n" % (box, n, box, n))
        imap.append(box, flags, None, message.encode())
imap.logout()
PY
# deleted_count <mailbox>: what the server's UID SEARCH DELETED finds there.
deleted_count() {
  python3 - "$PORT" "$USER_NAME" "$PASSWORD" "$1" <<'PY'
import imaplib, sys
imap = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
imap.login(sys.argv[2], sys.argv[3])
imap.select(sys.argv[4])
print(len(imap.uid("SEARCH", "DELETED")[1][0].split()))
imap.logout()
PY
}
check "INBOX holds one deleted message" [ "$(deleted_count INBOX)" = 1 ]
check "Fresh holds one deleted message" [ "$(deleted_count Fresh)" = 1 ]

desktop_start "$WORK/desktop" || exit 1
# desktop_start sets its own EXIT trap: ours, which stops the Dovecot account too, comes back.
trap cleanup EXIT
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$CA" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title
check "the profile's backup item shows" desktop_wait 30 item_shown "$MAIN" "1 Active Backup Profile"
check "the backup is started from its item" control_ok item "1 Active Backup Profile"
check "the new mailbox is reported" desktop_wait 120 notification_says "$MAIN" "$NAME" "New folders detected in backup source."
settings_open() { answer_has "qrc:/ProfileSettingsView.qml	VMRAppCommon::ProfileSettingsViewModel" stack "$MAIN"; }
for _ in 1 2 3; do
  settings_open && break
  control_ok item "$NAME" || break
  desktop_wait 10 settings_open
done
check "the profile settings open" settings_open
chooser_shown() { control rows "$MAIN\tstoreList" 2>/dev/null | tail -n +2 | grep -q .; }
check "on the folder selection" desktop_wait 60 chooser_shown
check "the folder selection is cancelled" control_ok click "$MAIN\tauxButton"
check "the folder selection closes" desktop_wait 30 sh -c "! \"$CLIENT\" \"$SOCKET\" rows \"$MAIN\tstoreList\" 2>/dev/null | tail -n +2 | grep -q ."

check "Server Settings is pressed" control_ok click "$MAIN\tserverSettings"
form_shown() { value_is "$MAIN\thostField\ttext" "127.0.0.1"; }
check "the form shows the profile's host" desktop_wait 60 form_shown
check "the form shows the profile's port" value_is "$MAIN\tportField\ttext" "$PORT"
check "the form shows the account" value_is "$MAIN\temailField\ttext" "$USER_NAME"
check "the password field is empty" value_is "$MAIN\tpasswordField\ttext" ""
check "the form looks as reviewed" grab_looks_like "$MAIN" "$OUT/server-settings.png" "$HERE/server-settings.png" 8000

# "Expunge Mailboxes": "Continue" counts down from "Wait (5)" before it can be pressed; then only
# the backed-up INBOX loses its deleted message.
check "Expunge Mailboxes is pressed" control_ok click "$MAIN\texpungeButton"
# The button's texts as polled, each once; a busy machine may miss a step or read the first count a
# second late, never reorder them.
SEEN=
FIRST_N=
FIRST_AT=
CONTINUE_AT=
for _ in $(seq 1 150); do
  TEXT=$(control read "$MAIN\tactionButton\ttext" 2>/dev/null | tail -n +2)
  case "$TEXT" in
    "Wait ("*|Continue) [ "${SEEN##*|}" = "$TEXT" ] || SEEN="$SEEN|$TEXT" ;;
  esac
  case "$TEXT" in
    "Wait ("[1-5]")") [ -z "$FIRST_N" ] && { FIRST_N=${TEXT#Wait (}; FIRST_N=${FIRST_N%)}; FIRST_AT=$(date +%s%N); } ;;
  esac
  [ "$TEXT" = Continue ] && { CONTINUE_AT=$(date +%s%N); break; }
  sleep 0.1
done
echo "  the confirmation's button read: $SEEN"
counts_down() {  # every "Wait (n)" smaller than the one before, then Continue
  previous=6
  for step in $(echo "$SEEN" | tr '|' ' ' | sed 's/Wait (\([0-9]\))/\1/g'); do
    case "$step" in
      [1-5]) [ "$step" -lt "$previous" ] || return 1; previous=$step ;;
      Continue) [ "$previous" -le 5 ] && return 0 ;;
      *) return 1 ;;
    esac
  done
  return 1
}
check "Continue first reads Wait (n), counting down" counts_down
# From the first count read, Continue waits at least that many seconds less one.
counted_long_enough() {
  [ -n "$FIRST_AT" ] && [ -n "$CONTINUE_AT" ] &&
    [ $(( (CONTINUE_AT - FIRST_AT) / 1000000 )) -ge $(( (FIRST_N - 1) * 1000 - 100 )) ]
}
check "Continue comes only after the count-down's seconds" counted_long_enough
check "Continue is pressed" control_ok click "$MAIN\tactionButton"
inbox_expunged() { [ "$(deleted_count INBOX)" = 0 ]; }
check "the INBOX loses its deleted message" desktop_wait 60 inbox_expunged
check "the unselected Fresh keeps its own" [ "$(deleted_count Fresh)" = 1 ]
check "the expunge ends back on the form" desktop_wait 30 value_is "$MAIN\thostField\ttext" "127.0.0.1"
check "Cancel is pressed" control_ok click "$MAIN\tcancelButton"
check "the form closes" desktop_wait 30 sh -c "! \"$CLIENT\" \"$SOCKET\" read \"$MAIN\thostField\ttext\" 2>/dev/null | tail -n +2 | grep -q ."

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
wait "$APP" 2>/dev/null
APP=
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
