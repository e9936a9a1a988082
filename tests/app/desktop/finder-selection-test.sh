#!/usr/bin/env bash
# The finder's selection actions on the real program: a data folder seeded with an MBOX backup
# profile, one message marked uncached in the view cache. Three rows are printed through the print
# hook into a PDF whose pages match their reviewed pictures; "Delete Selected" marks a row deleted
# (the deleted items' view lists it, the view cache agrees, the picture shows its mark);
# "Resolve Uncached Warning" shows its page; "Export Selected" opens the export on the main
# window's stack; "Delete Selected from Source" opens the clean-up's confirmation.
# Usage: finder-selection-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
for tool in compare pdfinfo pdftoppm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

desktop_test_home "$OUT"
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0
# The web engine refuses its sandbox to root (the containers the tests run in).
CACHE="$WORK/stores/0/cache"
PRINTED="$WORK/printed.pdf"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
settled() { answer_has "false" read "$MAIN\tfinderView\tsearching"; }
flags_of() {  # flags_of <subject>: the FLAGS of its rows, one a line
  python3 - "$CACHE" "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
for (flags,) in db.execute("SELECT FLAGS FROM MessageDetailsV1 WHERE SUBJECT = ?", (sys.argv[2],)):
    print(flags & 0xff)
PY
}
FAILURES=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}

# Four mails; the oldest is long enough for several pages.
mkdir -p "$WORK/mbox"
python3 - "$WORK/mbox/Inbox.mbox" <<'PY'
import sys
mails = [("Quarterly report", 1, 150), ("Lunch on Friday", 2, 3), ("Travel plans", 3, 5), ("Old invoice", 4, 3)]
with open(sys.argv[1], "w") as out:
    for subject, day, lines in mails:
        out.write("From x@example.org Mon Jan  5 09:00:00 2026\nFrom: Ann Lee <ann@example.org>\n"
                  "To: bob@example.org\nSubject: %s\nMessage-ID: <%d@example.org>\n"
                  "Date: %d Jan 2026 09:00:00 +0000\n\n" % (subject, day, day))
        for line in range(lines):
            out.write("Line %d of %s.\n" % (line + 1, subject.lower()))
        out.write("\n")
