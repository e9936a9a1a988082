#!/usr/bin/env bash
# Opening a backup archive in the real program: a profile seeded and backed up in another data
# folder has its archive folder copied aside, and the program starts on a data folder without
# that profile. "Open Backup Archive" in the sidebar shows the page; "Add Archive" (the local disk
# is the one space) opens the folder dialog, answered with the copy's parent; the row shows the
# collection; "Continue" makes the opened-archive profile, whose card shows in the profile list and
# whose view cache, re-indexed from the archives, holds as many messages as the backup's own;
# opened in the finder from its card, a folder lists what that view cache holds.
# The page with its row is compared loosely with a reviewed picture.
# Usage: open-archive-test.sh <velmoor program> <seeding program> <output folder>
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
# The seeding program's backup store UID of its first profile: the collection's UUID.
COLLECTION="7c9e6679-7425-40de-944b-000000000000"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
messages_in() { sqlite3 "$1" "SELECT COUNT(*) FROM MessageDetailsV1;" 2>/dev/null; }

# A backup made on "another computer": seeded in a data folder of its own (its items purged into
# the storage location, where the archives of a backup end up), its archive folder
# copied aside, the rest of it thrown away.
python3 "$CORPUS" --out "$WORK/corpus" --messages 12 --folders 2 --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$WORK/elsewhere" "$WORK/stores" mbox-purged "Mail" "$WORK/corpus/mbox" \
  >"$WORK/seed.txt" 2>&1
check "the backup is made" grep -qx "SEED 0" "$WORK/seed.txt"
ARCHIVE=$(find "$WORK/stores/0/backup" -mindepth 1 -maxdepth 1 -type d | head -n 1)
FOUND="$WORK/Found Backups"
mkdir -p "$FOUND"
cp -r "$ARCHIVE" "$FOUND/"
WANT=$(messages_in "$WORK/stores/0/cache")
check "the backup holds messages" test "${WANT:-0}" -gt 0
rm -rf "$WORK/elsewhere"
# This computer's data folder: the agreement accepted, no profile.
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/no-stores" >"$WORK/seed-here.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed-here.txt"

desktop_start "$WORK/desktop" || exit 1

desktop_program_start

check "Open Backup Archive is chosen in the sidebar" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tOpen Backup Archive"
check "the page shows" desktop_wait 20 answer_has "qrc:/OpenArchiveView.qml	VMRAppCommon::OpenArchiveViewModel" stack "$MAIN"
check "Add Archive is pressed" control_ok invoke "$MAIN\topenArchivePage\taddArchive"
check "the folder dialog is answered with the copy's parent" desktop_wait 20 control_ok file "$MAIN\t$FOUND"
check "the row shows the collection" desktop_wait 60 answer_has "collectionid=$COLLECTION" rows "$MAIN\tarchiveRows"
check "it is not locked" answer_has "locked=false" rows "$MAIN\tarchiveRows"
check "the page is no longer reading" desktop_wait 20 answer_has "false" read "$MAIN\topenArchivePage\tloading"
check "the page looks as reviewed" grab_looks_like "$MAIN" "$OUT/open-archive.png" "$HERE/open-archive.png" 8000

check "Continue is pressed" control_ok invoke "$MAIN\topenArchivePage\thandleContinue"
check "the workflow ends" desktop_wait 60 sh -c "! \"$CLIENT\" \"$SOCKET\" stack '$MAIN' | grep -qF OpenArchiveView"
check "the opened archive's card shows in the profile list" sh -c "
  \"$CLIENT\" \"$SOCKET\" invoke '$MAIN\tsidebar\thandleSelection\tMy Backup Profiles' >/dev/null &&
  for i in \$(seq 1 40); do
    \"$CLIENT\" \"$SOCKET\" rows '$MAIN\tcardList' 2>/dev/null | grep -qF 'profileName=Orvane Data Import' && exit 0
    sleep 0.5
  done; exit 1"
CACHE=$(find "$DATA" -name orvane.previewcache -type f | head -n 1)
check "the opened profile has its own view cache" test -n "$CACHE"
indexed() { [ "$(messages_in "$CACHE")" = "$WANT" ]; }
check "the re-index fills it with the backup's messages" desktop_wait 90 indexed
echo "  messages: backup $WANT, opened $(messages_in "$CACHE")"

# The opened archive in the finder, as a user opens any profile: its card's "View Data", a folder,
# and the list equals what its view cache holds for that folder.
settled() { answer_has "false" read "$MAIN\tfinderView\tsearching"; }
finder_lists_folder() {
  control rows "$MAIN\tassetList" | python3 "$HERE/finder_rows_check.py" "$CACHE" Folder01 all date false
}
check "the card's View Data is clicked" control_ok click "$MAIN\tviewDataButton"
check "the finder shows" desktop_wait 20 answer_has "qrc:/DatabaseFinderView.qml" read "$MAIN\tsidebar\tcontentView"
check "its folder pane shows the archive's folders" desktop_wait 30 answer_has "StoreFolderInfo" read "$MAIN\tfolder:Folder01\tentry"
check "a folder is chosen" control_ok invoke "$MAIN\tfolder:Folder01\tselect"
check "the search ends" desktop_wait 30 settled
check "the folder lists messages" sh -c "[ \"\$(\"$CLIENT\" \"$SOCKET\" read '$MAIN\tassetList\tcount' | tail -n +2)\" -gt 0 ]"
check "the folder's messages are listed as the opened view cache holds them" desktop_wait 10 finder_lists_folder

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt" "$WORK/seed-here.txt"
  echo "--- program output"; tail -n 80 "$WORK/program.log"
  echo "--- log"; tail -n 80 "$LOG" 2>/dev/null
  echo "--- opened profile's log"; cat "$DATA"/*/OrvaneArchiveImport-*/orvane.profile.log 2>/dev/null | tail -n 40
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
