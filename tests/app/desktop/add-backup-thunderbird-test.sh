#!/usr/bin/env bash
# "Add Backup" of a Thunderbird profile on the real program: a private HOME whose
# ~/.thunderbird/profiles.ini names one profile, its Inbox the Thunderbird-written fixture
# local-300. The activity item "Setup a new backup now" shows the four tiles; "Mozilla
# Thunderbird" opens the profile at once on the folder chooser, Inbox ticked; "Continue" shows the
# settings of "Thunderbird Backup"; "Choose a Space" on the local disk, the folder dialog answered
# with a private folder, and "Save". The first backup runs: the dashboard lists the profile, its
# view cache holds the Inbox's messages (sqlite3 against Python's mailbox, messages without a
# Message-ID counted) and the chosen folder holds archives. The tiles, the chooser and the
# settings page are compared loosely with reviewed pictures.
# Usage: add-backup-thunderbird-test.sh <velmoor program> <output folder>
set -u
PROGRAM=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
FIXTURE="$HERE/../../sources/thunderbird/fixtures/local-300"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
for tool in compare sqlite3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

desktop_test_home "$OUT"
export HOME="$WORK/home"
ARCHIVES="$WORK/Backups"
APP=

answer_is() { [ "$(control "${@:2}" 2>/dev/null)" = "$1" ]; }
answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
item_shown() {  # item_shown <title>: among the dashboard's lists
  local list
  for list in notifications tasks activities; do
    control rows "$MAIN\t$list/rows" 2>/dev/null | grep -qF "	title=$1	" && return 0
  done
  return 1
}
cache_file() { find "$DATA" -name orvane.previewcache -type f -size +0 2>/dev/null | head -n 1; }
cached_count() { local file; file=$(cache_file); [ -n "$file" ] && sqlite3 -readonly "$file" "SELECT COUNT(*) FROM MessageDetailsV1" 2>/dev/null; }
all_cached() { [ "$(cached_count)" = "$WANT" ]; }
archives_in() { [ -n "$(find "$1" -type f -size +0 2>/dev/null | head -1)" ]; }
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  desktop_stop
}

# The profile as Thunderbird leaves it: its settings naming the local folders, the folder cache,
# and there the fixture's Inbox with its summary.
PROFILE="$HOME/.thunderbird/abc.default"
mkdir -p "$PROFILE/Mail/Local Folders" "$ARCHIVES"
printf '[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\nDefault=1\n\n[General]\nStartWithLastProfile=1\n' \
  >"$HOME/.thunderbird/profiles.ini"
cat >"$PROFILE/prefs.js" <<'EOF'
user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");
user_pref("mail.server.server1.name", "Local Folders");
user_pref("mail.server.server1.type", "none");
EOF
: >"$PROFILE/panacea.dat"
printf '{"%s": {"folderName": "Inbox", "flags": 4096}}' "$PROFILE/Mail/Local Folders/Inbox.msf" >"$PROFILE/folderCache.json"
cp "$FIXTURE/Inbox" "$FIXTURE/Inbox.msf" "$PROFILE/Mail/Local Folders/"
WANT=$(python3 -c 'import mailbox, sys; print(len(mailbox.mbox(sys.argv[1], create=False)))' "$FIXTURE/Inbox")

mkdir -p "$DATA"
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY));
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.licenseagreed', 'true');"

desktop_start "$WORK/desktop" || exit 1
trap cleanup EXIT
desktop_program_start

check "the set-up item runs" desktop_wait 20 control_ok item "Setup a new backup now"
check "the source tiles show" desktop_wait 10 stack_has "qrc:/IconSelectionView.qml"
check "the tiles look as reviewed" grab_looks_like "$MAIN" "$OUT/add-backup-tiles.png" "$HERE/add-backup-tiles.png" 6000
check "Mozilla Thunderbird is picked" \
  control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tthunderbird.profile.auto"
check "the folder chooser shows" desktop_wait 60 stack_has "qrc:/StoreContentView.qml"
# Inbox lies in "Local Folders" under the store's root.
inbox_rows() { control rows "$MAIN\tstoreList/folders:Local Folders" 2>/dev/null; }
chooser_filled() { inbox_rows | grep -q "name=Inbox"; }
check "the profile's folders are listed" desktop_wait 60 chooser_filled
inbox_rows >"$OUT/chooser-rows.txt"
cat "$OUT/chooser-rows.txt"
check "Inbox is ticked" grep -q "name=Inbox.*selected=true" "$OUT/chooser-rows.txt"
check "the action is Continue" desktop_wait 10 answer_is "$(printf 'OK\nContinue')" read "$MAIN\tstoreContentView/actionButton\ttext"
check "the chooser looks as reviewed" grab_looks_like "$MAIN" "$OUT/add-backup-chooser.png" "$HERE/add-backup-chooser.png" 8000

check "Continue is pressed" control_ok click "$MAIN\tstoreContentView/actionButton"
check "the settings page shows" desktop_wait 20 stack_has "qrc:/ProfileSettingsView.qml"
check "it names the profile Thunderbird Backup" \
  desktop_wait 10 answer_is "$(printf 'OK\nThunderbird Backup')" read "$MAIN\tnameField\ttext"
check "it asks to choose a space" answer_is "$(printf 'OK\nChoose a Space')" read "$MAIN\taddStorage\ttext"
check "the settings page looks as reviewed" grab_looks_like "$MAIN" "$OUT/add-backup-settings.png" "$HERE/add-backup-settings.png" 8000

LOCAL_ROW=$(control rows "$MAIN\tstorageMenu" 2>/dev/null | tail -n +2 | grep -n "On My Computer" | head -1 | cut -d: -f1)
LOCAL_ROW=$(( ${LOCAL_ROW:-1} - 1 ))
check "Choose a Space is pressed" control_ok click "$MAIN\taddStorage"
check "the local disk is chosen" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t$LOCAL_ROW"
check "the folder dialog is answered" desktop_wait 20 control_ok file "$MAIN\t$ARCHIVES"
one_store() { [ "$(control rows "$MAIN\tstorageGroups" 2>/dev/null | tail -n +2 | grep -c .)" -eq 1 ]; }
check "the storage is listed" desktop_wait 30 one_store
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the workflow ends" desktop_wait 60 sh -c "! \"$CLIENT\" \"$SOCKET\" stack '$MAIN' | grep -qF ProfileSettingsView"
cache_made() { [ -n "$(cache_file)" ]; }
check "the profile's view cache is made" desktop_wait 30 cache_made

check "the first backup fills the view cache" desktop_wait 180 all_cached
echo "  messages: source $WANT, view cache $(cached_count)"
check "its Message-IDs are the Inbox's" python3 "$HERE/add_backup_check.py" mbox "$(cache_file)" "$FIXTURE/Inbox"
check "the chosen folder holds archives" desktop_wait 60 archives_in "$ARCHIVES"
check "the dashboard counts one active profile" desktop_wait 30 item_shown "1 Active Backup Profile"
check "the dashboard shows the profile's result" desktop_wait 60 item_shown "Thunderbird Backup"
for list in notifications tasks activities; do control rows "$MAIN\t$list/rows" 2>/dev/null; done >"$OUT/dashboard-rows.txt"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"
if [ "$FAILURES" -ne 0 ]; then
  echo "--- dashboard"; cat "$OUT/dashboard-rows.txt"
  echo "--- program output"; tail -40 "$WORK/program.log"
  echo "--- log"; tail -60 "$LOG" 2>/dev/null
fi
trap - EXIT
cleanup
[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
exit $((FAILURES > 0))
