#!/usr/bin/env bash
# A file server of the user's own, on the loopback pyftpdlib server that offers explicit TLS (not
# required) with a self-signed certificate, used from "ADD NEW SPACE" as a user does:
#  - Auth "SSL/TLS": Login refuses the certificate and says that only one a public certificate
#    authority signed is accepted; no space is made;
#  - Auth "Plain Text" on a fresh form: the form says when the password goes unencrypted; Login
#    takes the TLS the server offers and is refused for the certificate with a line that says the
#    password was not sent, and the server never gets USER or PASS; no space is made;
#  - the same server without TLS: "Plain Text" logs in, after asking for TLS, and the space is saved;
#  - with the "Storage Spaces" page shown and nothing else done, the space's status follows the
#    server: it says the drive cannot be reached once the server stops, and "Drive Status is Ok."
#    once it runs again on the same port;
#  - while it is down, a backup into the space (Import Data > MBOX > new profile > Choose a Space):
#    the folder picker says that the server could not be reached and "Select" stays disabled;
#    with the server running again a folder is taken, and a backup started once it stopped again
#    says in its end message that the server could not be reached;
#  - the saved "Plain Text" space once the server offers TLS with its self-signed certificate
#    again: its status and a backup's end message say what the sign-in form says.
# Usage: ftp-own-certificate-test.sh <velmoor program> <output folder>
set -u
PROGRAM=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
source "$HERE/ftp-standin.sh"
desktop_require || exit 77
ftp_standin_require || exit 77

desktop_test_home "$OUT"
PASSWORD="own-Pa55-w0rd-k7"
FTPROOT="$WORK/ftproot"
SPACE="FTP Account 127.0.0.1"
APP=

# The status rows as the shown page has them, read without touching the page.
status_shows() { control rows "$MAIN\tspaceCards/statusRows" 2>/dev/null | grep -qF -- "$1"; }
space_count() { sqlite3 -readonly "$DATA/orvane.vmragent" "SELECT COUNT(*) FROM 'Spaces' WHERE CLOUDPROVIDER=1;" 2>/dev/null; }
open_form() {
  check "ADD NEW SPACE is pressed" desktop_wait 20 control_ok click "$MAIN\taddSpaceButton"
  check "the provider tiles show" desktop_wait 10 stack_has "qrc:/IconSelectionView.qml"
  check "File Server is picked" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tstorage.server.file"
  check "the file-server form shows" desktop_wait 10 stack_has "qrc:/FileServerSettingsView.qml"
  ftp_space_form "$PASSWORD"
}
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  ftp_standin_stop
  desktop_stop
}
trap cleanup EXIT

python3 "$HERE/../../../bench/corpus/make_corpus.py" --out "$WORK/import" --messages 4 --folders 1 --seed 5 --forms mbox >/dev/null
check "a self-signed certificate is made" ftp_standin_self_signed "$WORK/own-certs"
export FTP_CERTS="$WORK/own-certs" FTP_STANDIN_FLAGS="--tls-optional"
check "the FTP server listens" ftp_standin_start "$FTPROOT" "$PASSWORD"
[ -n "$FTP_PORT" ] || exit 1

mkdir -p "$DATA"
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY));
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.licenseagreed', 'true');"

desktop_start "$WORK/desktop" || exit 1
trap cleanup EXIT
# No certificate authority of the test's own: the program trusts only the system's authorities.
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title
check "the Storage Spaces page is selected" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tStorage Spaces"

# 1. "SSL/TLS" (the form's first choice): the certificate is refused, and the page says why.
open_form
check "SSL/TLS is chosen" answer_is "$(printf 'OK\n0')" read "$MAIN\tauthChoice\tcurrentIndex"
check "Login is pressed" control_ok click "$MAIN\tloginButton"
check "the form says the certificate is refused" \
  desktop_wait 60 answer_has "Only a server certificate signed by a public certificate authority is accepted" \
  read "$MAIN\terrorText\ttext"
control read "$MAIN\terrorText\ttext" >"$OUT/tls-error.txt" 2>&1
check "it names the server's certificate as self-signed" grep -qiF "self-signed" "$OUT/tls-error.txt"
check "the form stays" stack_has "qrc:/FileServerSettingsView.qml"
check "no space is made" test "$(space_count)" = 0
leave_form() {
  control_ok click "$MAIN\tdecoratedWorkflow/backButton" >/dev/null 2>&1
  stack_lacks "qrc:/FileServerSettingsView.qml" && stack_lacks "qrc:/IconSelectionView.qml"
}
check "the form is left with Back" desktop_wait 20 leave_form

