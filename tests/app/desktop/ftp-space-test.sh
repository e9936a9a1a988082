#!/usr/bin/env bash
# An FTP storage space used as a user uses it, on the loopback pyftpdlib server with explicit TLS:
# the space is added from the "Storage Spaces" page; an MBOX import's new profile takes it as its
# storage location (the folder picker on the server's "Velmoor-Archives", "Select"), and the
# import's archives arrive in the folder the server serves; the seeded profile takes a mirror on
# it, whose archives arrive there too. One backup's folder on the server is opened ("Open Backup
# Archive", the picker, "Select", "Continue"): the new profile's card shows and its view cache
# fills with that backup's messages. Then the server stops: the next use of the space ("Open
# Backup Archive" looking at its folders) fails and its status row on "Storage Spaces" says the
# drive cannot be reached; started again on the same port, the next use brings "Drive Status is
# Ok." back.
# Usage: ftp-space-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../../bench/corpus/make_corpus.py"
source "$HERE/../../support/desktop-session.sh"
source "$HERE/ftp-standin.sh"
desktop_require || exit 77
ftp_standin_require || exit 77

desktop_test_home "$OUT"
PASSWORD="ftp-Pa55-w0rd-q3"
FTPROOT="$WORK/ftproot"
SPACE="FTP Account 127.0.0.1"
APP=

# The row of the FTP space in the lists of spaces to choose from: the space manager's spaces in
# the order of their UIDs, without those made only for the locations that use them.
space_row() {
  sqlite3 -readonly "$DATA/orvane.vmragent" \
    "SELECT CLOUDPROVIDER FROM 'Spaces' WHERE (FLAGS & 1) = 0 ORDER BY SPACEUID;" 2>/dev/null | grep -nx 1 | head -1 |
    awk -F: '{ print $1 - 1 }'
}
# Files of a backup (archives and their indexes) under a folder the server serves.
files_under() { find "$FTPROOT/$1" -type f -size +0 2>/dev/null | grep -c .; }
# The picker shows the server's "Velmoor-Archives" highlighted: "Select" takes it.
picker_ready() { answer_is "$(printf 'OK\ntrue')" read "$MAIN\tselectButton\tenabled"; }
status_says() {
  control invoke "$MAIN\tsidebar\thandleSelection\tStorage Spaces" >/dev/null 2>&1
  control rows "$MAIN\tspaceCards/statusRows" 2>/dev/null | grep -qF -- "$1"
}
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  ftp_standin_stop
  desktop_stop
}
trap cleanup EXIT

check "the FTP server listens" ftp_standin_start "$FTPROOT" "$PASSWORD"
[ -n "$FTP_PORT" ] || exit 1
# The folder the program proposes on a space.
mkdir -p "$FTPROOT/Velmoor-Archives"

python3 "$CORPUS" --out "$WORK/seeded" --messages 3 --folders 1 --forms mbox >/dev/null
python3 "$CORPUS" --out "$WORK/import" --messages 6 --folders 2 --seed 7 --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" mbox "Three Mail" "$WORK/seeded/mbox" \
  >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"

desktop_start "$WORK/desktop" || exit 1
trap cleanup EXIT
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$FTP_CA" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

# 1. The space, added from the "Storage Spaces" page.
check "the Storage Spaces page is selected" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tStorage Spaces"
check "ADD NEW SPACE is pressed" desktop_wait 20 control_ok click "$MAIN\taddSpaceButton"
check "the provider tiles show" desktop_wait 10 stack_has "qrc:/IconSelectionView.qml"
check "File Server is picked" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tstorage.server.file"
check "the file-server form shows" desktop_wait 10 stack_has "qrc:/FileServerSettingsView.qml"
ftp_space_form "$PASSWORD"
check "Login is pressed" control_ok click "$MAIN\tloginButton"
check "the naming page shows" desktop_wait 30 stack_has "qrc:/SpaceSettingsView.qml"
check "it proposes the host's name" desktop_wait 10 answer_is "$(printf 'OK\n%s' "$SPACE")" read "$MAIN\tspaceNameField\ttext"
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the workflow ends" desktop_wait 30 stack_lacks "SpaceSettingsView"
check "the page lists the space" desktop_wait 20 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tspaceCards' | grep -qF '$SPACE'"
check "its status is Ok" desktop_wait 20 status_says "Drive Status is Ok."
[ "$FAILURES" -eq 0 ] || { tail -40 "$LOG"; exit 1; }

