#!/usr/bin/env bash
# The commands of "My Backup Profiles" on the real program: a data folder of a secured application
# seeded with two backed-up MBOX profiles (the second's backup encrypted, its key held once the
# password is given at start); "Backup Now" on the first starts its run, whose card counts its
# items as the engine words them, and "Stop" cancels it;
# "Delete" offers "Archive", which renames it " - Archived" (the card and the profile database);
# "Export Key" on the second, the save dialog answered over a longer file, leaves exactly the
# two-line key file, owner-only; "View Data" opens the
# finder with the rows of its view cache and Back closes it; "Delete" after its count-down removes
# the second. The delete confirmation and the archived card are compared loosely with reviewed
# pictures.
# Usage: profile-commands-test.sh <velmoor program> <seeding program> <output folder>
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
command -v sqlite3 >/dev/null 2>&1 || { echo "SKIP: sqlite3 is not installed"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "SKIP: xdotool is not installed"; exit 77; }

desktop_test_home "$OUT"
PROFILES_DB="$DATA/orvane.vmragent"
# The second profile's view cache (the seeding numbers the stores folders in profile order).
CACHE="$WORK/stores/1/cache"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
answer_is() { local text=$1; shift; [ "$(control "$@" 2>/dev/null | tail -n +2)" = "$text" ]; }
stack_has() { answer_has "$1" stack "$MAIN"; }
cards() {  # cards <property>
  control rows "$MAIN\tcardList" 2>/dev/null | tail -n +2 | python3 -c '
import sys
want = sys.argv[1]
for line in sys.stdin:
    fields = dict(f.split("=", 1) for f in line.rstrip("\n").split("\t") if "=" in f)
    print(fields.get("profileName", "?") + ": " + fields.get(want, "?"))
' "$1"
}
cards_are() { [ "$(cards "$1")" = "$2" ]; }
card_uid() { cards profileUid | grep "^$1: " | cut -d' ' -f3-; }
stored() { sqlite3 "$PROFILES_DB" "SELECT PROFILENAME || ' ' || (FLAGS & 2) FROM 'VMRTeamProfileManager.ProfileInfoV1' ORDER BY PROFILENAME;" 2>/dev/null; }
stored_are() { [ "$(stored)" = "$1" ]; }
settled() { answer_has "false" read "$MAIN\tfinderView\tsearching"; }

python3 "$CORPUS" --out "$WORK/first" --messages 8 --folders 2 --forms mbox >/dev/null
python3 "$CORPUS" --out "$WORK/second" --messages 300 --folders 2 --forms mbox >/dev/null
PASSWORD="Seeded-Password-7"
VELMOOR_SEED_PASSWORD="$PASSWORD" env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox "First Mail" "$WORK/first/mbox" mbox-protected "Second Mail" "$WORK/second/mbox" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
check "the second profile's view cache is where the test reads it" test -f "$CACHE"
# Many new messages for the first, so that its next run lasts long enough to be stopped.
python3 - "$WORK/first/mbox/Folder01.mbox" "${BULK_MESSAGES:-20000}" <<'EOF'
import sys
with open(sys.argv[1], "a") as out:
    for n in range(int(sys.argv[2])):
        out.write("From ann@example.org Tue Jan  6 09:00:00 2026\nFrom: ann@example.org\nTo: bob@example.org\n"
                  f"Subject: Bulk {n}\nMessage-ID: <bulk-{n}@example.org>\nDate: Tue, 6 Jan 2026 09:00:00 +0000\n\n"
                  + f"Line {n} of the bulk.\n" * 20 + "\n")
EOF

desktop_start "$WORK/desktop" || exit 1
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
shows_login() { answer_has "qrc:/DVFileDialogWrapper.qml" stack "Authentication"; }
# Typed as a user would, once the field takes the keyboard; again if the first keys came too early.
log_in() {
  control_ok focus "Authentication\tpasswordField" || return 1
  xdotool key ctrl+a BackSpace >/dev/null 2>&1
  xdotool type --delay 20 -- "$PASSWORD"
  control_ok focus "Authentication\tpasswordField" && xdotool key Return >/dev/null 2>&1
  desktop_wait 15 has_main
}
check "the password window shows" desktop_wait 60 shows_login
check "the password opens the main window" desktop_wait 60 log_in
if ! has_main; then
  control_ok tray Quit; kill -KILL "$APP" 2>/dev/null; desktop_stop
  tail -30 "$WORK/program.log"; rm -rf "$WORK"; exit 1
fi
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

check "My Backup Profiles is chosen in the sidebar" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
check "one card per profile, each ready" desktop_wait 20 cards_are profileStatus "$(printf '%s\n' 'First Mail: Ready' 'Second Mail: Ready')"
FIRST=$(card_uid "First Mail")
SECOND=$(card_uid "Second Mail")

# Backup Now, then Stop.
check "Backup Now on the first card" control_ok click "$MAIN\tprofileCard:$FIRST/backupButton"
check "its run starts" desktop_wait 30 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tcardList' | grep -qF 'Backup In Progress...'"
check "the button offers Stop" desktop_wait 10 answer_is "Stop" read "$MAIN\tprofileCard:$FIRST/backupButton\ttext"
check "the card counts the items of the run" \
  desktop_wait 20 answer_has "Overall: Items [ " read "$MAIN\tprofileCard:$FIRST/progressText\ttext"
