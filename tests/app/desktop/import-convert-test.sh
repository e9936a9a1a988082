#!/usr/bin/env bash
# "Import Data" and "Convert" from the sidebar of the real program, on a fresh data folder:
#  1. an MBOX folder of the benchmarks' corpus into a new import profile: the source tiles, the
#     folder dialog answered, the folder page with its date filter, "Continue"; with no profile yet
#     the settings page follows ("MBOX Data Import"), the local disk and a private folder as its
#     space, "Save". The run goes; the dashboard's Activities show it and Notifications its result;
#     its view cache holds the Message-IDs Python's mailbox reader finds, its archives lie in the
#     chosen folder. The folder holds a file that is no mailbox, which the import leaves out: the
#     notification, Activities and the profile's card say it completed with one warning, with the
#     warning icon, not the green tick; the folder page names the file it leaves out.
#  2. an EML folder into that profile ("Import into existing profile", the proposed folder): the
#     view cache holds the EML files' Message-IDs under the new folder.
#  3. the MBOX folder converted to "EML Files" into a private folder: every file parses with
#     Python's email package, with the source's Message-IDs and bodies.
#  4. a protected archive collection chosen as the source asks for its key.
# The source page, the folder page, the key prompt and the destination picker are compared loosely
# with reviewed pictures.
# Usage: import-convert-test.sh <velmoor program> <seeding program> <output folder>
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
STORAGE="$WORK/storage"
CONVERTED="$WORK/converted"
NAME="MBOX Data Import"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { answer_has "$1" stack "$MAIN"; }
stack_lacks() { ! stack_has "$1"; }
value_is() { [ "$(control read "$1" 2>/dev/null | tail -n +2)" = "$2" ]; }
list_has() {  # list_has <list> <title> <text>
  control rows "$MAIN\t$1/rows" 2>/dev/null | grep -F "	title=$2	" | grep -qF -- "$3"
}
grab_like() {  # grab_like <name> <limit>: the main window against its reviewed picture
  grab_looks_like "$MAIN" "$OUT/$1.png" "$HERE/$1.png" "$2"
}
archives_in() { [ -n "$(find "$1" -type f -size +0 2>/dev/null | head -1)" ]; }
# "Import Data" or "Convert" from the sidebar, up to the source tiles.
open_sources() {  # open_sources <entry>
  control_ok invoke "$MAIN\tsidebar\thandleSelection\t$1" || return 1
  desktop_wait 20 stack_has "qrc:/DVFileDialogWrapper.qml" &&
    desktop_wait 10 value_is "$MAIN\ticonSelection\tobjectName" iconSelection
}
# A tile of the source page, its folder dialog answered, up to the folder page's "Continue".
choose_folder() {  # choose_folder <tile id> <folder>
  control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\t$1" || return 1
  control_ok file "$MAIN\t$2" || return 1
  desktop_wait 60 stack_has "qrc:/StoreContentView.qml" &&
    desktop_wait 60 value_is "$MAIN\tstoreContentView\tactionTitle" "Continue"
}
# The Message-IDs of the view caches under the data folder against those Python reads from the
# source, optionally only the cache's folders under one named folder.
cache_matches() {  # cache_matches <mbox|eml> <source folder> [<folder name>]
  python3 - "$1" "$2" "$DATA" "${3:-}" "$HERE" <<'EOF'
import email, email.policy, mailbox, os, sys
kind, source, data, under = sys.argv[1:5]
sys.path.insert(0, sys.argv[5])
from view_cache_ids import cached_ids, normal as norm
expected = set()
for top, _, files in os.walk(source):
    for name in files:
        path = os.path.join(top, name)
        if kind == "mbox" and name.endswith(".mbox"):
            expected |= {norm(m["Message-ID"]) for m in mailbox.mbox(path)}
        elif kind == "eml" and name.endswith(".eml"):
            with open(path, "rb") as f:
                expected.add(norm(email.message_from_binary_file(f, policy=email.policy.compat32)["Message-ID"]))
cached = cached_ids(data, under)
if expected and expected == cached:
    sys.exit(0)
print("  expected %d cached %d missing %s" % (len(expected), len(cached), sorted(expected - cached)[:3]))
sys.exit(1)
EOF
}

python3 "$CORPUS" --out "$WORK/corpus" --messages 600 --folders 3 --attachments 0.3 --forms mbox >/dev/null
python3 "$CORPUS" --out "$WORK/eml-corpus" --messages 60 --folders 2 --seed 23 --forms files >/dev/null
MBOX="$WORK/corpus/mbox"
EML="$WORK/eml-corpus/files"
printf 'A note, not a mailbox.\n' >"$MBOX/notes.txt"
# A protected archive collection, seeded for a data folder of its own: only its archives are used.
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$WORK/locked-config" "$SEED" "$WORK/locked-data" \
  "$WORK/locked-stores" mbox-protected Locked "$MBOX" >"$WORK/seed-locked.txt" 2>&1
