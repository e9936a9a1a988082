#!/usr/bin/env bash
# "Export Data" on a profile card of the real program: a data folder seeded with an MBOX backup
# profile of 2,000 messages; the card's command, "Export To Disk", "MBOX Files", the folder choice
# (every folder ticked, the hierarchy kept) and "Continue"; the export directory already holds a
# "Velmoor Export", so the run writes "Velmoor Export (1)"; the progress page, then the log with
# the output path, read while the log's last commit is held; "Done". Python's own mailbox reader
# reads the export back. The format list, the folder choice and the log are compared loosely with
# reviewed pictures.
# Usage: export-data-test.sh <velmoor program> <seeding program> <output folder>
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
TARGET="$WORK/target"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
stack_has() { answer_has "$1" stack "$MAIN"; }

python3 "$CORPUS" --out "$WORK/mbox" --messages 2000 --folders 2 --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox "Mail Archive" "$WORK/mbox/mbox" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
mkdir -p "$TARGET/Velmoor Export"

desktop_start "$WORK/desktop" || exit 1

desktop_program_start

check "My Backup Profiles is chosen in the sidebar" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
check "its page shows" desktop_wait 20 answer_has "qrc:/LocalProfilesView.qml" read "$MAIN\tsidebar\tcontentView"
check "the card offers Export Data" desktop_wait 20 answer_has "Export Data" read "$MAIN\texportDataButton\ttext"
check "Export Data is pressed" control_ok click "$MAIN\texportDataButton"
check "the choice of what to do shows" desktop_wait 20 stack_has "qrc:/ListSelectionView.qml"
# A description wraps inside its box: its text, beside the icon and within the margins, is no
# wider than the box, and takes more than one line.
desc_fits() {  # desc_fits <entry id>
  local box text lines
  box=$(control read "$MAIN\tentry_$1\twidth" 2>/dev/null | tail -n +2)
  text=$(control read "$MAIN\tentry_$1/desc\tpaintedWidth" 2>/dev/null | tail -n +2)
  lines=$(control read "$MAIN\tentry_$1/desc\tlineCount" 2>/dev/null | tail -n +2)
  awk -v box="${box:-0}" -v text="${text:-0}" -v lines="${lines:-0}" \
    'BEGIN { exit !(box > 0 && text > 0 && text + 70 <= box && lines > 1) }'
}
check "Export To Disk's description stays inside its box" desktop_wait 20 desc_fits export.
check "Restore's description stays inside its box" desktop_wait 20 desc_fits restore.
control grab "$MAIN\t$OUT/export-restore-choice.png" >/dev/null 2>&1
check "Export To Disk is chosen" control_ok invoke "$MAIN\tselectionList\thandleItemSelection\texport."
check "the format list shows" desktop_wait 20 stack_has "qrc:/DVFileDialogWrapper.qml"
check "the format list looks as reviewed" grab_looks_like "$MAIN" "$OUT/export-formats.png" "$HERE/export-formats.png" 8000
check "MBOX Files is chosen" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\texport.generic.mbox.file"
check "the folder choice shows" desktop_wait 60 stack_has "qrc:/StoreContentView.qml"
check "the hierarchy is kept by default" desktop_wait 10 answer_has "true" read "$MAIN\tstoreContentView\tselOptionState"
check "the option names itself" answer_has "(Recommended) Preserve folder hierarchy." \
  read "$MAIN\tstoreContentView\tselOptionLabel"
check "the folder choice looks as reviewed" grab_looks_like "$MAIN" "$OUT/export-folders.png" "$HERE/export-folders.png" 8000
# The run's log is let go behind the log page and its last lines are committed to the disk then,
# which after a large export takes a while: the commit is held, and the page is read meanwhile.
check "the log's last commit is to be held" control_ok fault "log commit hold"
check "Continue is pressed" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the export directory is answered" control_ok file "$MAIN\t$TARGET"
check "the progress page shows" desktop_wait 20 stack_has "qrc:/ProgressView.qml"
check "the log view follows" desktop_wait 180 stack_has "qrc:/LogView.qml"
check "the log's last commit is under way" desktop_wait 60 answer_has "false" armed "log commit hold"
log_rows_have() { control rows "$MAIN\tlogLines" 2>/dev/null | grep -qF -- "$1"; }
check "the log names the output folder" desktop_wait 20 \
  log_rows_have "Output Saved at following path: $TARGET/Velmoor Export (1)"
check "the log's first line shows" log_rows_have "$(printf '#%.0s' $(seq 70))"
check "the log's last line shows" log_rows_have "$(printf '*%.0s' $(seq 70))"
control stack "$MAIN" >"$OUT/stack.txt" 2>&1
check "the views came in their order" python3 - "$OUT/stack.txt" <<'EOF'
import sys
lines = open(sys.argv[1]).read()
order = ["qrc:/ListSelectionView.qml", "qrc:/DVFileDialogWrapper.qml", "qrc:/ProgressView.qml",
         "qrc:/LogView.qml"]
