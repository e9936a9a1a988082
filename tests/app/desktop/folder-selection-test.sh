#!/usr/bin/env bash
# The folder selection and the storage section of the profile settings window on the real
# program: a data folder seeded with one backed-up MBOX profile that does not back new folders up
# by itself. An mbox file added to its source makes the next backup report new folders; the
# notification's action opens "Backup Profile Settings" on the folder selection, where the new
# folder is tagged "new". Ticking it and "Save" write the choice; the next backup puts the file's
# message into the view cache. Then "Add Mirror" on the local disk (the folder dialog answered
# through the control socket), and in the same window the replication page of the first store takes
# a second location, moved first; one "Save": the mirror's folder receives archives and the profile
# keeps the new order.
# The pictures of the folder selection, the storage section and the replication page are compared
# loosely with reviewed references.
# Usage: folder-selection-test.sh <velmoor program> <seeding program> <output folder>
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
# The messages of the view cache (the database files under the stores) with that Message-ID.
cached() {
  local file total=0 n
  while IFS= read -r file; do
    n=$(sqlite3 -readonly "$file" "SELECT COUNT(*) FROM MessageDetailsV1 WHERE MESSAGEID LIKE '%$1%'" 2>/dev/null) || continue
    total=$((total + ${n:-0}))
  done < <(find "$WORK/stores" -type f -size +0 2>/dev/null)
  echo "$total"
}
added_cached() { [ "$(cached new-folder@example.org)" -ge 1 ]; }
tree_rows() { control rows "$MAIN\tstoreList/folders:$ROOT" 2>/dev/null | tail -n +2; }
archives_in() { [ -n "$(find "$1" -type f -size +0 2>/dev/null | head -1)" ]; }

python3 "$CORPUS" --out "$WORK/corpus" --messages 6 --folders 1 --forms mbox >/dev/null
MAIL="$WORK/corpus/mbox"
ROOT=$(basename "$MAIL")
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" mbox "$NAME" "$MAIL" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"

desktop_start "$WORK/desktop" || exit 1
desktop_program_start

printf '%s\n' "From ann@example.org Mon Jan  5 09:00:00 2026" "From: ann@example.org" "To: bob@example.org" \
  "Subject: In a new folder" "Message-ID: <new-folder@example.org>" \
  "Date: Mon, 5 Jan 2026 09:00:00 +0000" "" "A message in a new folder." "" >"$MAIL/Added.mbox"
check "the profile's backup item shows" desktop_wait 30 item_shown "$MAIN" "1 Active Backup Profile"
check "the backup is started from its item" control_ok item "1 Active Backup Profile"
check "the new folders are reported" desktop_wait 120 notification_says "$MAIN" "$NAME" "New folders detected in backup source."
settings_open() { answer_has "qrc:/ProfileSettingsView.qml	VMRAppCommon::ProfileSettingsViewModel" stack "$MAIN"; }
for _ in 1 2 3; do
  settings_open && break
  control_ok item "$NAME" || break
  desktop_wait 10 settings_open
done
check "the profile settings open from the notification" settings_open
tree_shown() { tree_rows | grep -q "name=Added"; }
check "the window opens on the folder selection" desktop_wait 30 tree_shown
tree_rows >"$OUT/tree-rows.txt"
cat "$OUT/tree-rows.txt"
check "the new folder is tagged new" grep -q "name=Added.*tag=new" "$OUT/tree-rows.txt"
check "the new folder starts unticked" grep -q "name=Added.*selected=false" "$OUT/tree-rows.txt"
check "the backed-up folder is ticked" sh -c "grep -v 'name=Added' '$OUT/tree-rows.txt' | grep -q 'selected=true'"
check "the folder selection looks as reviewed" grab_looks_like "$MAIN" "$OUT/folder-selection.png" "$HERE/folder-selection.png" 8000

