#!/usr/bin/env bash
# The data finder on the real program: a data folder seeded with an MBOX backup profile;
# "My Backup Profiles" → the card's "View Data" opens the finder with its folder pane; a folder
# chosen lists its messages newest first; sorted by sender and by date both ways; the store
# switched to its deleted items. After each step the result list (all of it, then its first and
# last 50 rows) equals an independent query of the view cache in the same order. The picture
# matches its reviewed reference, and the folder selection is there again after a restart.
# Usage: finder-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../../bench/corpus/make_corpus.py"
ROWS_CHECK="$HERE/finder_rows_check.py"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v compare >/dev/null 2>&1 || { echo "SKIP: compare (imagemagick) is not installed"; exit 77; }

desktop_test_home "$OUT"
# The previews start the web engine, which refuses its sandbox to root (the test containers).
CACHE="$WORK/stores/0/cache"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
settled() { answer_has "false" read "$MAIN\tfinderView\tsearching"; }
shown_count() { control read "$MAIN\tassetList\tcount" 2>/dev/null | tail -n +2; }
# The whole list, then its first and last 50 rows, each against the view cache.
list_matches() {  # list_matches <folder> <all|deleted> <date|sender> <ascending>
  local count
  count=$(shown_count)
  control rows "$MAIN\tassetList" | python3 "$ROWS_CHECK" "$CACHE" "$@" || return 1
  control rows "$MAIN\tassetList\t0\t50" | python3 "$ROWS_CHECK" "$CACHE" "$@" 0 50 || return 1
  local last=$((count > 50 ? count - 50 : 0))
  control rows "$MAIN\tassetList\t$last\t50" | python3 "$ROWS_CHECK" "$CACHE" "$@" "$last" 50
}
start_program() {
  VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >>"$WORK/program.log" 2>&1 &
  APP=$!
  check "the main window shows" desktop_wait 60 has_main
  check "the start completes" desktop_wait 60 sh -c "grep -c 'VMRApp::Initialize - Complete' '$LOG' | grep -qx '$1'"
  check "the main window answers" desktop_wait 60 read_main_title
}
open_finder() {
  check "My Backup Profiles is chosen in the sidebar" \
    desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
  check "the card shows" desktop_wait 20 answer_has "Mail Archive" rows "$MAIN\tcardList"
  check "the card's View Data is clicked" control_ok click "$MAIN\tviewDataButton"
  check "the finder shows" desktop_wait 20 answer_has "qrc:/DatabaseFinderView.qml" read "$MAIN\tsidebar\tcontentView"
  check "its folder pane shows the backup's folders" desktop_wait 30 answer_has "StoreFolderInfo" read "$MAIN\tfolder:Folder01\tentry"
}
quit_program() {
  control_ok tray Quit
  check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
  kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  wait "$APP" 2>/dev/null
}

# One profile backed up once; the size is bounded by the seeding time.
python3 "$CORPUS" --out "$WORK/mbox" --messages 1000 --folders 2 --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox "Mail Archive" "$WORK/mbox/mbox" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
check "the view cache is where the test reads it" test -f "$CACHE"

desktop_start "$WORK/desktop" || exit 1
start_program 1
open_finder

check "a folder is chosen" control_ok invoke "$MAIN\tfolder:Folder01\tselect"
check "the search ends" desktop_wait 30 settled
check "the folder's messages are listed" desktop_wait 10 sh -c "[ \"\$(\"$CLIENT\" \"$SOCKET\" read '$MAIN\tassetList\tcount' | tail -n +2)\" -gt 100 ]"
check "newest first, as the view cache has them" list_matches Folder01 all date false
check "the finder looks as reviewed" grab_looks_like "$MAIN" "$OUT/finder.png" "$HERE/finder.png" 12000

check "sorted by sender" control_ok invoke "$MAIN\tfinderView\tsortByColumn\t0"
check "the search ends" desktop_wait 30 settled
check "by sender, Z to A" desktop_wait 10 list_matches Folder01 all sender false
check "ascending" control_ok invoke "$MAIN\tfinderView\tsortAscending\ttrue"
check "the search ends" desktop_wait 30 settled
check "by sender, A to Z" desktop_wait 10 list_matches Folder01 all sender true
check "sorted by date" control_ok invoke "$MAIN\tfinderView\tsortByColumn\t3"
check "the search ends" desktop_wait 30 settled
check "oldest first" desktop_wait 10 list_matches Folder01 all date true
check "the store shows its deleted items" control_ok invoke "$MAIN\tfinderView\tshowItems\t0\t1"
check "the search ends" desktop_wait 30 settled
check "the deleted items, as the view cache has them" desktop_wait 10 list_matches Folder01 deleted date true
check "all items again" control_ok invoke "$MAIN\tfinderView\tshowItems\t0\t0"
check "the search ends" desktop_wait 30 settled
check "the back button returns to the profiles" control_ok click "$MAIN\tfinderBackButton"
check "the profile list shows again" desktop_wait 10 answer_has "qrc:/LocalProfilesView.qml" read "$MAIN\tsidebar\tcontentView"
quit_program

# The folder selection is kept for the next start.
start_program 2
open_finder
check "the chosen folder is selected again" desktop_wait 10 answer_has "true" read "$MAIN\tfolder:Folder01\tselected"
check "the other is not" answer_has "false" read "$MAIN\tfolder:Folder00\tselected"
quit_program
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; tail -20 "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
