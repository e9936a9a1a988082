#!/usr/bin/env bash
# The save dialog as a user answers it, on the recovery key page of the security set-up: a name
# typed in "File name" and "Save" clicked with the mouse. A name in a folder that does not exist
# is refused with the reason and the dialog comes back; a name without an extension takes the
# filter's; the typed file then receives the key and the set-up ends.
# Usage: save-dialog-test.sh <velmoor program> <output folder>
set -u
PROGRAM=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v openssl >/dev/null 2>&1 || { echo "SKIP: openssl is not installed"; exit 77; }

desktop_test_home "$OUT"
desktop_start "$WORK/desktop" || exit 1
# The dialog starts in the user's documents folder: the private home's.
export HOME="$WORK"
mkdir -p "$HOME/Documents"
PASSWORD="correct horse 7"

window_with() {
  local title
  while IFS= read -r title; do
    control stack "$title" 2>/dev/null | grep -qF "$1" && { echo "$title"; return 0; }
  done < <(control windows 2>/dev/null | tail -n +2 | cut -f1)
  return 1
}
shows() { window_with "$1" >/dev/null; }
value_is() { [ "$(control read "$1" 2>/dev/null | tail -n +2)" = "$2" ]; }
value_has() { control read "$1" 2>/dev/null | tail -n +2 | grep -qF -- "$2"; }
type_into() {  # type_into <window> <field> <text>
  control_ok focus "$1\t$2" || return 1
  xdotool type --delay 20 -- "$3"
}
# The X window of the program's window with that title.
x_window() {
  xdotool search --onlyvisible --pid "$APP" 2>/dev/null | while read -r w; do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; break; }
  done
}
# A mouse click where the program says the item is shown, as a user clicks it.
click_item() {  # click_item <window> <objectName or text=label>
  local place win
  place=$(control place "$1\t$2" 2>/dev/null | tail -n +2) || return 1
  [ -n "$place" ] || return 1
  win=$(x_window "$1")
  [ -n "$win" ] || return 1
  xdotool mousemove --window "$win" "${place%%$'\t'*}" "${place##*$'\t'}" click 1
}
# The name field of the open dialog, emptied and given the text.
name_the_file() {  # name_the_file <window> <text>
  control_ok focus "$1\tfileNameTextField" || return 1
  xdotool key ctrl+a BackSpace >/dev/null 2>&1
  xdotool type --delay 20 -- "$2"
}

VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >>"$WORK/program.log" 2>&1 &
APP=$!
check "the agreement window shows" desktop_wait 60 has_window "License Agreement"
control click 'License Agreement\tactionButton' >/dev/null
check "the main window opens" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the reminder starts the set-up" desktop_wait 30 control_ok item "Setup Application Level Security Now"
check "the password page shows" desktop_wait 20 shows "qrc:/PasswordEntryView.qml"
SETUP=$(window_with "qrc:/PasswordEntryView.qml")
type_into "$SETUP" passwordField "$PASSWORD"
type_into "$SETUP" confirmField "$PASSWORD"
control_ok focus "$SETUP\tconfirmField" && xdotool key Return >/dev/null 2>&1
check "the recovery key page shows" desktop_wait 60 shows "qrc:/KeyExportView.qml"
control_ok focus "$SETUP\tunderstandBox" && xdotool key space >/dev/null 2>&1
check "I Understand enables Save" desktop_wait 10 value_is "$SETUP\tsaveButton\tenabled" true

# A name in a folder that is not there: the reason, and the dialog again.
check "Save opens the dialog" control_ok click "$SETUP\tsaveButton"
check "the dialog asks for a name" desktop_wait 20 value_is "$SETUP\tfileNameTextField\tvisible" true
check "a name in a missing folder is typed" name_the_file "$SETUP" "missing/recovery.key"
check "the dialog's Save is clicked" desktop_wait 10 click_item "$SETUP" "text=Save"
check "the reason is said" desktop_wait 20 value_has "$SETUP\tsaveErrorText\ttext" "missing\" does not exist."
control grab "$SETUP\t$OUT/save-refused.png" >/dev/null
check "nothing was written" test ! -e "$HOME/Documents/missing"
check "the reason is acknowledged" desktop_wait 10 click_item "$SETUP" "text=OK"
check "the dialog comes back" desktop_wait 20 value_is "$SETUP\tfileNameTextField\tvisible" true
check "security is still not set up" shows "qrc:/KeyExportView.qml"

# The typed name, without an extension: the key goes to "recovery.key" in the folder shown.
check "a new name is typed" name_the_file "$SETUP" "recovery"
check "the dialog's Save is clicked again" desktop_wait 10 click_item "$SETUP" "text=Save"
check "the typed file receives the key" desktop_wait 20 test -s "$HOME/Documents/recovery.key"
check "openssl reads the key" openssl pkey -noout -in "$HOME/Documents/recovery.key"
check "the key file is owner-only" test "$(stat -c %a "$HOME/Documents/recovery.key")" = 600
check "the set-up ends" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" stack '$SETUP' 2>/dev/null | grep -qF KeyExportView"
check "nothing was saved under an empty name" sh -c "! grep -q \"Unable to save ''\" '$LOG'"

control tray Quit >/dev/null 2>&1
desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
