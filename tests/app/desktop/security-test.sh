#!/usr/bin/env bash
# Application security on the real program: from a fresh data folder the dashboard's reminder
# starts the set-up; the password and its confirmation are typed; the recovery key page saves
# the key only after "I Understand", through the save dialog answered as a user answers it (a
# name typed in "File name", "Save" clicked with the mouse): a name in a missing folder is
# refused with the reason and the dialog comes back (Return in "File name" saves as "Save" does:
# refused the same way), a name without an extension takes the
# filter's, and the typed file receives the key, owner-only and readable by openssl. The next start asks for
# the password: four wrong ones bring "Wait (30)" (compared loosely with a reviewed picture), which
# a restart keeps, and the right password after the wait opens the main window. Later "Use Recovery
# Key" with the saved file leads to a new password without showing the old one, and the new
# password opens the main window. The preferences page, reached from the
# sidebar's table, then writes the desktop-notification setting.
# Usage: security-test.sh <velmoor program> <output folder>
set -u
PROGRAM=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v compare >/dev/null 2>&1 || { echo "SKIP: compare (imagemagick) is not installed"; exit 77; }
command -v openssl >/dev/null 2>&1 || { echo "SKIP: openssl is not installed"; exit 77; }

desktop_test_home "$OUT"
desktop_start "$WORK/desktop" || exit 1
# The save dialog starts in the user's documents folder: the private home's.
export HOME="$WORK"
mkdir -p "$HOME/Documents"
KEY="$HOME/Documents/recovery.key"
PASSWORD="correct horse 7"
NEWPASSWORD="battery staple 9"

shows() { window_with "$1" >/dev/null; }
value_is() { [ "$(control read "$1" 2>/dev/null | tail -n +2)" = "$2" ]; }
value_starts() { control read "$1" 2>/dev/null | tail -n +2 | grep -q "^$2"; }
value_has() { control read "$1" 2>/dev/null | tail -n +2 | grep -qF -- "$2"; }
# Types into a field of a window: its keyboard focus through the control socket (which also
# activates the window), the keys through the X server as a user's would come.
type_into() {  # type_into <window> <field> <text>
  control_ok focus "$1\t$2" || return 1
  xdotool type --delay 20 -- "$3"
}
# A check box ticked as a user would: its focus, then the space bar.
tick() {  # tick <window> <box>
  control_ok focus "$1\t$2" || return 1
  xdotool key space >/dev/null 2>&1
}
# The name field of the open save dialog, emptied and given the text.
name_the_file() {  # name_the_file <window> <text>
  control_ok focus "$1\tfileNameTextField" || return 1
  xdotool key ctrl+a BackSpace >/dev/null 2>&1
  xdotool type --delay 20 -- "$2"
}
# Return in a field, as the user ends an entry.
press_return() {  # press_return <window> <field>
  control_ok focus "$1\t$2" || return 1
  xdotool key Return >/dev/null 2>&1
}
start_program() {
  VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >>"$WORK/program.log" 2>&1 &
  APP=$!
}
quit_program() {
  control tray Quit >/dev/null 2>&1
  desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
  kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  wait "$APP" 2>/dev/null
}

# --- First start: set the security up from the reminder.
start_program
check "the agreement window shows" desktop_wait 60 has_window "License Agreement"
control click 'License Agreement\tactionButton' >/dev/null
check "the main window opens" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the reminder starts the set-up" desktop_wait 30 control_ok item "Setup Application Level Security Now"
check "the password page shows" desktop_wait 20 shows "qrc:/PasswordEntryView.qml"
SETUP=$(window_with "qrc:/PasswordEntryView.qml")
check "the page asks for a confirmation" value_is "$SETUP\tconfirmField\tvisible" true
type_into "$SETUP" passwordField "$PASSWORD"
type_into "$SETUP" confirmField "$PASSWORD"
press_return "$SETUP" confirmField
check "the recovery key page shows" desktop_wait 60 shows "qrc:/KeyExportView.qml"
check "Save waits for I Understand" value_is "$SETUP\tsaveButton\tenabled" false
tick "$SETUP" understandBox
check "I Understand enables Save" desktop_wait 10 value_is "$SETUP\tsaveButton\tenabled" true
control grab "$SETUP\t$OUT/key-page.png" >/dev/null
check "Save opens the dialog" control_ok click "$SETUP\tsaveButton"
check "the dialog asks for a name" desktop_wait 20 value_is "$SETUP\tfileNameTextField\tvisible" true
check "a name in a missing folder is typed" name_the_file "$SETUP" "missing/recovery.key"
check "the dialog's Save is clicked" desktop_wait 10 click_item "$SETUP" "text=Save"
check "the reason is said" desktop_wait 20 value_has "$SETUP\tsaveErrorText\ttext" "missing\" does not exist."
control grab "$SETUP\t$OUT/save-refused.png" >/dev/null
check "nothing was written" test ! -e "$HOME/Documents/missing"
check "the reason is acknowledged" desktop_wait 10 click_item "$SETUP" "text=OK"
check "the dialog comes back" desktop_wait 20 value_is "$SETUP\tfileNameTextField\tvisible" true
# Return in "File name" saves as the button does: the same refusal.
check "a name in a missing folder is typed again" name_the_file "$SETUP" "missing/recovery.key"
xdotool key Return >/dev/null 2>&1
check "Return saves: the dialog closes" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" read '$SETUP\tfileNameTextField\tvisible' | grep -qx true"
check "the same reason is said" desktop_wait 20 value_has "$SETUP\tsaveErrorText\ttext" "missing\" does not exist."
check "nothing was written on Return" test ! -e "$HOME/Documents/missing"
check "the reason is acknowledged again" desktop_wait 10 click_item "$SETUP" "text=OK"
check "the dialog comes back again" desktop_wait 20 value_is "$SETUP\tfileNameTextField\tvisible" true
check "security is still not set up" shows "qrc:/KeyExportView.qml"
check "a name without an extension is typed" name_the_file "$SETUP" "recovery"
check "the dialog's Save is clicked again" desktop_wait 10 click_item "$SETUP" "text=Save"
check "the typed file receives the key" desktop_wait 20 test -s "$KEY"
check "the key file is owner-only" test "$(stat -c %a "$KEY")" = 600
check "openssl reads the key" openssl pkey -noout -in "$KEY"
check "the set-up ends" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" stack '$SETUP' 2>/dev/null | grep -qF KeyExportView"
check "the key is never logged" sh -c "! grep -q 'PRIVATE KEY' '$LOG' '$WORK/program.log'"
check "nothing was saved under an empty name" sh -c "! grep -q \"Unable to save ''\" '$LOG'"
quit_program

