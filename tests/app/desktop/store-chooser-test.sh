#!/usr/bin/env bash
# The store and folder chooser in the real program: a data folder seeded with two backed-up MBOX
# profiles, the first backed up a second time after a message was added, so that it has an older
# snapshot. The test build's "chooser" factory shows the chooser over both profiles'
# backups with every folder ticked; the test reads the folder rows with their counts, unticks two
# folders of the first profile, switches to the older snapshot through the snapshot control and
# presses the action, which prints the choice the workflow reads. The chooser's picture is compared
# loosely with a reviewed reference.
# Usage: store-chooser-test.sh <velmoor program> <seeding program> <output folder>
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
FIRST_UID="3f2504e0-4f89-41d3-9a0c-000000000000"
SECOND_UID="3f2504e0-4f89-41d3-9a0c-000000000001"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
item_shown() {
  local list
  for list in notifications tasks activities; do
    control rows "$1\t$list/rows" 2>/dev/null | grep -qF "	title=$2	" && return 0
  done
  return 1
}
folder_rows() { control rows "$MAIN\tstoreList/folders:Store Root" 2>/dev/null | tail -n +2; }
not_busy() { [ "$(control read "$MAIN\tbusyText\ttext" 2>/dev/null | tail -n +2)" = "" ]; }
recorded() { grep -q "CHOOSER " "$LOG"; }

python3 "$CORPUS" --out "$WORK/first" --messages 12 --folders 2 --forms mbox >/dev/null
python3 "$CORPUS" --out "$WORK/second" --messages 6 --folders 2 --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" mbox "Work" "$WORK/first/mbox" \
  mbox "Home" "$WORK/second/mbox" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
# The moment between the two backups of the first profile, whose older snapshot the test picks.
sleep 2
BETWEEN=$(date +%s)
BETWEEN_ISO=$(date -d "@$BETWEEN" +%Y-%m-%dT%H:%M:%S)
sleep 2
printf '%s\n' "From ann@example.org Mon Jan  5 09:00:00 2026" "From: ann@example.org" "To: bob@example.org" \
  "Subject: Filed later" "Message-ID: <filed-later@example.org>" \
  "Date: Mon, 5 Jan 2026 09:00:00 +0000" "" "Filed after the first backup." "" >>"$WORK/first/mbox/Folder00.mbox"
PROFILE_LOG="$(sed -n "s/^PROFILE Work	//p" "$WORK/seed.txt")/orvane.profile.log"
LINES_BEFORE=$(grep -c '' "$PROFILE_LOG")

desktop_start "$WORK/desktop" || exit 1
desktop_program_start
check "the profiles' backup item shows" desktop_wait 30 item_shown "$MAIN" "2 Active Backup Profiles"
RUN_BEFORE=$(profile_column Work 4)
check "the second backup is started" control_ok item "2 Active Backup Profiles"
grew() { [ "$(grep -c '' "$PROFILE_LOG")" -gt "$LINES_BEFORE" ]; }
check "the second backup writes its log" desktop_wait 120 grew
both_ended() { run_ended Work "$RUN_BEFORE" && run_ended Home; }
check "the second backups end" desktop_wait 120 both_ended

check "the chooser is shown" control_ok show "chooser\t$FIRST_UID\t$SECOND_UID"
check "it replaces its loading page" desktop_wait 60 answer_has "qrc:/StoreContentView.qml	StoreContentViewModel" stack "$MAIN"
check "both profiles are listed" desktop_wait 10 sh -c "[ \$(\"$CLIENT\" \"$SOCKET\" rows \"$MAIN\tstoreList\" | tail -n +2 | grep -c .) -eq 2 ]"
folder_rows >"$OUT/live-rows.txt"
cat "$OUT/live-rows.txt"

check "the tree lists the profile's folders" sh -c "grep -q 'name=Folder00' '$OUT/live-rows.txt' && grep -q 'name=Folder01' '$OUT/live-rows.txt'"
check "folders show their counts" grep -q "name=Folder00.*assetCount=[0-9]" "$OUT/live-rows.txt"
check "everything starts ticked" sh -c "! grep -q 'selected=false' '$OUT/live-rows.txt'"

check "Folder00 is unticked" control_ok invoke "$MAIN\tfolder:Folder00\ttoggleSelection\ttrue"
check "the root is unticked alone" control_ok invoke "$MAIN\tfolder:Store Root\ttoggleSelection\ttrue"
check "the older snapshot is chosen" control_ok invoke "$MAIN\tsnapshotControl\tchooseOld\t$BETWEEN_ISO"
# The trees are rebuilt on a worker once the choice lands: done when nothing is busy and the
# snapshot's own count shows.
rebuilt() { not_busy && folder_rows | grep -q 'name=Folder00.*assetCount=6'; }
check "the trees are rebuilt" desktop_wait 60 rebuilt
check "the control names the moment" sh -c "! \"$CLIENT\" \"$SOCKET\" read \"$MAIN\tsnapshotLabel\ttext\" | grep -qx 'Default view'"
folder_rows >"$OUT/old-rows.txt"
cat "$OUT/old-rows.txt"
check "the older snapshot counts Folder00 without the message filed later" \
  sh -c "grep -q 'name=Folder00.*assetCount=7' '$OUT/live-rows.txt' && grep -q 'name=Folder00.*assetCount=6' '$OUT/old-rows.txt'"
check "Folder00 stays unticked" grep -q "name=Folder00.*selected=false" "$OUT/old-rows.txt"
check "Folder01 stays ticked" grep -q "name=Folder01.*selected=true" "$OUT/old-rows.txt"
control grab "$MAIN\t$OUT/store-chooser.png" >/dev/null

check "the action is pressed" control_ok click "$MAIN\tactionButton"
check "the action records the choice" desktop_wait 20 recorded
LINE=$(grep -o "CHOOSER .*" "$LOG" | head -1)
echo "  $LINE"
check "the snapshot time is the chosen moment" sh -c "echo '$LINE' | grep -q '^CHOOSER snapshot=$BETWEEN	'"
WORK_PART=$(echo "$LINE" | tr '\t' '\n' | grep '^store=Work ')
HOME_PART=$(echo "$LINE" | tr '\t' '\n' | grep '^store=Home ')
check "the first profile's choice lacks the unticked folders" \
  sh -c "echo '$WORK_PART' | grep -q 'folders=Folder01$'"
check "the second profile keeps both folders" sh -c "echo '$HOME_PART' | grep -q Folder00 && echo '$HOME_PART' | grep -q Folder01"
check "the chooser closes" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -q StoreContentView"
check "the chooser looks as reviewed" looks_like "$OUT/store-chooser.png" "$HERE/store-chooser.png" 3000

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
