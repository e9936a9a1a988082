#!/usr/bin/env bash
# The server account step on the real program: a test-build factory nests the step on the main
# window with a completion function that records what it is handed. The user picks "IMAP Server",
# types address and password into the form, opens the manual configuration, enters the loopback
# Dovecot's host and TLS port and presses "Login"; the connection test logs in and the recorded
# configuration names that host and port, SSL/TLS, password authentication, and the typed
# password as the secret (compared by the program, never printed). The filled form, its password
# row masked, is compared loosely with a reviewed picture.
# Usage: server-account-test.sh <velmoor program> <dovecot account program> <output folder>
set -u
PROGRAM=$1
ACCOUNT=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
for tool in compare sqlite3 xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x /usr/sbin/dovecot ] || { echo "SKIP: dovecot is not installed"; exit 77; }

desktop_test_home "$OUT"
ADDRESS="alice@example.test"
PASSWORD="srv-Pa55-w0rd-m4"
APP=
SERVER=

answer_is() { [ "$(control "${@:2}" 2>/dev/null)" = "$1" ]; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
type_into() {  # type_into <item> <text>: keyboard focus to the item, its text selected and replaced
  control_ok focus "$MAIN\t$1" || return 1
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 15 --clearmodifiers -- "$2"
}
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  [ -n "$SERVER" ] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

mkfifo "$WORK/server.out"
DOVECOT_IMAPS=1 DOVECOT_PASSWORD="$PASSWORD" "$ACCOUNT" "$ADDRESS" 3 >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER=$!
read -r _ PORT CA _ <"$WORK/server.out"
check "the Dovecot account is served" test -n "${CA:-}"
[ -n "${CA:-}" ] || { cat "$WORK/server.err"; exit 1; }
# What the completion function compares the secret with; only the program reads it.
(umask 077; printf '%s' "$PASSWORD" >"$WORK/expected-secret")

mkdir -p "$DATA"
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY));
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.licenseagreed', 'true');"

desktop_start "$WORK/desktop" || exit 1
# desktop_start sets its own EXIT trap: ours, which stops the Dovecot account too, comes back.
trap cleanup EXIT
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$CA" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

check "the step is shown" control_ok show "server\t$WORK/expected-secret"
check "the provider page shows" desktop_wait 10 stack_has "qrc:/IconSelectionView.qml"
check "it offers IMAP Server last" sh -c "\"$CLIENT\" \"$SOCKET\" read '$MAIN\tentry_server.imap.others\tobjectName' | grep -q server.imap.others"
check "IMAP Server is picked" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tserver.imap.others"
check "the server form shows" desktop_wait 10 stack_has "qrc:/MailServerSettingsView.qml"
check "the main button is Login" desktop_wait 10 answer_is "$(printf 'OK\nLogin')" read "$MAIN\tloginButton\ttext"
masked() { control read "$MAIN\tpasswordField\techoMode" 2>/dev/null | tail -n +2 | grep -qxE '2|Password'; }
check "the password row is masked" masked

check "the address is typed" type_into emailField "$ADDRESS"
check "the password is typed" type_into passwordField "$PASSWORD"
check "the manual configuration opens" control_ok click "$MAIN\tmanualButton"
check "its rows show with port 993" desktop_wait 10 answer_is "$(printf 'OK\n993')" read "$MAIN\tportField\ttext"
check "the host is typed" type_into hostField "127.0.0.1"
check "the port is typed" type_into portField "$PORT"
check "the form holds the address" desktop_wait 10 answer_is "$(printf 'OK\n%s' "$ADDRESS")" read "$MAIN\temailField\ttext"
check "the form holds the port" desktop_wait 10 answer_is "$(printf 'OK\n%s' "$PORT")" read "$MAIN\tportField\ttext"
check "SSL/TLS is chosen" answer_is "$(printf 'OK\n1')" read "$MAIN\tsslChoice\tcurrentIndex"
check "the form looks as reviewed" grab_looks_like "$MAIN" "$OUT/server-account.png" "$HERE/server-account.png" 4000

check "Login is pressed" control_ok click "$MAIN\tloginButton"
check "the completion function is handed the account" desktop_wait 60 grep -q "^SERVER " "$LOG"
RESULT=$(grep -m1 "^SERVER " "$LOG")
echo "  $RESULT"
check "it names the Dovecot host and TLS port" \
  test "$RESULT" = "SERVER host=127.0.0.1 port=$PORT ssl=1 auth=0 type=19 account=$ADDRESS secret=same"
check "the step leaves the main window" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" stack '$MAIN' | grep -qF MailServerSettingsView"
check "the password is in no log" sh -c "! grep -rqaF -- '$PASSWORD' '$LOG' '$WORK/program.log'"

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
