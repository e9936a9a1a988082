#!/usr/bin/env bash
# A recurring schedule of no interval, as a user sets it: a data folder seeded with one backed-up
# MBOX profile; its card's Settings, "Recurring", "on Interval", 0 hours and 0 minutes typed into
# the fields, Save. The window says "Please enter an interval of at least one minute for the
# recurring backup." and stays, and the stored schedule is the one it had; 1 minute typed then
# saves, the schedule stored is an interval of 60 seconds and the card says "Every 1 Minutes.".
# Usage: profile-interval-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../../bench/corpus/make_corpus.py"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v sqlite3 >/dev/null 2>&1 || { echo "SKIP: sqlite3 is not installed"; exit 77; }

desktop_test_home "$OUT"
NAME="Mail"
REFUSAL="Please enter an interval of at least one minute for the recurring backup."

value_is() { [ "$(control read "$1" 2>/dev/null | tail -n +2)" = "$2" ]; }
# Keys into a field as a user's would come: its focus through the control socket, then the X
# server; Tab leaves the field, which takes what was typed.
type_into() {  # type_into <field> <text>
  control_ok focus "$MAIN\t$1" || return 1
  xdotool key --clearmodifiers ctrl+a >/dev/null 2>&1
  xdotool type --delay 30 -- "$2"
  xdotool key Tab >/dev/null 2>&1
}
profile_database() {
  local file
  while IFS= read -r file; do
    sqlite3 -readonly "$file" "SELECT 1 FROM 'VMRTeamProfileManager.ProfileInfoV1' LIMIT 1" >/dev/null 2>&1 &&
      { echo "$file"; return 0; }
  done < <(find "$DATA" -type f -size +0 2>/dev/null)
  return 1
}
stored_schedule() {
  sqlite3 -readonly "$(profile_database)" \
    "SELECT hex(SCHEDULEINFO) FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILENAME = '$NAME'" 2>/dev/null
}
settings_shown() { control stack "$MAIN" 2>/dev/null | grep -qF "qrc:/ProfileSettingsView.qml"; }
popup_says() { control read "$MAIN\tpopupLoader/desc\ttext" 2>/dev/null | tail -n +2 | grep -qF -- "$1"; }
popup_gone() { ! popup_says "$REFUSAL"; }
schedule_changed() { local now; now=$(stored_schedule); [ -n "$now" ] && [ "$now" != "$BEFORE" ]; }
card_says() {  # card_says <text>: the card's schedule line holds it
  control rows "$MAIN\tcardList" 2>/dev/null | grep -F "profileName=$NAME	" | tr '\t' '\n' |
    grep '^scheduleDescLong=' | grep -qF -- "$1"
}

python3 "$CORPUS" --out "$WORK/corpus" --messages 3 --folders 1 --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" mbox "$NAME" "$WORK/corpus/mbox" \
  >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
BEFORE=$(stored_schedule)
check "the seeded profile has a schedule" test -n "$BEFORE"

desktop_start "$WORK/desktop" || exit 1
desktop_program_start
check "My Backup Profiles is chosen" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
card_uid() { control rows "$MAIN\tcardList" 2>/dev/null | grep -F "profileName=$NAME	" | grep -oE 'profileUid=[^	]*' | cut -d= -f2; }
check "the profile's card shows" desktop_wait 30 sh -c "[ -n \"\$(\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tcardList' 2>/dev/null | grep -F 'profileName=$NAME	')\" ]"
UID_SHOWN=$(card_uid)
check "its Settings is pressed" control_ok click "$MAIN\tprofileCard:$UID_SHOWN/settingsButton"
check "its settings show" desktop_wait 20 settings_shown

check "Recurring is chosen" control_ok click "$MAIN\tscheduleRecurring"
check "the recurring choice shows" desktop_wait 10 value_is "$MAIN\trecurringRow\tvisible" "true"
check "on Interval is the recurring mode" desktop_wait 10 value_is "$MAIN\trecurringMode\tcurrentIndex" "0"
check "0 hours are typed" type_into intervalHours 0
check "the hours field shows 0" desktop_wait 10 value_is "$MAIN\tintervalHours\tvalue" "0"
check "0 minutes are typed" type_into intervalMinutes 0
check "the minutes field shows 0" desktop_wait 10 value_is "$MAIN\tintervalMinutes\tvalue" "0"

# 1. No interval: refused with the line, the window stays, nothing is stored.
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the window says an interval of at least one minute is needed" desktop_wait 20 popup_says "$REFUSAL"
control read "$MAIN\tpopupLoader/desc\ttext" >"$OUT/refusal.txt" 2>&1
check "the settings stay" settings_shown
check "the stored schedule is unchanged" test "$(stored_schedule)" = "$BEFORE"
check "the message is closed with its button" control_ok click "$MAIN\tpopupLoader/actionButton"
check "the message goes" desktop_wait 20 popup_gone
check "the settings are still shown" settings_shown

# 2. One minute: saved, and the card says so.
check "1 minute is typed" type_into intervalMinutes 1
check "the minutes field shows 1" desktop_wait 10 value_is "$MAIN\tintervalMinutes\tvalue" "1"
check "Save is pressed again" control_ok click "$MAIN\tsaveButton"
check "the window closes once saved" desktop_wait 60 sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF ProfileSettingsView"
check "the new schedule is stored" desktop_wait 10 schedule_changed
check "the card says Every 1 Minutes." desktop_wait 30 card_says "Every 1 Minutes."
control rows "$MAIN\tcardList" >"$OUT/cards.txt" 2>&1

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- stored"; stored_schedule
  echo "--- cards"; head -5 "$OUT/cards.txt" 2>/dev/null
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