at = [lines.find(view) for view in order]
sys.exit(0 if all(a >= 0 for a in at) and at == sorted(at) else 1)
EOF
check "the log view looks as reviewed" grab_looks_like "$MAIN" "$OUT/export-log.png" "$HERE/export-log.png" 12000
check "the log's last commit is let go" control_ok fault "log commit release"
check "no log was refused to a reader" sh -c "! grep -F 'fopen failed' '$LOG'"
check "Done is pressed" control_ok invoke "$MAIN\tlogView\thandleActionClicked"
check "the workflow ends" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF qrc:/LogView.qml"

# Another export, left to run on its own with "Continue Working".
task_rows_have() { control rows "$MAIN\ttaskRows" 2>/dev/null | grep -qF -- "$1"; }
check "the profile page is back" desktop_wait 20 answer_has "Export Data" read "$MAIN\texportDataButton\ttext"
check "Export Data is pressed again" control_ok click "$MAIN\texportDataButton"
check "the choice shows again" desktop_wait 20 stack_has "qrc:/ListSelectionView.qml"
check "Export To Disk is chosen again" control_ok invoke "$MAIN\tselectionList\thandleItemSelection\texport."
check "the format list shows again" desktop_wait 20 stack_has "qrc:/DVFileDialogWrapper.qml"
check "MBOX Files is chosen again" control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\texport.generic.mbox.file"
check "the folder choice shows again" desktop_wait 60 stack_has "qrc:/StoreContentView.qml"
check "Continue is pressed again" control_ok invoke "$MAIN\tstoreContentView\thandleActionClicked"
check "the export directory is answered again" control_ok file "$MAIN\t$TARGET"
check "the run offers Continue Working" desktop_wait 30 answer_has "Continue Working" read "$MAIN\tprogressView\tauxButtonTitle"
check "Continue Working is pressed" control_ok invoke "$MAIN\tprogressView\thandleAuxClicked"
check "the workflow ends while the run goes on" desktop_wait 10 \
  sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF qrc:/ProgressView.qml"
# The first export's finished row stays beside the new one.
task_rows_count() {  # task_rows_count <text> <count>
  [ "$(control rows "$MAIN\ttaskRows" 2>/dev/null | grep -cF -- "$1")" = "$2" ]
}
check "the Activities rows show the new export beside the first" desktop_wait 20 \
  task_rows_count "Exporting Mail Archive to " 2
check "the new row ends with the export's result" desktop_wait 300 task_rows_count "Operation Succeeded." 2
SECOND="$TARGET/Velmoor Export (2)"
log_complete() {
  python3 - "$SECOND/Export Log Report.txt" "$SECOND" <<'EOF'
import sys
raw = open(sys.argv[1], "rb").read()
text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8", "replace")
ok = ("Output Saved at following path: " + sys.argv[2]) in text and text.rstrip().endswith("*" * 70)
if not ok:
    print("  log ends: %r" % text[-300:])
sys.exit(0 if ok else 1)
EOF
}
check "the unattended run wrote its whole log" desktop_wait 20 log_complete
check "no log view was shown for it" sh -c "! \"$CLIENT\" \"$SOCKET\" stack \"$MAIN\" | grep -qF qrc:/LogView.qml"

check "python reads every message of the export back" python3 - "$WORK/mbox/mbox" "$TARGET/Velmoor Export (1)" <<'EOF'
import mailbox, os, sys
def ids(root):
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".mbox"):
                for message in mailbox.mbox(os.path.join(folder, name)):
                    payload = message.get_payload(decode=True) if not message.is_multipart() else b""
                    found[message["Message-ID"]] = payload
    return found
source, exported = ids(sys.argv[1]), ids(sys.argv[2])
missing = set(source) - set(exported)
print("  source %d, exported %d, missing %d" % (len(source), len(exported), len(missing)))
def norm(body):
    return (body or b"").replace(b"\r\n", b"\n").strip()
changed = [k for k in source if k in exported and norm(source[k]) != norm(exported[k])]
print("  bodies that differ: %d" % len(changed))
if changed:
    print("  e.g. %s: %r / %r" % (changed[0], norm(source[changed[0]])[:120], norm(exported[changed[0]])[:120]))
sys.exit(0 if source and not missing and not changed else 1)
EOF
check "the earlier export is untouched" sh -c "[ -z \"\$(ls -A '$TARGET/Velmoor Export')\" ]"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"
check "no QML error on the pages it showed" sh -c "! grep -E 'qrc:/[A-Za-z]+\.qml:[0-9]+.*(ReferenceError|TypeError)' '$WORK/program.log'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