# 2. "Plain Text" on a fresh form: the offer of TLS is taken, the certificate refused before the
# login, and the form says that the password was not sent.
: >"$WORK/server.commands"
choose_plain_text() {
  control_ok focus "$MAIN\tauthChoice"
  xdotool key --delay 100 Down >/dev/null 2>&1
  check "Plain Text is chosen" desktop_wait 10 answer_is "$(printf 'OK\n1')" read "$MAIN\tauthChoice\tcurrentIndex"
}
open_form
check "the Auth choice says nothing of plain text under SSL/TLS" \
  answer_is "$(printf 'OK\nfalse')" read "$MAIN\tauthNote\tvisible"
choose_plain_text
check "the Auth choice says when the password goes unencrypted" desktop_wait 10 \
  answer_has "To a server that offers no TLS, the user name and password are sent unencrypted." \
  read "$MAIN\tauthNote\ttext"
check "that line shows" answer_is "$(printf 'OK\ntrue')" read "$MAIN\tauthNote\tvisible"
check "Login is pressed" control_ok click "$MAIN\tloginButton"
check "the form says the certificate is refused and the password was not sent" desktop_wait 60 \
  answer_has "The server offers TLS, but its certificate could not be verified: the connection was refused and the password was not sent." \
  read "$MAIN\terrorText\ttext"
control read "$MAIN\terrorText\ttext" >"$OUT/plain-text-error.txt" 2>&1
control grab "$MAIN\t$OUT/plain-text-refused.png" >/dev/null 2>&1
check "the form stays" stack_has "qrc:/FileServerSettingsView.qml"
check "the client asked for TLS" grep -qE '^CMD AUTH' "$WORK/server.commands"
check "the password never went out" sh -c "! grep -qE '^CMD (USER|PASS)' '$WORK/server.commands'"
check "no space is made" test "$(space_count)" = 0
check "the form is left with Back" desktop_wait 20 leave_form

# 3. The same server without TLS: "Plain Text" logs in in plain, and the space is made.
ftp_standin_stop
export FTP_STANDIN_PLAIN=1
check "the FTP server listens without TLS" ftp_standin_start "$FTPROOT" "$PASSWORD"
: >"$WORK/server.commands"
open_form
choose_plain_text
check "Login is pressed" control_ok click "$MAIN\tloginButton"
check "the naming page shows" desktop_wait 30 stack_has "qrc:/SpaceSettingsView.qml"
check "the client asked for TLS first" grep -qE '^CMD AUTH' "$WORK/server.commands"
check "it logged in" grep -qF "CMD USER alice" "$WORK/server.commands"
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the workflow ends" desktop_wait 30 stack_lacks "SpaceSettingsView"
check "the space is saved" desktop_wait 10 test "$(space_count)" = 1

# 4. The page stays shown; the server stops and starts again, and the status follows it.
check "the Storage Spaces page is shown" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tStorage Spaces"
check "the page lists the space" desktop_wait 20 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tspaceCards' | grep -qF '$SPACE'"
check "its status is Ok" desktop_wait 60 status_shows "Drive Status is Ok."
ftp_standin_stop
check "the status says the drive cannot be reached, untouched" \
  desktop_wait 60 status_shows "Failed to connect to the drive. Please check internet connectivity."

# 5. A backup into the space while its server is down: the picker says that the server could not
# be reached and offers no folder to take; once it runs again a folder is taken, and the server
# stopped before the backup starts is named in the end message.
open_import_settings() {
  check "Import Data is chosen in the sidebar" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tImport Data"
  check "the source tiles show" desktop_wait 20 answer_has "true" read "$MAIN\ticonSelection\tvisible"
  check "MBOX Files is picked" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tmbox.file"
  check "the folder dialog is answered" desktop_wait 20 control_ok file "$MAIN\t$WORK/import/mbox"
  check "the source's folders show" desktop_wait 60 stack_has "qrc:/StoreContentView.qml"
  check "Continue is pressed" desktop_wait 10 control_ok click "$MAIN\tstoreContentView/actionButton"
  # Without a profile to add to, the new profile's settings show at once.
  check "the new profile's settings show" desktop_wait 20 stack_has "qrc:/ProfileSettingsView.qml"
}
open_import_settings
ROW=$(sqlite3 -readonly "$DATA/orvane.vmragent" \
  "SELECT CLOUDPROVIDER FROM 'Spaces' WHERE (FLAGS & 1) = 0 ORDER BY SPACEUID;" 2>/dev/null | grep -nx 1 | head -1 |
  awk -F: '{ print $1 - 1 }')
select_is() { answer_is "$(printf 'OK\n%s' "$1")" read "$MAIN\tselectButton\tenabled"; }
check "Choose a Space is pressed" control_ok click "$MAIN\taddStorage"
check "the FTP space is chosen" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t${ROW:-0}"
check "Select waits for the server's folders" select_is false
check "the picker says the server could not be reached" \
  desktop_wait 60 answer_has "The server could not be reached." read "$MAIN\tlistingError\ttext"
