#!/usr/bin/env bash
# The main window on the real program, in Berlin's time zone: a data folder seeded with three
# backed-up MBOX profiles; every sidebar entry in turn — the dashboard's chart and cards against the
# seeded counts, the pages of "Storage Spaces", "My Backup Profiles" and "Preferences" (and back to
# the dashboard), "Import Data", "Open Backup Archive" and "Convert" pushed and backed out,
# "Search" loading every profile into the finder, "Help" reaching the desktop's opener (a recording
# xdg-open first on PATH); then the tray's Quit ends the program with 0 and its shutdown in order.
# Usage: main-window-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../../bench/corpus/make_corpus.py"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v compare >/dev/null 2>&1 || { echo "SKIP: compare (imagemagick) is not installed"; exit 77; }

desktop_test_home "$OUT"
export TZ=Europe/Berlin
HELP="https://help.example.test/velmoor"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
answer_is() { local want=$1; shift; [ "$(control "$@" 2>/dev/null | tail -n +2)" = "$want" ]; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
stack_lacks() { ! stack_has "$1"; }
content_is() { answer_has "$1" read "$MAIN\tsidebar\tcontentView"; }
select_entry() { control_ok invoke "$MAIN\tsidebar\thandleSelection\t$1"; }
# One picture of each entry, against its reviewed reference (paths, times and dates vary a little).
shot() {  # shot <name>
  check "$1 looks as reviewed" grab_looks_like "$MAIN" "$OUT/$1.png" "$HERE/$1.png" 8000
}

# Three profiles of 3, 5 and 7 messages, each backed up once by the seeding program today.
for n in 3 5 7; do
  python3 "$CORPUS" --out "$WORK/mail$n" --messages "$n" --folders 1 --forms mbox >/dev/null
done
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox "Three Mail" "$WORK/mail3/mbox" mbox "Five Mail" "$WORK/mail5/mbox" mbox "Seven Mail" "$WORK/mail7/mbox" \
  >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
SEEDED=$(python3 - "$WORK/stores" <<'PYEOF'
import glob, sqlite3, sys
total = 0
for cache in glob.glob(sys.argv[1] + "/*/cache"):
    db = sqlite3.connect("file:" + cache + "?mode=ro", uri=True)
    total += db.execute("SELECT COUNT(*) FROM MessageDetailsV1 WHERE (FLAGS >> 24) = 0 AND (FLAGS & 2) = 0").fetchone()[0]
print(total)
PYEOF
)
echo "  messages in the three view caches: $SEEDED"
check "the view caches hold the seeded messages" test "$SEEDED" -gt 0

# The desktop's opener of addresses: records what it is asked to open.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' "$WORK/opened.txt" >"$WORK/bin/xdg-open"
chmod 700 "$WORK/bin/xdg-open"

desktop_start "$WORK/desktop" || exit 1
PATH="$WORK/bin:$PATH" VELMOOR_TEST_HELP_URL="$HELP" VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" \
  "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

# The dashboard: selected at the start.
check "the dashboard shows first" desktop_wait 20 content_is "qrc:/DashView.qml"
check "the sidebar marks Dashboard" desktop_wait 10 answer_has "true" read "$MAIN\tsidebarItem_Dashboard\tisSelected"
check "Search is shown with profiles" desktop_wait 10 answer_has "true" read "$MAIN\tsidebarItem_Search\tvisible"
check "Help is shown with an address" answer_has "true" read "$MAIN\tsidebarItem_Help\tvisible"
card_has() { control rows "$MAIN\tstatCards" 2>/dev/null | grep -qE -- "$1"; }
check "the cards give the backed-up total" desktop_wait 20 card_has "lines=$SEEDED[^0-9]"
check "... the number of profiles" card_has "lines=3[^0-9].*My Backup Profiles"
check "... and no USB copy" card_has "lines=0[^0-9].*USB Auto Copy"
# The chart: today holds what the seeding backed up today, the six days before nothing.
for day in 0 1 2 3 4 5; do
  check "day $day of the chart is empty" desktop_wait 10 answer_is "0 Items" read "$MAIN\thoverText_$day\ttext"
done
check "today's bar counts the seeded messages" answer_is "$SEEDED Items" read "$MAIN\thoverText_6\ttext"
shot main-dashboard

# The pages, each shown and then left by its back button, which selects the dashboard again.
page() {  # page <entry> <view> <back button>
  check "$1 is chosen" desktop_wait 20 select_entry "$1"
  check "$1 shows its page" desktop_wait 20 content_is "$2"
  check "the sidebar marks $1" desktop_wait 10 answer_has "true" read "$MAIN\tsidebarItem_$1\tisSelected"
  shot "main-$(echo "$1" | tr ' A-Z' '-a-z')"
  check "$1's back button is pressed" control_ok click "$MAIN\t$3"
  check "back from $1 shows the dashboard" desktop_wait 20 content_is "qrc:/DashView.qml"
  check "... with Dashboard marked" desktop_wait 10 answer_has "true" read "$MAIN\tsidebarItem_Dashboard\tisSelected"
}
page "Storage Spaces" "qrc:/StorageSpacesView.qml" "spacesBackButton"
page "My Backup Profiles" "qrc:/LocalProfilesView.qml" "profilesBackButton"
page "Preferences" "qrc:/PreferencesView.qml" "contentPage/backButton"

# The workflows, pushed decorated on the main window and backed out; the selection stays.
workflow() {  # workflow <entry>
  check "$1 is chosen" desktop_wait 20 select_entry "$1"
  check "$1 is pushed decorated" desktop_wait 20 stack_has "qrc:/DVDecorativeView.qml"
  shot "main-$(echo "$1" | tr ' A-Z' '-a-z')"
  check "the dashboard stays marked" answer_has "true" read "$MAIN\tsidebarItem_Dashboard\tisSelected"
  check "$1 is backed out" control_ok invoke "$MAIN\tdecoratedWorkflow\thandleBackClicked"
  check "$1 leaves the main window" desktop_wait 20 stack_lacks "qrc:/DVDecorativeView.qml"
  check "the dashboard shows again" desktop_wait 10 content_is "qrc:/DashView.qml"
}
workflow "Import Data"
workflow "Open Backup Archive"
workflow "Convert"

# Search: every profile loaded into one finder.
check "Search is chosen" desktop_wait 20 select_entry "Search"
check "the finder replaces the loading page" desktop_wait 60 stack_has "qrc:/DatabaseFinderView.qml"
shot main-search
# The user opens each store's tree and picks its folder, the first by a click and the others by
# Ctrl clicks.
for store in 0 1 2; do
  check "store $store's tree is opened" desktop_wait 20 control_ok invoke "$MAIN\tstore:$store\topenRoot"
done
check "the first store's folder is chosen" desktop_wait 20 control_ok invoke "$MAIN\tstore:0/folder:Folder00\tselect"
for store in 1 2; do
  check "store $store's folder is added" control_ok invoke "$MAIN\tstore:$store/folder:Folder00\ttoggle"
done
finder_settled() { answer_has "false" read "$MAIN\tfinderView\tsearching"; }
finder_count_is() { answer_is "$SEEDED" read "$MAIN\tassetList\tcount"; }
check "the finder's search ends" desktop_wait 30 finder_settled
check "the finder lists every message of the three view caches" desktop_wait 10 finder_count_is
echo "  finder rows: $(control read "$MAIN\tassetList\tcount" 2>/dev/null | tail -n +2)"
check "the finder's back button is pressed" control_ok invoke "$MAIN\tfinderView\thandleBackClicked"
check "the search window goes" desktop_wait 20 stack_lacks "qrc:/DatabaseFinderView.qml"

# Help: the address reaches the desktop's opener; the selection stays.
check "Help is chosen" desktop_wait 20 select_entry "Help"
check "the opener receives the help address" desktop_wait 20 grep -qxF "$HELP" "$WORK/opened.txt"
check "the dashboard stays shown and marked" answer_has "true" read "$MAIN\tsidebarItem_Dashboard\tisSelected"
check "... and its page" content_is "qrc:/DashView.qml"

# A backup's result item in the dashboard's notifications: its action shows the profiles' page.
item_shown() {  # item_shown <title>
  local list
  for list in notifications tasks activities; do
    control rows "$MAIN\t$list/rows" 2>/dev/null | grep -qF "	title=$1	" && return 0
  done
  return 1
}
check "the backups' item shows" desktop_wait 30 item_shown "3 Active Backup Profiles"
check "the backups are started from their item" control_ok item "3 Active Backup Profiles"
check "the result item of a backup shows" desktop_wait 120 item_shown "Three Mail"
check "the result item's action runs" control_ok item "Three Mail"
check "it shows My Backup Profiles" desktop_wait 20 content_is "qrc:/LocalProfilesView.qml"
check "... with the sidebar marking it" desktop_wait 10 answer_has "true" read "$MAIN\tsidebarItem_My Backup Profiles\tisSelected"
check "... and Dashboard no longer" answer_has "false" read "$MAIN\tsidebarItem_Dashboard\tisSelected"

LINES_BEFORE=$(wc -l <"$LOG")
control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "the program exits with 0" test $? -eq 0
tail -n +$((LINES_BEFORE + 1)) "$LOG" >"$OUT/shutdown.log"
in_order() {  # in_order <file> <line...>: each line appears, after the one before it
  local file=$1 at=0 found; shift
  for text in "$@"; do
    found=$(tail -n +$((at + 1)) "$file" | grep -n -F -m1 "$text" | cut -d: -f1)
    [ -n "$found" ] || { echo "  missing in order: $text"; return 1; }
    at=$((at + found))
  done
}
check "shutdown runs in order" in_order "$OUT/shutdown.log" "sign-in prompts closed" "USB monitoring stopped" \
  "app tasks closed" "agents and spaces shut down" "instance lock released"
check "the instance lock is free" flock -n -x "$DATA/InstanceLock.lock" true
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
