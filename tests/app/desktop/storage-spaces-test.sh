#!/usr/bin/env bash
# Storage spaces on the real program: the activity item "Setup a new Storage Space now" opens the
# add-space workflow; "File Server" is picked, host, port, user and password are typed into the
# form and "Login" tests the loopback pyftpdlib server (explicit TLS, MLST); the naming page
# proposes "FTP Account 127.0.0.1" and "Save" makes the space: its row is in 'Spaces', its
# password in the key chain and nowhere in clear. The "Storage Spaces" page lists it, and its
# "Delete", once the confirmation has counted down, removes it. The provider tiles, the form, the
# naming page and the list are compared loosely with reviewed pictures.
# Usage: storage-spaces-test.sh <velmoor program> <output folder>
set -u
PROGRAM=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
source "$HERE/ftp-standin.sh"
desktop_require || exit 77
for tool in compare sqlite3 xdotool openssl; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -d /usr/lib/python3/dist-packages/pyftpdlib ] || { echo "SKIP: pyftpdlib is not installed"; exit 77; }

desktop_test_home "$OUT"
PASSWORD="spc-Pa55-w0rd-m7"
APP=

answer_is() { [ "$(control "${@:2}" 2>/dev/null)" = "$1" ]; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
type_into() {  # type_into <item> <text>: keyboard focus to the item, its text selected and replaced
  control_ok focus "$MAIN\t$1" || return 1
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 15 --clearmodifiers -- "$2"
}
space_rows() { sqlite3 "$DATA/orvane.vmragent" "SELECT NAME FROM 'Spaces' WHERE CLOUDPROVIDER=1;" 2>/dev/null; }
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  ftp_standin_stop
  desktop_stop
}
trap cleanup EXIT

check "the FTP server listens" ftp_standin_start "$WORK/ftproot" "$PASSWORD"
[ -n "$FTP_PORT" ] || exit 1

mkdir -p "$DATA"
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY));
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.licenseagreed', 'true');"

desktop_start "$WORK/desktop" || exit 1
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$FTP_CA" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

check "the set-up item runs" desktop_wait 20 control_ok item "Setup a new Storage Space now"
check "the provider tiles show" desktop_wait 10 stack_has "qrc:/IconSelectionView.qml"
check "the tiles look as reviewed" grab_looks_like "$MAIN" "$OUT/space-providers.png" "$HERE/space-providers.png" 6000
check "File Server is picked" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tstorage.server.file"
check "the file-server form shows" desktop_wait 10 stack_has "qrc:/FileServerSettingsView.qml"
ftp_space_form "$PASSWORD"
check "SSL/TLS is chosen" answer_is "$(printf 'OK\n0')" read "$MAIN\tauthChoice\tcurrentIndex"
check "the form looks as reviewed" grab_looks_like "$MAIN" "$OUT/space-file-server.png" "$HERE/space-file-server.png" 6000

check "Login is pressed" control_ok click "$MAIN\tloginButton"
check "the naming page shows" desktop_wait 30 stack_has "qrc:/SpaceSettingsView.qml"
check "it proposes the host's name" desktop_wait 10 \
  answer_is "$(printf 'OK\nFTP Account 127.0.0.1')" read "$MAIN\tspaceNameField\ttext"
check "the naming page looks as reviewed" grab_looks_like "$MAIN" "$OUT/space-naming.png" "$HERE/space-naming.png" 6000
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the workflow ends" desktop_wait 30 sh -c "! \"$CLIENT\" \"$SOCKET\" stack '$MAIN' | grep -qF SpaceSettingsView"
check "the space is in 'Spaces'" desktop_wait 10 sh -c "[ \"\$(sqlite3 '$DATA/orvane.vmragent' \"SELECT NAME FROM 'Spaces' WHERE CLOUDPROVIDER=1;\")\" = 'FTP Account 127.0.0.1' ]"
check "its key names the user" test -n "$(sqlite3 "$DATA/orvane.vmragent" "SELECT AUTHENTICATIONTOKEN FROM 'Spaces' WHERE CLOUDPROVIDER=1;")"
check "the key chain holds an entry" test -s "$DATA/SecureStorage"
check "the password is nowhere in clear" sh -c "! grep -rqaF -- '$PASSWORD' '$DATA' '$WORK/program.log'"

check "the Storage Spaces page is selected" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tStorage Spaces"
check "it lists the new space" desktop_wait 20 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tspaceCards' | grep -qF 'FTP Account 127.0.0.1'"
check "the list looks as reviewed" grab_looks_like "$MAIN" "$OUT/storage-spaces.png" "$HERE/storage-spaces.png" 8000
check "Delete is pressed" control_ok click "$MAIN\tdeleteButton"
check "the confirmation shows" desktop_wait 10 stack_has "qrc:/SingleMessageView.qml"
check "it counts down first" desktop_wait 5 sh -c "\"$CLIENT\" \"$SOCKET\" read '$MAIN\tactionButton\ttext' | grep -q 'Wait ('"
check "then it offers Delete" desktop_wait 10 answer_is "$(printf 'OK\nDelete')" read "$MAIN\tactionButton\ttext"
check "Delete is confirmed" control_ok click "$MAIN\tactionButton"
check "the list drops the space" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" rows '$MAIN\tspaceCards' | grep -qF 'FTP Account'"
check "the row is gone from 'Spaces'" desktop_wait 10 sh -c "[ -z \"\$(sqlite3 '$DATA/orvane.vmragent' \"SELECT NAME FROM 'Spaces' WHERE CLOUDPROVIDER=1;\")\" ]"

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
