#!/usr/bin/env bash
# "Export Data" into PDF files on a profile card of the real program: a data folder seeded with an
# MBOX backup profile of a few messages in three folders; the card's command, "Export To Disk",
# "PDF Files", the folder choice and "Continue"; the progress page, read through the run, counts
# the items done of the run's total, never of one folder's; then the log with the output path;
# "Done". Poppler's own tools read every PDF: one file per message, each holding its subject.
# Usage: export-pdf-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../../bench/corpus/make_corpus.py"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
for tool in pdfinfo pdftotext; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool (poppler-utils) is not installed"; exit 77; }
done

desktop_test_home "$OUT"
# The web engine's own library frees some objects with a size other than their allocation's.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0
TARGET="$WORK/target"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { answer_has "$1" stack "$MAIN"; }

MESSAGES=30
python3 "$CORPUS" --out "$WORK/mbox" --messages $MESSAGES --folders 3 --duplicates 0 --attachments 0 --forms mbox >/dev/null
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
check "Continue is pressed" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the export directory is answered" control_ok file "$MAIN\t$TARGET"
check "the progress page shows" desktop_wait 20 stack_has "qrc:/ProgressView.qml"
# Every look at the page until the log replaces it: the count it shows at that moment.
READINGS="$WORK/readings.txt"
: >"$READINGS"
page_read_until_log() {
  control read "$MAIN\tprogressCount\ttext" 2>/dev/null | tail -n +2 >>"$READINGS"
  stack_has "qrc:/LogView.qml"
}
check "the log view follows" desktop_wait 120 page_read_until_log
check "the page counted the items done of the run's $MESSAGES, rising" python3 - "$READINGS" "$MESSAGES" <<'PY'
import re, sys
total = int(sys.argv[2])
seen = [line.strip() for line in open(sys.argv[1]) if line.strip()]
print("  %d readings: %s" % (len(seen), ", ".join(sorted(set(seen), key=seen.index)[:12])))
counts = [re.fullmatch(r"(\d+) of (\d+) done", text) for text in seen]
ok = bool(seen) and all(counts)
ok = ok and all(int(m.group(2)) == total for m in counts)
done = [int(m.group(1)) for m in counts if m]
ok = ok and all(a <= b for a, b in zip(done, done[1:]))
sys.exit(0 if ok else 1)
PY
log_rows_have() { control rows "$MAIN\tlogLines" 2>/dev/null | grep -qF -- "$1"; }
check "the log names the output folder" desktop_wait 20 \
  log_rows_have "Output Saved at following path: $TARGET/Velmoor Export"
check "Done is pressed" control_ok invoke "$MAIN\tlogView\thandleActionClicked"
check "the workflow ends" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF qrc:/LogView.qml"

check "poppler reads one PDF per message, each with its subject" python3 - "$WORK/mbox/mbox" "$TARGET/Velmoor Export" <<'PY'
import email.header, mailbox, os, subprocess, sys
subjects = []
for name in sorted(os.listdir(sys.argv[1])):
    if name.endswith(".mbox"):
        for message in mailbox.mbox(os.path.join(sys.argv[1], name)):
            subjects.append(str(email.header.make_header(email.header.decode_header(message["Subject"]))))
pdfs = [os.path.join(folder, name) for folder, _, files in os.walk(sys.argv[2]) for name in files
        if name.endswith(".pdf")]
print("  messages %d, PDF files %d" % (len(subjects), len(pdfs)))
texts = []
ok = len(pdfs) == len(subjects) and subjects
for pdf in pdfs:
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    if info.returncode != 0 or "Pages:" not in info.stdout:
        print("  pdfinfo refuses %s: %s" % (pdf, info.stderr.strip()))
        ok = False
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True)
    if text.returncode != 0:
        print("  pdftotext refuses %s" % pdf)
        ok = False
    texts.append(" ".join(text.stdout.split()))
for subject in subjects:
    wanted = " ".join(subject.split())
    if not any(wanted in text for text in texts):
        print("  no PDF holds the subject %r" % subject)
        ok = False
sys.exit(0 if ok else 1)
PY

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
