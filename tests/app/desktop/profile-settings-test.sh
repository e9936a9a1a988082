#!/usr/bin/env bash
# The profile settings window on the real program: a data folder seeded with one backed-up MBOX
# profile that does not back new folders up by itself. An mbox file added to its source makes the
# next backup (started from the dashboard's item) report new folders; the notification's action
# opens "Backup Profile Settings". The test renames the profile and sets a weekly schedule on
# Monday and Friday at 9:30 PM as a user would (keys through the X server, clicks), saves, and
# reads the name and the schedule back from the profile manager's database. The window is compared
# loosely with a reviewed picture before saving.
# Usage: profile-settings-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../../bench/corpus/make_corpus.py"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v compare >/dev/null 2>&1 || { echo "SKIP: compare (imagemagick) is not installed"; exit 77; }
command -v sqlite3 >/dev/null 2>&1 || { echo "SKIP: sqlite3 is not installed"; exit 77; }

desktop_test_home "$OUT"
NAME="Mail"
NEWNAME="Work Mail"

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
# Keys into a field as a user's would come: its focus through the control socket, then the X server.
type_into() {  # type_into <window> <field> <text>
  control_ok focus "$1\t$2" || return 1
  xdotool key --clearmodifiers ctrl+a >/dev/null 2>&1
  xdotool type --delay 30 -- "$3"
}
# The profile manager's database: the one file of the data folder holding the profile table.
profile_database() {
  local file
  while IFS= read -r file; do
    sqlite3 -readonly "$file" "SELECT 1 FROM 'VMRTeamProfileManager.ProfileInfoV1' LIMIT 1" >/dev/null 2>&1 &&
      { echo "$file"; return 0; }
  done < <(find "$DATA" -type f -size +0 2>/dev/null)
  return 1
}
stored() {  # stored <column>
  sqlite3 -readonly "$(profile_database)" \
    "SELECT $1 FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILENAME IN ('$NAME', '$NEWNAME')" 2>/dev/null
}
name_stored() { [ "$(stored PROFILENAME)" = "$NEWNAME" ]; }
# Kind 4 (weekly), 77,400 seconds (9:30 PM), Monday and Friday (0x22), after the schedule's id.
schedule_stored() { stored SCHEDULEINFO | grep -q "010400012E5822$"; }

python3 "$CORPUS" --out "$WORK/corpus" --messages 6 --folders 1 --forms mbox >/dev/null
MAIL="$WORK/corpus/mbox"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" mbox "$NAME" "$MAIL" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"

desktop_start "$WORK/desktop" || exit 1
desktop_program_start

# A folder the first backup has not seen.
printf '%s\n' "From ann@example.org Mon Jan  5 09:00:00 2026" "From: ann@example.org" "To: bob@example.org" \
  "Subject: In a new folder" "Message-ID: <new-folder@example.org>" \
  "Date: Mon, 5 Jan 2026 09:00:00 +0000" "" "A message in a new folder." "" >"$MAIL/Added.mbox"
check "the profile's backup item shows" desktop_wait 30 item_shown "$MAIN" "1 Active Backup Profile"
check "the backup is started from its item" control_ok item "1 Active Backup Profile"
check "the new folders are reported" desktop_wait 120 notification_says "$MAIN" "$NAME" "New folders detected in backup source."
# The backup's own result item carries the profile's name too; its action only withdraws it. The
# items of that name are run until the settings window opens.
settings_open() { answer_has "qrc:/ProfileSettingsView.qml	VMRAppCommon::ProfileSettingsViewModel" stack "$MAIN"; }
for _ in 1 2 3; do
  settings_open && break
  control_ok item "$NAME" || break
  desktop_wait 10 settings_open
done
check "the profile settings open from the notification" settings_open
check "the window is titled" answer_has "Backup Profile Settings" read "$MAIN\tdecoratedWorkflow\ttitle"
check "the notification is withdrawn" desktop_wait 10 sh -c "! \"$CLIENT\" \"$SOCKET\" rows \"$MAIN\tnotifications/rows\" | grep -qF 'title=$NAME	'"

# The notification is about new folders: the window opens on their selection, left with "Cancel".
chooser_shown() { "$CLIENT" "$SOCKET" rows "$MAIN\tstoreList" 2>/dev/null | tail -n +2 | grep -q .; }
check "the window opens on the folder selection" desktop_wait 30 chooser_shown
check "the folder selection is cancelled" control_ok click "$MAIN\tauxButton"
check "the folder selection closes" desktop_wait 30 sh -c "! \"$CLIENT\" \"$SOCKET\" rows \"$MAIN\tstoreList\" 2>/dev/null | tail -n +2 | grep -q ."
check "the name is typed" type_into "$MAIN" nameField "$NEWNAME"
check "the edited name reaches the model" desktop_wait 10 value_is "$MAIN\tnameField\ttext" "$NEWNAME"
check "Recurring is chosen" control_ok click "$MAIN\tscheduleRecurring"
check "the recurring choice shows" desktop_wait 10 value_is "$MAIN\trecurringRow\tvisible" "true"
control_ok focus "$MAIN\trecurringMode"
xdotool key --delay 100 Down Down >/dev/null 2>&1
check "Weekly is chosen" desktop_wait 10 value_is "$MAIN\trecurringMode\tcurrentIndex" "2"
check "Monday is ticked" control_ok click "$MAIN\tday_1"
check "Friday is ticked" control_ok click "$MAIN\tday_5"
check "the time is typed" type_into "$MAIN" timeField "0930"
xdotool key Tab >/dev/null 2>&1
check "the time field shows 09 : 30" desktop_wait 10 value_is "$MAIN\ttimeField\ttext" "09 : 30"
check "PM is chosen" control_ok click "$MAIN\tpmButton"
check "PM is highlighted" desktop_wait 10 value_is "$MAIN\tpmButton\thighlighted" "true"
check "the window looks as reviewed" grab_looks_like "$MAIN" "$OUT/profile-settings.png" "$HERE/profile-settings.png" 6000

check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the window closes once saved" desktop_wait 60 sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF ProfileSettingsView"
check "the new name is stored" desktop_wait 10 name_stored
check "the weekly schedule is stored" schedule_stored

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- stored"; stored "PROFILENAME, SCHEDULEINFO"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
