#!/usr/bin/env bash
# A quit while "Export Data" writes PDF files: a data folder seeded with an MBOX backup profile of
# a dozen messages; the card's command, "Export To Disk", "PDF Files", the folder choice and
# "Continue", the run held once its first PDF is written; the tray's Quit. The program ends on
# its own, the log's last line before its closing ruler says that the program was closed and how
# many of the items were exported (as many as poppler finds PDF files), and the next start shows
# the export in the activity lists as interrupted, with the same count.
# Usage: export-quit-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../../bench/corpus/make_corpus.py"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v pdfinfo >/dev/null 2>&1 || { echo "SKIP: pdfinfo (poppler-utils) is not installed"; exit 77; }

desktop_test_home "$OUT"
# The web engine's own library frees some objects with a size other than their allocation's.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0
TARGET="$WORK/target"
MESSAGES=12

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { answer_has "$1" stack "$MAIN"; }
ended() { ! kill -0 "$APP" 2>/dev/null; }

python3 "$CORPUS" --out "$WORK/mbox" --messages "$MESSAGES" --folders 1 --duplicates 0 --attachments 0 \
  --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox "Mail Archive" "$WORK/mbox/mbox" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
mkdir -p "$TARGET"

desktop_start "$WORK/desktop" || exit 1
desktop_program_start

check "My Backup Profiles is chosen in the sidebar" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
check "the card offers Export Data" desktop_wait 20 answer_has "Export Data" read "$MAIN\texportDataButton\ttext"
check "Export Data is pressed" control_ok click "$MAIN\texportDataButton"
check "the choice of what to do shows" desktop_wait 20 stack_has "qrc:/ListSelectionView.qml"
check "Export To Disk is chosen" control_ok invoke "$MAIN\tselectionList\thandleItemSelection\texport."
check "the format list shows" desktop_wait 20 stack_has "qrc:/DVFileDialogWrapper.qml"
check "PDF Files is chosen" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\texport.generic.pdf.file"
check "the folder choice shows" desktop_wait 60 stack_has "qrc:/StoreContentView.qml"
# The run is held once it has written an item, until it is stopped.
check "the run is to be held" control_ok fault "export hold"
check "Continue is pressed" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the export directory is answered" control_ok file "$MAIN\t$TARGET"
check "the progress page shows" desktop_wait 20 stack_has "qrc:/ProgressView.qml"
check "the run is held with an item written" desktop_wait 120 answer_has "false" armed "export hold"

control_ok tray Quit
check "quitting ends the program" desktop_wait 90 ended
ended || kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "the quit waited for the export" grep -q "VMRApp::exitApplication - stopping the exports under way" "$LOG"
REPORT="$TARGET/Velmoor Export/Export Log Report.txt"
PDFS=$(find "$TARGET/Velmoor Export" -name '*.pdf' | wc -l)
echo "  PDF files written: $PDFS of $MESSAGES"
check "some PDFs were written, not all" test "$PDFS" -ge 1 -a "$PDFS" -lt "$MESSAGES"
check "every PDF written is whole" sh -c "find '$TARGET/Velmoor Export' -name '*.pdf' -exec pdfinfo {} \; >/dev/null"
check "the report says the program was closed" \
  grep -qF "Operation interrupted: the program was closed before the export ended." "$REPORT"
check "the report does not call it the user's cancel" sh -c "! grep -qF 'Operation canceled by user.' '$REPORT'"
# The last lines: the interruption with the count, then the closing ruler.
last_lines() { tr -d '\r' <"$REPORT" | grep . | tail -2; }
echo "  log ends: $(last_lines | head -1)"
check "the log's last line says what was exported" sh -c "last_lines() { tr -d '\r' <'$REPORT' | grep . | tail -2; };
  [ \"\$(last_lines | head -1)\" = '[Interrupted] The program was closed while the export ran: $PDFS of $MESSAGES items were exported, the rest were not. Export them again to have them all.' ]"
check "the log ends with its closing ruler" sh -c "[ \"\$(tr -d '\r' <'$REPORT' | grep . | tail -1)\" = '$(printf '%*s' 70 '' | tr ' ' '*')' ]"

# The next start shows the export as interrupted, with what it wrote.
mv "$WORK/program.log" "$WORK/program-first.log"
desktop_program_start
item_interrupted() {
  local list
  for list in notifications tasks activities; do
    control rows "$MAIN\t$list/rows" 2>/dev/null | grep -F "title=Exporting " | grep -F " to PDF files" |
      grep -qF "Operation Interrupted: the program was closed while it ran; $PDFS of $MESSAGES items were exported." &&
      return 0
  done
  return 1
}
check "the next start shows the export as interrupted" desktop_wait 30 item_interrupted

control_ok tray Quit
check "quitting ends the program again" desktop_wait 60 ended
ended || kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program-first.log' '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; tail -30 "$WORK/program-first.log" 2>/dev/null; tail -30 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
  echo "--- report"; tail -20 "$REPORT" 2>/dev/null
fi
[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
exit $((FAILURES > 0))
