#!/usr/bin/env bash
# The finder's search field on the real program: a data folder seeded with an MBOX backup profile,
# the finder opened from the card's "View Data"; the search field takes the focus and "from:" and
# the first letters of a seeded sender are typed; the pop-up lists that sender; Down and Return
# commit it as a token and the search runs; the result list holds as many rows as an independent
# query of the view cache finds for that sender. The history button lists the query; pinned, it is
# listed again after a restart. The field's picture with the pop-up matches its reviewed reference.
# A suggestion clicked with the mouse runs the search at once, without Return; the search says
# how many items it found, and says when it cannot read a date. A message's "Save As" with the
# proposed name kept (a subject with "#") writes the whole name, with the message's bytes, into
# the folder the dialog shows (the one the dialogs were left in), by "Save" and by Return; nothing
# is written in the program's working folder, and the next start still shows its main window.
# Usage: finder-search-test.sh <velmoor program> <seeding program> <output folder>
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
# A shown message's preview starts the web engine, whose own allocations the sanitizer would
# report at the quit (as in the preview test), ending the program before it lets go of its socket.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0
CACHE="$WORK/stores/0/cache"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
settled() { answer_has "false" read "$MAIN\tfinderView\tsearching"; }
start_program() {
  # A working folder of its own, which the test sees stay empty.
  (cd "$RUNDIR" && VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" exec "$PROGRAM" >>"$WORK/program.log" 2>&1) &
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
  check "the first listing ends" desktop_wait 30 settled
}
quit_program() {
  control_ok tray Quit
  check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
  kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  wait "$APP" 2>/dev/null
}
suggestion_rows() { control rows "$MAIN\tsuggestionList" 2>/dev/null | tail -n +2; }
history_shown() { answer_has "true" read "$MAIN\tfinderSearchField\thistoryShown"; }

python3 "$CORPUS" --out "$WORK/mbox" --messages 300 --folders 2 --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox "Mail Archive" "$WORK/mbox/mbox" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
check "the view cache is where the test reads it" test -f "$CACHE"
RUNDIR="$WORK/run"
SAVED="$WORK/saved mail"
mkdir -p "$RUNDIR" "$SAVED"
# The dialogs left in a folder of the user's, as the program remembers one.
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY));
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.ui.global.filedialog.dir', 'file://$SAVED');"