check "its message shows" answer_is "$(printf 'OK\ntrue')" read "$MAIN\tlistingError\tvisible"
check "Select stays disabled" select_is false
check "the root is clicked" desktop_wait 10 click_item "$MAIN" "folderRow:"
check "Select stays disabled with the unreachable root chosen" select_is false
check "the picker is cancelled" control_ok click "$MAIN\tpickerCancelButton"
check "the picker closes" desktop_wait 10 sh -c "! \"$CLIENT\" \"$SOCKET\" read '$MAIN\tpickerCancelButton\tvisible' | grep -qx true"
check "the server starts again where it was" ftp_standin_start "$FTPROOT" "$PASSWORD" "$FTP_PORT"
take_space_root() {
  check "Choose a Space is pressed again" control_ok click "$MAIN\taddStorage"
  check "the FTP space is chosen again" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t${ROW:-0}"
  check "the root is chosen" desktop_wait 10 click_item "$MAIN" "folderRow:"
  check "Select can be pressed once the server's folders are listed" desktop_wait 60 select_is true
  check "no error is said" answer_is "$(printf 'OK\nfalse')" read "$MAIN\tlistingError\tvisible"
  check "Select is pressed" control_ok click "$MAIN\tselectButton"
  check "the space is listed as the storage" \
    desktop_wait 60 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tstorageGroups' | grep -qF 'desc=$SPACE'"
}
take_space_root
ftp_standin_stop
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the end message says the server could not be reached" desktop_wait 120 \
  answer_has "The server of the storage space \"$SPACE\" could not be reached." read "$MAIN\tdesc\ttext"
control read "$MAIN\tdesc\ttext" >"$OUT/setup-error.txt" 2>&1
ok_ends() {
  control_ok click "$MAIN\tdecoratedWorkflow/actionButton" >/dev/null 2>&1
  stack_lacks "qrc:/DVDecorativeView.qml"
}
check "Ok ends the import's workflow" desktop_wait 60 ok_ends
check "the Storage Spaces page is shown again" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tStorage Spaces"

check "the server starts again" ftp_standin_start "$FTPROOT" "$PASSWORD" "$FTP_PORT"
check "the status is Ok again, untouched" desktop_wait 60 status_shows "Drive Status is Ok."
# Every login to the server without TLS asked for TLS before it sent the user name.
asked_before_login() {
  awk '/^CMD AUTH/ { asked++ } /^CMD USER/ { users++; if (asked < users) bad = 1 } END { exit bad || !users }' \
    "$WORK/server.commands"
}
check "every login asked for TLS first" asked_before_login

# 6. The saved "Plain Text" space on the same server once it offers TLS with its self-signed
# certificate: the status, and the end message of a backup into the space, say what the sign-in
# form says (the certificate could not be verified, the password was not sent), and the server
# never gets USER or PASS.
NOT_SENT="The server offers TLS, but its certificate could not be verified: the connection was refused and the password was not sent."
tls_again() {
  ftp_standin_stop
  unset FTP_STANDIN_PLAIN
  ftp_standin_start "$FTPROOT" "$PASSWORD" "$FTP_PORT"
}
check "the server offers TLS with its own certificate" tls_again
: >"$WORK/server.commands"
check "the status says why, untouched" desktop_wait 60 status_shows "$NOT_SENT"
open_import_settings
ftp_standin_stop
export FTP_STANDIN_PLAIN=1
check "the server runs without TLS for the folder to be taken" ftp_standin_start "$FTPROOT" "$PASSWORD" "$FTP_PORT"
take_space_root
check "the server offers TLS with its own certificate before Save" tls_again
: >"$WORK/server.commands"
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the end message names the space and says why" desktop_wait 120 \
  answer_has "The storage space \"$SPACE\" could not be used. Unable to connect, " read "$MAIN\tdesc\ttext"
check "it says the password was not sent" answer_has "$NOT_SENT" read "$MAIN\tdesc\ttext"
control read "$MAIN\tdesc\ttext" >"$OUT/setup-own-certificate-error.txt" 2>&1
check "the client asked for TLS" grep -qE '^CMD AUTH' "$WORK/server.commands"
check "the password never went out" sh -c "! grep -qE '^CMD (USER|PASS)' '$WORK/server.commands'"
check "Ok ends the import's workflow" desktop_wait 60 ok_ends

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"
check "the password is nowhere in clear" sh -c "! grep -rqaF -- '$PASSWORD' '$DATA' '$WORK/program.log'"
if [ "$FAILURES" -ne 0 ]; then
  echo "--- server commands"; tail -40 "$WORK/server.commands" 2>/dev/null
  echo "--- program output"; tail -40 "$WORK/program.log"
  echo "--- log"; tail -60 "$LOG" 2>/dev/null
fi
trap - EXIT
cleanup
[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
exit $((FAILURES > 0))