PY
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox "Mail Archive" "$WORK/mbox" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
check "the view cache is where the test reads it" test -f "$CACHE"
# "Travel plans" was backed up from a client that had not downloaded all of it.
python3 -c "
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute(\"UPDATE MessageDetailsV1 SET FLAGS = FLAGS | 4 WHERE SUBJECT = 'Travel plans'\")
db.commit()" "$CACHE"

desktop_start "$WORK/desktop" || exit 1
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_PRINT_PDF="$PRINTED" "$PROGRAM" >>"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q 'VMRApp::Initialize - Complete' "$LOG"
check "the main window answers" desktop_wait 60 read_main_title
check "My Backup Profiles is chosen in the sidebar" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
check "the card shows" desktop_wait 20 answer_has "Mail Archive" rows "$MAIN\tcardList"
check "the card's View Data is clicked" control_ok click "$MAIN\tviewDataButton"
check "the finder shows" desktop_wait 20 answer_has "qrc:/DatabaseFinderView.qml" read "$MAIN\tsidebar\tcontentView"
check "its folder pane shows the backup's folders" desktop_wait 30 answer_has "StoreFolderInfo" read "$MAIN\tfolder:Inbox\tentry"
check "the folder is chosen" control_ok invoke "$MAIN\tfolder:Inbox\tselect"
check "the search ends" desktop_wait 30 settled
check "the four mails are listed" desktop_wait 10 answer_has "4" read "$MAIN\tassetList\tcount"

# Print: the three oldest, oldest first (the list shows the newest first).
check "three rows are selected" control_ok invoke "$MAIN\tfinderView\tselectRows\t3,2,1"
check "Print Selected" control_ok invoke "$MAIN\tfinderView\tprintSelected"
check "the PDF is written" desktop_wait 90 sh -c "pdfinfo '$PRINTED' >/dev/null 2>&1"
check "the progress pop-up closes" desktop_wait 30 answer_has "false" read "$MAIN\tfinderView\tpopupShown"
PAGES=$(pdfinfo "$PRINTED" 2>/dev/null | awk '/^Pages:/ { print $2 }')
echo "  the print has ${PAGES:-no} pages"
check "each item on pages of its own, the long one on several" test "${PAGES:-0}" -ge 4
pdftoppm -r 50 -png "$PRINTED" "$OUT/printed" 2>/dev/null
FIRST=$(ls "$OUT"/printed-*.png 2>/dev/null | head -1)
LAST=$(ls "$OUT"/printed-*.png 2>/dev/null | tail -1)
check "the first printed page looks as reviewed" looks_like "$FIRST" "$HERE/finder-print-first.png" 4000
check "the last printed page looks as reviewed" looks_like "$LAST" "$HERE/finder-print-last.png" 4000

# Delete Selected: the oldest mail.
check "the oldest row is selected" control_ok invoke "$MAIN\tfinderView\tselectRows\t3"
check "Delete Selected" control_ok invoke "$MAIN\tfinderView\tdeleteSelected"
marked_deleted() { local flags; flags=$(flags_of "$1"); [ -n "$flags" ] && ! echo "$flags" | grep -qvE '^(2|3|6|7)$'; }
check "the view cache marks it deleted" desktop_wait 30 marked_deleted "Quarterly report"
check "the list is refreshed without it" desktop_wait 30 answer_has "3" read "$MAIN\tassetList\tcount"
check "the store shows its deleted items" control_ok invoke "$MAIN\tfinderView\tshowItems\t0\t1"
check "the deleted items' search ends" desktop_wait 30 settled
check "the deleted row is listed" desktop_wait 10 answer_has "1" read "$MAIN\tassetList\tcount"
check "it is the deleted mail" desktop_wait 10 answer_has "Quarterly report" rows "$MAIN\tassetList"
check "the deleted row looks as reviewed" grab_looks_like "$MAIN" "$OUT/finder-deleted.png" "$HERE/finder-deleted.png" 15000
check "all items again" control_ok invoke "$MAIN\tfinderView\tshowItems\t0\t0"
check "the search ends again" desktop_wait 30 settled

# Resolve Uncached Warning on the uncached mail.
check "the uncached row is selected" control_ok invoke "$MAIN\tfinderView\tselectRows\t1"
check "it is the uncached mail" answer_has "Travel plans" rows "$MAIN\tassetList\t1\t1"
check "Resolve Uncached Warning" control_ok invoke "$MAIN\tfinderView\tresolveUncached"
check "its page shows" desktop_wait 20 answer_has "qrc:/SingleMessageView.qml" stack "$MAIN"
check "the page looks as reviewed" grab_looks_like "$MAIN" "$OUT/finder-resolve.png" "$HERE/finder-resolve.png" 15000
check "Continue is clicked" control_ok click "$MAIN\tactionButton"
check "the page is gone" desktop_wait 20 sh -c "! control stack '$MAIN' 2>/dev/null | grep -qF 'qrc:/SingleMessageView.qml'"

# Export Selected opens the export on the main window's stack.
check "two rows are selected" control_ok invoke "$MAIN\tfinderView\tselectRows\t0,1"
check "Export Selected" control_ok invoke "$MAIN\tfinderView\texportSelected"
check "the export's first page shows" desktop_wait 20 answer_has "qrc:/ListSelectionView.qml" stack "$MAIN"
control stack "$MAIN" >"$OUT/stack.txt" 2>&1

# Delete Selected from Source opens the source clean-up's confirmation, which waits before it acts.
check "Delete Selected from Source" control_ok invoke "$MAIN\tfinderView\tdeleteSelectedFromSource"
check "the clean-up's confirmation shows" desktop_wait 20 answer_has "qrc:/SingleMessageView.qml" stack "$MAIN"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; tail -20 "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