# The most frequent sender name of the backup, and the count of its live messages.
SENDER=$(sqlite3 "file:$CACHE?mode=ro" "SELECT a.NAME FROM MessageRecipients r JOIN AddressEntities a
  ON a.ROWID = r.RECIPIENTID WHERE r.RECIPIENTTYPE = 0 AND LENGTH(a.NAME) > 4 GROUP BY a.NAME
  ORDER BY COUNT(*) DESC, a.NAME LIMIT 1;")
# Enough letters that the sender is among the ten values the pop-up offers.
PREFIX=${SENDER:0:10}
EXPECTED=$(sqlite3 "file:$CACHE?mode=ro" "SELECT COUNT(*) FROM MessageDetailsV1 d WHERE (d.FLAGS & 2) = 0
  AND d.DATECREATED > 0 AND d.DATEEXPIRED IS NULL AND d.ROWID IN (SELECT r.MESSAGEID FROM MessageRecipients r
  JOIN AddressEntities a ON a.ROWID = r.RECIPIENTID WHERE (r.RECIPIENTTYPE = 0 OR r.RECIPIENTTYPE = 1)
  AND (a.NAME LIKE '%' || :name || '%' OR a.EMAIL LIKE '%' || :name || '%'));" \
  -cmd ".parameter set :name '$SENDER'")
echo "  sender \"$SENDER\", typed \"from:$PREFIX\", $EXPECTED messages"
check "a sender with messages is found" test "${EXPECTED:-0}" -gt 0

desktop_start "$WORK/desktop" || exit 1
start_program 1
open_finder

check "the search field takes the focus" control_ok focus "$MAIN\ttokenInput"
xdotool type --delay 40 "from:$PREFIX"
check "the pop-up lists the sender" desktop_wait 20 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tsuggestionList' | grep -qF 'desc=$SENDER'"
xdotool mousemove 1000 650
check "the field and its pop-up look as reviewed" grab_looks_like "$MAIN" "$OUT/finder-search.png" "$HERE/finder-search.png" 14000
# Down once per row above the sender's: the header row is passed over.
ROW=$(suggestion_rows | grep -nF "desc=$SENDER" | head -1 | cut -d: -f1)
for _ in $(seq 2 "$ROW"); do xdotool key Down; sleep 0.2; done
xdotool key Return
check "the sender became the field's one token" desktop_wait 10 answer_has "1" read "$MAIN\tsearchTokenField\ttokenCount"
check "the search runs and ends" desktop_wait 30 settled
shown_count() { control read "$MAIN\tassetList\tcount" 2>/dev/null | tail -n +2; }
check "the result list holds the sender's $EXPECTED messages" desktop_wait 10 sh -c "[ \"\$(\"$CLIENT\" \"$SOCKET\" read '$MAIN\tassetList\tcount' | tail -n +2)\" = '$EXPECTED' ]"
echo "  $(shown_count) rows shown"
check "the search says how many it found" desktop_wait 10 answer_has "$EXPECTED items found" read "$MAIN\tresultCount\ttext"
check "the count shows" answer_has "true" read "$MAIN\tresultCount\tvisible"

# The same sender picked with the mouse: the search runs without Return.
check "the field is cleared" control_ok click "$MAIN\tsearchClearButton"
check "the cleared field lists everything again" desktop_wait 30 sh -c "[ \"\$(\"$CLIENT\" \"$SOCKET\" read '$MAIN\tsearchTokenField\ttokenCount' | tail -n +2)\" = 0 ] && \"$CLIENT\" \"$SOCKET\" read '$MAIN\tfinderView\tsearching' | grep -qx false && [ \"\$(\"$CLIENT\" \"$SOCKET\" read '$MAIN\tassetList\tcount' | tail -n +2)\" != '$EXPECTED' ]"
check "the search field takes the focus again" control_ok focus "$MAIN\ttokenInput"
xdotool type --delay 40 "from:$PREFIX"
check "the pop-up lists the sender again" desktop_wait 20 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tsuggestionList' | grep -qF 'desc=$SENDER'"
ROW=$(suggestion_rows | grep -nF "desc=$SENDER" | head -1 | cut -d: -f1)
check "the sender's row is clicked" desktop_wait 10 click_item "$MAIN" "suggestion_$((ROW - 1))"
check "the clicked sender became the field's one token" desktop_wait 10 answer_has "1" read "$MAIN\tsearchTokenField\ttokenCount"
check "the clicked suggestion's search lists the sender's $EXPECTED messages" desktop_wait 30 sh -c "\"$CLIENT\" \"$SOCKET\" read '$MAIN\tfinderView\tsearching' | grep -qx false && [ \"\$(\"$CLIENT\" \"$SOCKET\" read '$MAIN\tassetList\tcount' | tail -n +2)\" = '$EXPECTED' ]"

check "the history button is clicked" control_ok click "$MAIN\tsearchHistoryButton"
check "the history lists the query" desktop_wait 10 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tsuggestionList' | grep -qF 'uniqueId=from:$SENDER'"
check "the query is pinned" control_ok invoke "$MAIN\tfinderSearchField\tpinRowAt\t0"
check "its pin shows" desktop_wait 10 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tsuggestionList' | grep -F 'uniqueId=from:$SENDER' | grep -qF 'isHighlighted=true'"

# A date the search cannot read is said, and nothing is searched for it.
check "the field is cleared for a date" control_ok click "$MAIN\tsearchClearButton"
check "the search field takes the focus for a date" control_ok focus "$MAIN\ttokenInput"
xdotool type --delay 40 "after:soonish"
xdotool key Return
check "the unreadable date is said" desktop_wait 30 answer_has 'The date "soonish" cannot be read.' read "$MAIN\temptyText\ttext"
check "nothing is listed for it" answer_has "0" read "$MAIN\tassetList\tcount"
check "no count is shown beside the reason" answer_has "false" read "$MAIN\tresultCount\tvisible"
check "the field is cleared after the date" control_ok click "$MAIN\tsearchClearButton"
check "the reason goes with the search" desktop_wait 30 sh -c "! \"$CLIENT\" \"$SOCKET\" read '$MAIN\temptyText\ttext' | grep -qF soonish"

# Two dates typed one at a time, then on one line: the line gives the same two tokens and finds the same.
result_count() { control read "$MAIN\tresultCount\ttext" 2>/dev/null | tail -n +2; }
check "the search field takes the focus for the first date" control_ok focus "$MAIN\ttokenInput"
xdotool type --delay 40 "after:2021-01-01"
xdotool key Return
check "the first date is a token" desktop_wait 10 answer_has "1" read "$MAIN\tsearchTokenField\ttokenCount"
xdotool type --delay 40 "before:2021-12-31"
xdotool key Return
check "the second date is a token" desktop_wait 10 answer_has "2" read "$MAIN\tsearchTokenField\ttokenCount"
check "the two dates find messages" desktop_wait 30 sh -c "\"$CLIENT\" \"$SOCKET\" read '$MAIN\tfinderView\tsearching' | grep -qx false && \"$CLIENT\" \"$SOCKET\" read '$MAIN\tresultCount\ttext' | grep -q ' items found'"
ONE_AT_A_TIME=$(result_count)
echo "  typed one at a time: $ONE_AT_A_TIME"
check "the field is cleared for the line of dates" control_ok click "$MAIN\tsearchClearButton"
check "the cleared field shows no token" desktop_wait 30 answer_has "0" read "$MAIN\tsearchTokenField\ttokenCount"
check "the search field takes the focus for the line" control_ok focus "$MAIN\ttokenInput"
xdotool type --delay 40 "after:2021-01-01 before:2021-12-31"
xdotool key Return
check "the line gives two tokens" desktop_wait 10 answer_has "2" read "$MAIN\tsearchTokenField\ttokenCount"
check "the line finds what the two dates found" desktop_wait 30 sh -c "\"$CLIENT\" \"$SOCKET\" read '$MAIN\tfinderView\tsearching' | grep -qx false && [ \"\$(\"$CLIENT\" \"$SOCKET\" read '$MAIN\tresultCount\ttext' | tail -n +2)\" = '$ONE_AT_A_TIME' ]"
check "no date is said to be unreadable" sh -c "! \"$CLIENT\" \"$SOCKET\" read '$MAIN\temptyText\ttext' | grep -qF 'cannot be read'"

# Save As of a message whose subject holds "#", its proposed name kept.
SUBJECT="Meeting backup. (Folder00 #176)"
FILE="$SUBJECT.eml"
python3 - "$WORK/mbox/mbox/Folder00.mbox" "$SUBJECT" "$WORK/expected.eml" <<'PY'
import mailbox, sys
box = mailbox.mbox(sys.argv[1])
for key, message in box.items():
    if message["Subject"] == sys.argv[2]:
        open(sys.argv[3], "wb").write(box.get_bytes(key))
        break
PY
check "the corpus holds the message" test -s "$WORK/expected.eml"
check "the field is cleared for the subject" control_ok click "$MAIN\tsearchClearButton"
check "the cleared field shows no token for the subject" desktop_wait 30 answer_has "0" read "$MAIN\tsearchTokenField\ttokenCount"
check "the search field takes the focus for the subject" control_ok focus "$MAIN\ttokenInput"
xdotool type --delay 40 "subject:#176"
xdotool key Return
check "the subject's search runs and ends" desktop_wait 30 sh -c "\"$CLIENT\" \"$SOCKET\" read '$MAIN\tsearchTokenField\ttokenCount' | grep -qx 1 && \"$CLIENT\" \"$SOCKET\" read '$MAIN\tfinderView\tsearching' | grep -qx false"
ROW=$(control rows "$MAIN\tassetList" 2>/dev/null | tail -n +2 | grep -nF "$SUBJECT" | head -1 | cut -d: -f1)
check "the message is listed" test -n "$ROW"
for _ in $(seq 1 "${ROW:-1}"); do control_ok invoke "$MAIN\tassetList\tincrementCurrentIndex"; done
check "the message shows" desktop_wait 20 answer_has "$SUBJECT" read "$MAIN\tsubject\ttext"
save_as() {
  control_ok click "$MAIN\tmailMenuButton" || return 1
  desktop_wait 10 click_item "$MAIN" "text=Save As"
}
dialog_shown() { answer_has "true" read "$MAIN\tfileNameTextField\tvisible"; }
in_folder_only() {  # the file in the dialog's folder with the message's bytes, and nothing else written
  cmp -s "$SAVED/$FILE" "$WORK/expected.eml" && [ -z "$(ls -A "$RUNDIR")" ]
}
check "Save As opens the save dialog" save_as
check "the dialog asks for a name" desktop_wait 20 dialog_shown
check "the whole subject is proposed" desktop_wait 10 answer_has "$FILE" read "$MAIN\tfileNameTextField\ttext"
check "the dialog shows the folder it was left in" desktop_wait 10 answer_has "file://$SAVED" read "$MAIN\tsaveDialog\tshownFolder"
check "the dialog's Save is clicked" desktop_wait 10 click_item "$MAIN" "text=Save"
check "Save closes the dialog" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" read '$MAIN\tfileNameTextField\tvisible' | grep -qx true"
check "the file is in the dialog's folder with the message's bytes" desktop_wait 20 in_folder_only
ls -A "$RUNDIR" | sed 's/^/  in the working folder: /'
rm -f "$SAVED/$FILE"
check "Save As opens the save dialog again" save_as
check "the dialog asks for a name again" desktop_wait 20 dialog_shown
check "the whole subject is proposed again" desktop_wait 10 answer_has "$FILE" read "$MAIN\tfileNameTextField\ttext"
check "the dialog shows the same folder" desktop_wait 10 answer_has "file://$SAVED" read "$MAIN\tsaveDialog\tshownFolder"
check "the name field takes the focus" control_ok focus "$MAIN\tfileNameTextField"
xdotool key Return
check "Return closes the dialog" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" read '$MAIN\tfileNameTextField\tvisible' | grep -qx true"
check "Return saved the file in the dialog's folder with the message's bytes" desktop_wait 20 in_folder_only
quit_program
check "the dialogs are still left in that folder, not the working one" test "$(sqlite3 "$DATA/.preferences" \
  "SELECT VALUE FROM AppPreferences WHERE KEY = 'com.orvane.ui.global.filedialog.dir';")" = "file://$SAVED"

start_program 2
open_finder
check "the history button is clicked after the restart" control_ok click "$MAIN\tsearchHistoryButton"
check "the history shows" desktop_wait 10 history_shown
check "the query is listed, pinned" desktop_wait 10 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tsuggestionList' | grep -F 'uniqueId=from:$SENDER' | grep -qF 'isHighlighted=true'"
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