check "a protected collection is seeded" grep -qx "SEED 0" "$WORK/seed-locked.txt"
LOCKED=$(dirname "$(find "$WORK/locked-stores" -mindepth 2 -maxdepth 3 -type d -name '*-*-*-*-*' | head -1)")
# The data folder with the agreement accepted and no profile.
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" >"$WORK/seed.txt" 2>&1
check "the data folder is made" grep -qx "SEED 0" "$WORK/seed.txt"
mkdir -p "$STORAGE" "$CONVERTED"
# The dialogs left in the source's folder, as a user who went there to pick it leaves them.
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY));
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.ui.global.filedialog.dir', 'file://$MBOX');"

desktop_start "$WORK/desktop" || exit 1
desktop_program_start

# 1. Into a new profile.
check "Import Data pushes the import" desktop_wait 20 open_sources "Import Data"
check "the window is titled Import Data" desktop_wait 10 value_is "$MAIN\tdecoratedWorkflow\ttitle" "Import Data"
check "the source page looks as reviewed" grab_like import-sources 8000
check "the MBOX folder opens with its folders" choose_folder mbox.file "$MBOX"
check "the date filter is offered" value_is "$MAIN\tdateFilter\tvisible" "true"
check "the folder page names the file it leaves out" answer_has \
  "$MBOX/notes.txt\" is left out: only files named *.mbox are read as mail folders." read "$MAIN\tleftOutText\ttext"
check "the folder page looks as reviewed" grab_like import-folders 8000
check "Continue is pressed" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "with no profile the settings page follows" desktop_wait 30 stack_has "qrc:/ProfileSettingsView.qml"
check "the profile is proposed as $NAME" desktop_wait 10 value_is "$MAIN\tnameField\ttext" "$NAME"
LOCAL_ROW=$(control rows "$MAIN\tstorageMenu" 2>/dev/null | tail -n +2 | grep -n "On My Computer" | head -1 | cut -d: -f1)
LOCAL_ROW=$(( ${LOCAL_ROW:-1} - 1 ))
check "Choose a Space is offered" value_is "$MAIN\taddStorage\ttext" "Choose a Space"
check "the local disk is chosen" control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t$LOCAL_ROW"
check "the backup-location dialog shows" desktop_wait 20 sh -c "\"$CLIENT\" \"$SOCKET\" read '$MAIN\tlocationDialog\tshownFolder' | grep -qF file://"
check "it does not open in the source's folder" sh -c "! \"$CLIENT\" \"$SOCKET\" read '$MAIN\tlocationDialog\tshownFolder' | grep -qF '$MBOX'"
check "its folder dialog is answered" control_ok file "$MAIN\t$STORAGE"
one_store() { [ "$(control rows "$MAIN\tstorageGroups" 2>/dev/null | tail -n +2 | grep -c .)" -eq 1 ]; }
check "the space is listed" desktop_wait 30 one_store
check "Save is pressed" control_ok click "$MAIN\tsaveButton"
check "the import's progress shows" desktop_wait 30 stack_has "qrc:/ProgressView.qml"
check "the run offers Continue Working" desktop_wait 60 value_is "$MAIN\tprogressView\tauxButtonTitle" "Continue Working"
check "Continue Working is pressed" control_ok invoke "$MAIN\tprogressView\thandleAuxClicked"
check "the workflow ends while the run goes on" desktop_wait 20 stack_lacks "qrc:/ProgressView.qml"
control rows "$MAIN\tactivities/rows" >"$OUT/activities-rows.txt" 2>&1
activity_shown() { control rows "$MAIN\tactivities/rows" 2>/dev/null | grep -F "	title=$NAME: " | grep -q "progress=0\.[0-9]*[1-9]"; }
check "Activities show the import's progress" desktop_wait 60 activity_shown
check "Notifications show its result with its warning" \
  desktop_wait 180 list_has notifications "$NAME" "Import completed with warnings (1) on "
control rows "$MAIN\tnotifications/rows" >"$OUT/notification-rows.txt" 2>&1
check "the notification shows the warning icon" list_has notifications "$NAME" "warning_64.png"
check "the notification shows no success" sh -c '! grep -F "	title=$1	" "$2" | grep -qF "successfully"' _ "$NAME" \
  "$OUT/notification-rows.txt"
check "the profile log names the file left out" \
  sh -c 'grep -rqaF -- "notes.txt\" is left out: only files named *.mbox are read as mail folders." "$1"' _ "$DATA"
check "the view cache holds the folder's messages" desktop_wait 60 cache_matches mbox "$MBOX"
check "the archives lie in the chosen folder" archives_in "$STORAGE"
check "My Backup Profiles is shown" desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
card_warns() {
  control rows "$MAIN\tcardList" 2>/dev/null | grep -F "profileName=$NAME	" |
    grep -F "backupStatusDesc=Import completed with warnings (1) on " | grep -qF "warning_64.png"
}
check "its card says it completed with a warning, with the warning icon" desktop_wait 30 card_warns
control rows "$MAIN\tcardList" >"$OUT/cards.txt" 2>&1

