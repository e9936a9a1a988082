#!/usr/bin/env bash
# The user's path through the sidebar's "Import Data": an MBOX folder chosen in the folder dialog,
# its folders confirmed, "Create new profile" beside the seeded one, a space chosen on the new
# import profile's settings and "Save"; the import runs and the new profile then appears on
# "My Backup Profiles" beside the seeded one, reporting the import done.
# Usage: main-window-import-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../../bench/corpus/make_corpus.py"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77

desktop_test_home "$OUT"
TARGET="$WORK/import-space"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
stack_lacks() { ! stack_has "$1"; }
content_is() { answer_has "$1" read "$MAIN\tsidebar\tcontentView"; }
grab() { sleep 1; control grab "$MAIN\t$OUT/$1.png" >/dev/null; }

# One seeded profile, so that the import asks for a new profile or an existing one; the folder to
# import holds other messages.
python3 "$CORPUS" --out "$WORK/seeded" --messages 3 --folders 1 --forms mbox >/dev/null
python3 "$CORPUS" --out "$WORK/import" --messages 6 --folders 2 --seed 7 --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" mbox "Three Mail" "$WORK/seeded/mbox" \
  >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
mkdir -p "$TARGET"

desktop_start "$WORK/desktop" || exit 1
desktop_program_start

check "Import Data is chosen in the sidebar" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tImport Data"
tiles_shown() { answer_has "true" read "$MAIN\ticonSelection\tvisible"; }
check "the source tiles show" desktop_wait 20 tiles_shown
check "MBOX Files is picked" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tmbox.file"
check "the folder dialog is answered" desktop_wait 20 control_ok file "$MAIN\t$WORK/import/mbox"
check "the source's folders show" desktop_wait 60 stack_has "qrc:/StoreContentView.qml"
grab import-folders
check "Continue is pressed" desktop_wait 10 control_ok click "$MAIN\tstoreContentView/actionButton"
check "it asks for a new or an existing profile" desktop_wait 20 stack_has "qrc:/ListSelectionView.qml"
grab import-branches
check "Create new profile is chosen" control_ok invoke "$MAIN\tselectionList\thandleItemSelection\tprofile.new"
check "the new profile's settings show" desktop_wait 20 stack_has "qrc:/ProfileSettingsView.qml"
NAME=$(control read "$MAIN\tnameField\ttext" 2>/dev/null | tail -n +2)
echo "  new profile: $NAME"
check "the new profile is named" test -n "$NAME"
LOCAL_ROW=$(control rows "$MAIN\tstorageMenu" 2>/dev/null | tail -n +2 | grep -n "On My Computer" | head -1 | cut -d: -f1)
LOCAL_ROW=$(( ${LOCAL_ROW:-1} - 1 ))
check "Choose a Space is pressed" control_ok click "$MAIN\taddStorage"
check "the local disk is chosen" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t$LOCAL_ROW"
check "the space's folder dialog is answered" desktop_wait 20 control_ok file "$MAIN\t$TARGET"
one_store() { [ "$(control rows "$MAIN\tstorageGroups" 2>/dev/null | tail -n +2 | grep -c .)" -eq 1 ]; }
check "the space is listed" desktop_wait 30 one_store
control rows "$MAIN\tstorageGroups" >"$OUT/storage-groups.txt" 2>&1
grab import-settings
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the import's workflow ends" desktop_wait 120 stack_lacks "qrc:/DVDecorativeView.qml"
grab import-done

check "My Backup Profiles is chosen" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
check "its page shows" desktop_wait 20 content_is "qrc:/LocalProfilesView.qml"
card_named() { control rows "$MAIN\tcardList" 2>/dev/null | grep -qF "profileName=$1	"; }
check "the new profile has its card" desktop_wait 30 card_named "${NAME:-no name was read}"
check "... beside the seeded one" card_named "Three Mail"
control rows "$MAIN\tcardList" >"$OUT/cards.txt" 2>&1
imported() { control rows "$MAIN\tcardList" 2>/dev/null | grep -F "profileName=$NAME	" | grep -qF "backupStatusDesc=Data was successfully imported"; }
check "the new profile's card reports the import done" desktop_wait 60 imported
grab import-profiles

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "the program exits with 0" test $? -eq 0
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; tail -20 "$WORK/seed.txt"
  echo "--- storage"; cat "$OUT/storage-groups.txt" 2>/dev/null
  echo "--- cards"; cat "$OUT/cards.txt" 2>/dev/null
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