# The boxes show what is chosen of each branch: the root is partly chosen while Added is not.
mark_is() { [ "$(control read "$MAIN\tfolder:$1\tcheckMark" 2>/dev/null | tail -n +2)" = "$2" ]; }
check "the root shows partly chosen" mark_is "$ROOT" 1
check "the new folder shows unticked" mark_is Added 0
check "the new folder is ticked" control_ok invoke "$MAIN\tfolder:Added\ttoggleSelection\ttrue"
check "the root shows ticked once every folder is" desktop_wait 10 mark_is "$ROOT" 2
check "Save is pressed" control_ok click "$MAIN\tactionButton"
check "the folder selection closes" desktop_wait 30 sh -c "! \"$CLIENT\" \"$SOCKET\" rows \"$MAIN\tstoreList\" 2>/dev/null | tail -n +2 | grep -q ."
check "the next backup is started" control_ok item "1 Active Backup Profile"
check "the new folder's message reaches the view cache" desktop_wait 120 added_cached

# A mirror on a local folder: the menu's entry for the local disk asks for a folder, which the
# control socket answers.
mkdir -p "$WORK/mirror"
# The local disk's row among the offered spaces.
LOCAL_ROW=$(control rows "$MAIN\tstorageMenu" 2>/dev/null | tail -n +2 | grep -n "On My Computer" | head -1 | cut -d: -f1)
LOCAL_ROW=$(( ${LOCAL_ROW:-1} - 1 ))
check "Add Mirror is offered" answer_has "Add Mirror" read "$MAIN\taddStorage\ttext"
check "the local disk is chosen" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t$LOCAL_ROW"
check "the folder dialog is answered" control_ok file "$MAIN\t$WORK/mirror"
two_stores() { [ "$(control rows "$MAIN\tstorageGroups" 2>/dev/null | tail -n +2 | grep -c .)" -eq 2 ]; }
check "the mirror is listed" desktop_wait 30 two_stores
check "the storage section looks as reviewed" grab_looks_like "$MAIN" "$OUT/storage-section.png" "$HERE/storage-section.png" 8000
# In the same window, the replication page of the first store: a second location added on the
# local disk and moved up, "Done"; then one "Save" writes both the mirror and the new order.
check "the first store's replication page opens" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceSettings\t0"
check "it is the distribution page" desktop_wait 10 answer_has "Distribute Backup" read "$MAIN\treplicationTitle\ttext"
mkdir -p "$WORK/second"
check "a location on the local disk is asked for" control_ok invoke "$MAIN\treplicationView\thandleLocationAddition\t$LOCAL_ROW"
check "its folder dialog is answered" control_ok file "$MAIN\t$WORK/second"
two_locations() { [ "$(control rows "$MAIN\tlocationRows" 2>/dev/null | tail -n +2 | grep -c .)" -eq 2 ]; }
check "the page lists two locations" desktop_wait 30 two_locations
check "the new location is moved up" control_ok invoke "$MAIN\treplicationView\thandleIncreasePriority\t1"
check "the replication page looks as reviewed" grab_looks_like "$MAIN" "$OUT/replication-page.png" "$HERE/replication-page.png" 8000
control rows "$MAIN\tlocationRows" >"$OUT/location-rows.txt" 2>&1
check "Done is pressed" control_ok click "$MAIN\treplicationDone"
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the window closes once saved" desktop_wait 120 sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF ProfileSettingsView"
check "the mirror's folder holds archives" desktop_wait 60 archives_in "$WORK/mirror"
# The first backup store's locations in spanning order, as the profile manager keeps them: the
# store's list of location rows, each row's path.
location_order() {
  local file ids id
  while IFS= read -r file; do
    ids=$(sqlite3 -readonly "$file" "SELECT SPACELOCATIONS FROM 'VMRTeamProfileManager.StoreInfo' WHERE STOREROLE=1 ORDER BY ROWID LIMIT 1" 2>/dev/null) || continue
    echo "$ids" >"$OUT/store-locations.txt"
    for id in $(echo "$ids" | grep -oE '[0-9]+'); do
      sqlite3 -readonly "$file" "SELECT PATH FROM 'VMRTeamProfileManager.SpaceLocations' WHERE ROWID=$id" 2>/dev/null
    done
  done < <(find "$DATA" -type f -size +0 2>/dev/null)
}
second_first() { location_order | head -1 | grep -q "second"; }
check "the profile keeps the new order" desktop_wait 30 second_first

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- locations"; location_order
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