# 2. Into the existing profile.
check "Import Data pushes the import again" desktop_wait 20 open_sources "Import Data"
check "the EML folder opens with its folders" choose_folder eml.file "$EML"
check "Continue is pressed for the EML folder" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the branch choice shows" desktop_wait 30 value_is "$MAIN\tentry_profile.existing\tobjectName" entry_profile.existing
check "Import into existing profile is chosen" control_ok invoke "$MAIN\tselectionList\thandleItemSelection\tprofile.existing"
PROFILE_UID=$(sqlite3 -readonly "$DATA/orvane.vmragent" \
  "SELECT PROFILEUID FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILENAME = '$NAME'" 2>/dev/null)
check "the profile is offered" desktop_wait 20 value_is "$MAIN\tentry_$PROFILE_UID\tobjectName" "entry_$PROFILE_UID"
check "the profile is chosen" control_ok invoke "$MAIN\tselectionList\thandleItemSelection\t$PROFILE_UID"
check "the destination picker shows" desktop_wait 30 stack_has "qrc:/DestFolderSelectView.qml"
check "the proposed folder is EML Data Import" desktop_wait 10 answer_has "EML Data Import" read "$MAIN\tdestination\ttext"
check "the destination picker looks as reviewed" grab_like import-destination 8000
check "the proposed folder is confirmed" control_ok click "$MAIN\tcontinueButton"
check "the EML import ends" desktop_wait 180 stack_lacks "qrc:/ProgressView.qml"
check "the view cache holds the EML messages under the new folder" desktop_wait 60 cache_matches eml "$EML" "EML Data Import"

# 3. Convert.
check "Convert pushes the conversion" desktop_wait 20 open_sources "Convert"
check "the MBOX folder opens for the conversion" choose_folder mbox.file "$MBOX"
check "Continue is pressed for the conversion" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the format list shows" desktop_wait 30 stack_has "qrc:/DVFileDialogWrapper.qml"
check "EML Files is chosen" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\texport.generic.eml.file"
check "the export directory is answered" control_ok file "$MAIN\t$CONVERTED"
check "the log view follows" desktop_wait 180 stack_has "qrc:/LogView.qml"
check "Done is pressed" control_ok invoke "$MAIN\tlogView\thandleActionClicked"
check "the conversion ends" desktop_wait 20 stack_lacks "qrc:/LogView.qml"
check "python parses every converted file with the source's Message-IDs and bodies" \
  python3 - "$MBOX" "$CONVERTED" <<'EOF'
import email, email.policy, mailbox, os, sys
def parts(message):
    return [(part.get_payload(decode=True) or b"").replace(b"\r\n", b"\n").rstrip(b"\n")
            for part in message.walk() if not part.is_multipart()]
source = {}
for top, _, files in os.walk(sys.argv[1]):
    for name in files:
        if name.endswith(".mbox"):
            for message in mailbox.mbox(os.path.join(top, name)):
                source[message["Message-ID"].strip()] = parts(message)
converted, failed = {}, 0
for top, _, files in os.walk(sys.argv[2]):
    for name in files:
        if name.endswith(".eml"):
            with open(os.path.join(top, name), "rb") as f:
                message = email.message_from_binary_file(f, policy=email.policy.compat32)
            if message.defects or not message["Message-ID"]:
                failed += 1
                continue
            converted[message["Message-ID"].strip()] = parts(message)
changed = [k for k in source if k in converted and source[k] != converted[k]]
print("  source %d, converted %d, unparsed %d, bodies differing %d" % (len(source), len(converted), failed, len(changed)))
sys.exit(0 if source and set(source) == set(converted) and not failed and not changed else 1)
EOF

# 4. A protected collection asks for its key.
check "Import Data pushes the import a third time" desktop_wait 20 open_sources "Import Data"
check "VLM Archive is chosen" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\torvane.vlm.file"
check "the collection's folder is answered" control_ok file "$MAIN\t$LOCKED"
check "the key prompt shows" desktop_wait 60 answer_has "Please provide the profile key to unlock the profile." \
  read "$MAIN\tdesc\ttext"
check "the key prompt looks as reviewed" grab_like import-key-prompt 8000
check "leaving the prompt shows the source page again" control_ok invoke "$MAIN\tdecoratedWorkflow\thandleBackClicked"
check "the source page is back" desktop_wait 20 stack_lacks "qrc:/SingleMessageView.qml"

control stack "$MAIN" >"$OUT/stack.txt" 2>&1
control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"
check "no QML error on the pages it showed" sh -c "! grep -E 'qrc:/[A-Za-z]+\.qml:[0-9]+.*(ReferenceError|TypeError)' '$WORK/program.log'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt" "$WORK/seed-locked.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