# 2. Backing up into it: an MBOX import's new profile keeps its archives on the space.
check "Import Data is chosen in the sidebar" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tImport Data"
tiles_shown() { answer_has "true" read "$MAIN\ticonSelection\tvisible"; }
check "the source tiles show" desktop_wait 20 tiles_shown
check "MBOX Files is picked" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tmbox.file"
check "the folder dialog is answered" desktop_wait 20 control_ok file "$MAIN\t$WORK/import/mbox"
check "the source's folders show" desktop_wait 60 stack_has "qrc:/StoreContentView.qml"
check "Continue is pressed" desktop_wait 10 control_ok click "$MAIN\tstoreContentView/actionButton"
check "it asks for a new or an existing profile" desktop_wait 20 stack_has "qrc:/ListSelectionView.qml"
check "Create new profile is chosen" control_ok invoke "$MAIN\tselectionList\thandleItemSelection\tprofile.new"
check "the new profile's settings show" desktop_wait 20 stack_has "qrc:/ProfileSettingsView.qml"
NAME=$(control read "$MAIN\tnameField\ttext" 2>/dev/null | tail -n +2)
ROW=$(space_row)
check "the space is offered" test -n "$ROW"
check "Choose a Space is pressed" control_ok click "$MAIN\taddStorage"
check "the FTP space is chosen" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t${ROW:-0}"
check "the picker shows the server's folder" desktop_wait 30 picker_ready
check "Select is pressed" control_ok click "$MAIN\tselectButton"
one_store() { [ "$(control rows "$MAIN\tstorageGroups" 2>/dev/null | tail -n +2 | grep -c .)" -eq 1 ]; }
check "the space is listed as the storage" desktop_wait 60 one_store
control rows "$MAIN\tstorageGroups" >"$OUT/storage-groups.txt" 2>&1
check "the storage is the FTP space" grep -qF "desc=$SPACE" "$OUT/storage-groups.txt"
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the import's workflow ends" desktop_wait 120 stack_lacks "qrc:/DVDecorativeView.qml"
check "My Backup Profiles is chosen" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
imported() { control rows "$MAIN\tcardList" 2>/dev/null | grep -F "profileName=$NAME	" | grep -qF "backupStatusDesc=Data was successfully imported"; }
check "the new profile's card reports the import done" desktop_wait 120 imported
IMPORTED=$(files_under Velmoor-Archives)
check "its archives are on the server" test "${IMPORTED:-0}" -gt 0
find "$FTPROOT" -type f >"$OUT/server-files-1.txt"

# 3. Mirroring to it: the seeded profile's settings from its card, "Add Mirror" on the space.
SEEDED_UID=$(control rows "$MAIN\tcardList" 2>/dev/null | grep -F "profileName=Three Mail	" | grep -oE 'profileUid=[^	]*' | cut -d= -f2)
settings_open() { stack_has "qrc:/ProfileSettingsView.qml"; }
check "the seeded profile's Settings is pressed" control_ok click "$MAIN\tprofileCard:$SEEDED_UID/settingsButton"
check "its settings show" desktop_wait 20 settings_open
ROW=$(space_row)
check "Add Mirror is offered" answer_has "Add Mirror" read "$MAIN\taddStorage\ttext"
check "the FTP space is chosen for the mirror" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t${ROW:-0}"
check "the picker shows the server's folder again" desktop_wait 30 picker_ready
check "Select is pressed" control_ok click "$MAIN\tselectButton"
two_stores() { [ "$(control rows "$MAIN\tstorageGroups" 2>/dev/null | tail -n +2 | grep -c .)" -eq 2 ]; }
check "the mirror is listed" desktop_wait 60 two_stores
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the window closes once saved" desktop_wait 120 sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF ProfileSettingsView"
mirrored() { [ "$(files_under Velmoor-Archives)" -gt "$IMPORTED" ]; }
check "the mirror's archives arrive on the server" desktop_wait 120 mirrored
find "$FTPROOT" -type f >"$OUT/server-files-2.txt"