# --- Second start: the password window and the wait.
start_program
# The launch window shows the password page inside the wrapper that owns the recovery dialog.
check "the password window shows" desktop_wait 60 shows "qrc:/DVFileDialogWrapper.qml"
LOGIN=$(window_with "qrc:/DVFileDialogWrapper.qml")
for attempt in 1 2 3 4; do
  type_into "$LOGIN" passwordField "wrong $attempt"
  press_return "$LOGIN" passwordField
  if [ "$attempt" -lt 4 ]; then
    check "wrong password $attempt is refused" desktop_wait 10 value_is "$LOGIN\terrorText\ttext" "Please enter a valid password."
    # The field keeps what was typed: empty it for the next attempt.
    control_ok focus "$LOGIN\tpasswordField"
    xdotool key ctrl+a BackSpace >/dev/null 2>&1
  fi
done
check "the fourth wrong password brings the wait" desktop_wait 10 value_starts "$LOGIN\tokButton\ttext" "Wait ("
check "the wait starts at 30 seconds" sh -c "\"$CLIENT\" \"$SOCKET\" read '$LOGIN\tokButton\ttext' | tail -n +2 | grep -Eq '^Wait \((30|29|28|27)\)$'"
check "the waiting window looks as reviewed" grab_looks_like "$LOGIN" "$OUT/wait.png" "$HERE/password-wait.png" 6000
check "the recovery is offered" value_is "$LOGIN\tauxButton\tvisible" true
# Ended while it asks (as a user's session might end it): the control socket it leaves goes too.
kill -KILL "$APP" 2>/dev/null; wait "$APP" 2>/dev/null
rm -f "$SOCKET"

# --- Third start: the wait is kept; once it is over the right password opens.
start_program
check "the password window shows again" desktop_wait 60 shows "qrc:/DVFileDialogWrapper.qml"
LOGIN=$(window_with "qrc:/DVFileDialogWrapper.qml")
check "a restart keeps the wait" desktop_wait 10 value_starts "$LOGIN\tokButton\ttext" "Wait ("
check "the wait ends" desktop_wait 40 value_is "$LOGIN\tokButton\ttext" "Ok"
control_ok focus "$LOGIN\tpasswordField"
xdotool key ctrl+a BackSpace >/dev/null 2>&1
type_into "$LOGIN" passwordField "$PASSWORD"
press_return "$LOGIN" passwordField
check "the right password after the wait opens the main window" desktop_wait 60 has_main
quit_program

# --- Fourth start: a wrong password offers the recovery; the key leads to a new password.
start_program
check "the password window shows a fourth time" desktop_wait 60 shows "qrc:/DVFileDialogWrapper.qml"
LOGIN=$(window_with "qrc:/DVFileDialogWrapper.qml")
check "the accepted password cleared the wait" value_is "$LOGIN\tokButton\ttext" "Ok"
type_into "$LOGIN" passwordField "forgotten"
press_return "$LOGIN" passwordField
check "the recovery is offered after a wrong password" desktop_wait 10 value_is "$LOGIN\tauxButton\tvisible" true
control click "$LOGIN\tauxButton" >/dev/null
check "the recovery file is chosen" desktop_wait 10 control_ok file "$LOGIN\t$KEY"
check "the new password page shows" desktop_wait 30 value_is "$LOGIN\tconfirmField\tvisible" true
check "the new password page looks as reviewed, with no password on it" grab_looks_like "$LOGIN" "$OUT/new-password.png" "$HERE/password-new.png" 6000
check "no page shows the old password" sh -c "! \"$CLIENT\" \"$SOCKET\" read '$LOGIN\tpasswordField\ttext' | grep -qF '$PASSWORD'"
type_into "$LOGIN" passwordField "$NEWPASSWORD"
type_into "$LOGIN" confirmField "$NEWPASSWORD"
press_return "$LOGIN" confirmField
check "the new password opens the main window" desktop_wait 60 has_main
check "the main window answers" desktop_wait 60 read_main_title

# --- The preferences page from the sidebar's table.
check "the sidebar opens the preferences" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tPreferences"
check "the preferences page shows" desktop_wait 20 value_is "$MAIN\tshowDesktopNotifications\tchecked" true
check "the security group offers the password change" value_is "$MAIN\tchangePassword\tvisible" true
tick "$MAIN" showDesktopNotifications
check "unticking stores the setting" desktop_wait 10 sh -c "sqlite3 '$DATA/.preferences' \"SELECT VALUE FROM AppPreferences WHERE KEY='com.orvane.showdesktopnotification'\" | grep -qx 0"
control grab "$MAIN\t$OUT/preferences.png" >/dev/null
quit_program
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