check "Stop is pressed" control_ok click "$MAIN\tprofileCard:$FIRST/backupButton"
check "the run ends" desktop_wait 60 cards_are profileStatus "$(printf '%s\n' 'First Mail: Ready' 'Second Mail: Ready')"
check "the first card says its run was cancelled" desktop_wait 10 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tcardList' | grep 'profileName=First Mail' | grep -qi 'cancel'"
cards backupStatusDesc >"$OUT/after-stop.txt"

# Delete offers Archive for an active backup profile.
check "Delete on the first card" control_ok click "$MAIN\tprofileCard:$FIRST/deleteButton"
check "the confirmation shows" desktop_wait 10 stack_has "qrc:/SingleMessageView.qml"
check "it offers Archive" desktop_wait 5 answer_is "Archive" read "$MAIN\tauxButton\ttext"
check "Delete waits" answer_has "Wait (" read "$MAIN\tactionButton\ttext"
check "... and then offers Delete" desktop_wait 10 answer_is "Delete" read "$MAIN\tactionButton\ttext"
check "the confirmation looks as reviewed" grab_looks_like "$MAIN" "$OUT/delete-confirmation.png" "$HERE/delete-confirmation.png" 12000
check "Archive is pressed at once" control_ok click "$MAIN\tauxButton"
check "the profile is archived under its new name" desktop_wait 30 stored_are "$(printf '%s\n' 'First Mail - Archived 2' 'Second Mail 0')"
check "the confirmation goes" desktop_wait 10 sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF qrc:/SingleMessageView.qml"
check "the card shows its new name" desktop_wait 20 answer_is "First Mail - Archived" read "$MAIN\tprofileCard:$FIRST/profileName\ttext"
check "the archived card looks as reviewed" grab_looks_like "$MAIN" "$OUT/archived-card.png" "$HERE/archived-card.png" 12000

# Export Key over a longer existing file.
KEY="$WORK/keys/Second.key"
mkdir -p "$WORK/keys"
head -c 20000 /dev/zero | tr '\0' 'x' >"$KEY"
chmod 644 "$KEY"
check "the second card offers Export Key" answer_is "true" read "$MAIN\tprofileCard:$SECOND/exportKeyButton\tvisible"
check "Export Key is pressed" control_ok click "$MAIN\tprofileCard:$SECOND/exportKeyButton"
check "the save dialog is answered" desktop_wait 20 control_ok file "$MAIN\t$KEY"
check "the result is shown" desktop_wait 20 stack_has "qrc:/SingleMessageView.qml"
check "it says the key was saved" desktop_wait 5 answer_has "The profile key was saved to \"$KEY\"" read "$MAIN\tdesc\ttext"
check "the file is exactly two lines, no final line break" python3 - "$KEY" <<'EOF'
import base64, sys
data = open(sys.argv[1], "rb").read()
lines = data.split(b"\n")
assert len(lines) == 2 and lines[1], data[:80]
assert len(base64.b64decode(lines[0], validate=True)) == 32
assert base64.b64decode(lines[1], validate=True).startswith(b"-----BEGIN PUBLIC KEY-----")
EOF
check "the file is owner-only" test "$(stat -c %a "$KEY")" = 600
check "Ok closes the result" control_ok click "$MAIN\tactionButton"
check "the result goes" desktop_wait 10 sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF qrc:/SingleMessageView.qml"

# View Data on the second, then back.
check "View Data on the second card" control_ok click "$MAIN\tprofileCard:$SECOND/viewDataButton"
check "the finder shows" desktop_wait 20 answer_has "qrc:/DatabaseFinderView.qml" read "$MAIN\tsidebar\tcontentView"
check "its folder pane shows the backup's folders" desktop_wait 30 answer_has "StoreFolderInfo" read "$MAIN\tfolder:Folder00\tentry"
check "a folder is chosen" control_ok invoke "$MAIN\tfolder:Folder00\tselect"
check "the search ends" desktop_wait 30 settled
check "the rows are the view cache's" desktop_wait 10 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tassetList' | python3 '$ROWS_CHECK' '$CACHE' Folder00 all date false"
check "Back returns to the profiles" control_ok click "$MAIN\tfinderBackButton"
check "the profile list shows again" desktop_wait 10 answer_has "qrc:/LocalProfilesView.qml" read "$MAIN\tsidebar\tcontentView"

# Delete the second after the count-down.
check "Delete on the second card" control_ok click "$MAIN\tprofileCard:$SECOND/deleteButton"
check "the confirmation shows" desktop_wait 10 stack_has "qrc:/SingleMessageView.qml"
check "it offers Archive too" desktop_wait 5 answer_is "Archive" read "$MAIN\tauxButton\ttext"
check "Delete counts down" desktop_wait 5 answer_has "Wait (" read "$MAIN\tactionButton\ttext"
check "... to Delete" desktop_wait 10 answer_is "Delete" read "$MAIN\tactionButton\ttext"
check "Delete is pressed" control_ok click "$MAIN\tactionButton"
check "the profile is removed" desktop_wait 30 stored_are "First Mail - Archived 2"
check "its card goes" desktop_wait 20 sh -c "[ \"\$(\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tcardList' | tail -n +2 | grep -c profileName=)\" = 1 ]"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- stack"; control stack "$MAIN" 2>/dev/null
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