# Opening archives from it: "Open Backup Archive", the space, the picker on its "Velmoor-Archives",
# one backup's folder in it, "Select"; the rows name the collections whose archives lie there.
# What is there before an archive is opened: the profiles' cards and their view caches.
caches() { find "$DATA" -name orvane.previewcache -type f 2>/dev/null | sort; }
caches >"$WORK/caches-before.txt"
card_count() { control rows "$MAIN\tcardList" 2>/dev/null | grep -c "profileName="; }
cards_over() {
  control invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles" >/dev/null 2>&1
  [ "$(card_count)" -gt "$1" ]
}
check "the profile list shows" desktop_wait 20 cards_over 0
CARDS_BEFORE=$(card_count)
BACKUP=$(find "$FTPROOT/Velmoor-Archives" -mindepth 1 -maxdepth 1 -type d -name '*.vlm' | sort | head -n 1)
BACKUP=${BACKUP##*/}
COLLECTIONS=$(find "$FTPROOT/Velmoor-Archives/$BACKUP" -mindepth 1 -maxdepth 1 -type d | grep -c .)
check "Open Backup Archive is chosen in the sidebar" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tOpen Backup Archive"
check "the page shows" desktop_wait 20 stack_has "qrc:/OpenArchiveView.qml"
ROW=$(space_row)
check "the space is chosen to open from" control_ok invoke "$MAIN\topenArchivePage\thandleVlmSelectionInSpace\t${ROW:-0}"
check "the picker shows the server's folder" desktop_wait 30 picker_ready
check "the backup's folder is listed in it" desktop_wait 30 control_ok read "$MAIN\tfolderRow:$BACKUP\tobjectName"
check "the backup's folder is chosen" control_ok invoke "$MAIN\tfolderRow:$BACKUP\tchoose"
check "Select is pressed" control_ok click "$MAIN\tselectButton"
archive_rows() { control rows "$MAIN\tarchiveRows" 2>/dev/null | grep -c "collectionid="; }
all_rows() { [ "$(archive_rows)" -eq "$COLLECTIONS" ]; }
check "the rows show the backups on the server" desktop_wait 60 all_rows
check "the page is no longer reading" desktop_wait 20 answer_has "false" read "$MAIN\topenArchivePage\tloading"
control rows "$MAIN\tarchiveRows" >"$OUT/archive-rows.txt" 2>&1
# "Continue" makes a profile of the backup's archives on the server: its card shows, and the
# re-index fills its own view cache with the backup's messages.
check "Continue is pressed" control_ok invoke "$MAIN\topenArchivePage\thandleContinue"
# An answered stack without the page: a request left unanswered does not pass for the end.
opening_over() {
  local stack
  stack=$(control stack "$MAIN" 2>/dev/null) || return 1
  [ "$(head -n 1 <<<"$stack")" = OK ] && ! grep -qF "OpenArchiveView" <<<"$stack"
}
check "the workflow ends" desktop_wait 120 opening_over
check "the opened archive's card shows in the profile list" desktop_wait 30 cards_over "$CARDS_BEFORE"
OPENED=$(caches | comm -13 "$WORK/caches-before.txt" - | head -n 1)
check "the opened profile has its own view cache" test -n "$OPENED"
# The opened profile holds as many messages as the view cache of the profile whose backup it is
# (the import's, or the seeded one's, whose cache lies with its stores).
messages_in() { sqlite3 -readonly "$1" "SELECT COUNT(*) FROM MessageDetailsV1;" 2>/dev/null; }
indexed() {
  local opened cache
  opened=$(messages_in "$OPENED")
  [ -n "$opened" ] && [ "$opened" -gt 0 ] || return 1
  while read -r cache; do
    [ "$(messages_in "$cache")" = "$opened" ] && return 0
  done < <(cat "$WORK/caches-before.txt"; find "$WORK/stores" -mindepth 2 -maxdepth 2 -name cache -type f)
  return 1
}
check "the re-index fills it with the backup's messages" desktop_wait 120 indexed

# 4. The server stops: the next use of the space (its folders looked at to open an archive from)
# fails and says so; it comes back, and so does Ok.
check "Open Backup Archive is chosen in the sidebar" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tOpen Backup Archive"
check "the page shows" desktop_wait 20 stack_has "qrc:/OpenArchiveView.qml"
ROW=$(space_row)
ftp_standin_stop
check "the space is looked in" control_ok invoke "$MAIN\topenArchivePage\thandleVlmSelectionInSpace\t${ROW:-0}"
check "the status says the drive cannot be reached" \
  desktop_wait 60 status_says "Failed to connect to the drive. Please check internet connectivity."
check "the server starts again where it was" ftp_standin_start "$FTPROOT" "$PASSWORD" "$FTP_PORT"
check "Open Backup Archive is chosen again" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tOpen Backup Archive"
check "the space is looked in once more" \
  desktop_wait 20 control_ok invoke "$MAIN\topenArchivePage\thandleVlmSelectionInSpace\t${ROW:-0}"
check "the status is Ok again" desktop_wait 60 status_says "Drive Status is Ok."

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"
check "the password is nowhere in clear" sh -c "! grep -rqaF -- '$PASSWORD' '$DATA' '$WORK/program.log'"
if [ "$FAILURES" -ne 0 ]; then
  echo "--- storage"; cat "$OUT/storage-groups.txt" 2>/dev/null
  echo "--- server files"; cat "$OUT"/server-files-*.txt 2>/dev/null
  echo "--- program output"; tail -40 "$WORK/program.log"
  echo "--- log"; tail -60 "$LOG" 2>/dev/null
fi
trap - EXIT
cleanup
[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
exit $((FAILURES > 0))
