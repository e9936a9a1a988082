#!/usr/bin/env bash
# The profile log on the real program: a data folder seeded with one backed-up MBOX profile whose
# backup folder is then replaced by a plain file (a missing mbox source opens as an empty folder
# tree, so it is the backup store that cannot be opened); the backup started from the dashboard ends with the
# profile's error item, whose action opens "Velmoor Profile Log - <name>". Its list shows the
# profile's log file line for line, also while a second backup (the folder put back) appends to it;
# "Clear Log" empties the list. The cleared window is compared loosely with a reviewed picture.
# Usage: profile-log-test.sh <velmoor program> <seeding program> <output folder>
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
NAME="Mail"
LOGWIN="Velmoor Profile Log - $NAME"

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
item_shown() {  # item_shown <main window> <title>
  local list
  for list in notifications tasks activities; do
    control rows "$1\t$list/rows" 2>/dev/null | grep -qF "	title=$2	" && return 0
  done
  return 1
}
# The log list's rows against the log file's lines: a row is its line's text with the answer's
# escapes, its line end (if the row keeps one) left out.
rows_are_log() {
  control rows "$MAIN\tlogLines" >"$WORK/rows.txt" 2>/dev/null || return 1
  python3 - "$PROFILE_LOG" "$WORK/rows.txt" <<'EOF'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-8", "replace").lstrip("\ufeff")
lines = re.split(r"\r\n|\n|\r", text)
if lines and lines[-1] == "":
    lines.pop()
want = [line.replace("\\", "\\\\").replace("\t", "\\t") for line in lines]
rows = open(sys.argv[2], encoding="utf-8", errors="replace").read().split("\n")[1:]
if rows and rows[-1] == "":
    rows.pop()
if rows:
    rows[0] = rows[0].lstrip("\ufeff")
got = [re.sub(r"(\\r\\n|\\n|\\r)$", "", row) for row in rows]
sys.exit(0 if got == want and want else 1)
EOF
}
rows_count_is() {
  local got
  got=$(control rows "$MAIN\tlogLines" 2>/dev/null | tail -n +2 | grep -c .)
  [ "$got" -eq "$1" ]
}

# The seeded data folder: the agreement accepted and one MBOX profile backed up once.
python3 "$CORPUS" --out "$WORK/corpus" --messages 12 --folders 2 --forms mbox >/dev/null
MAIL="$WORK/corpus/mbox"
# Seeded before the desktop starts, as an earlier day's program would have left it.
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" mbox "$NAME" "$MAIL" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
PROFILE_LOG="$(sed -n "s/^PROFILE $NAME	//p" "$WORK/seed.txt")/orvane.profile.log"
check "the first backup wrote the profile's log" test -s "$PROFILE_LOG"
BACKUP="$WORK/stores/0/backup"
mv "$BACKUP" "$BACKUP.away"
: >"$BACKUP"
# A message the first backup has not seen, so that the run has something to write.
printf '%s\n' "From ann@example.org Mon Jan  5 09:00:00 2026" "From: ann@example.org" "To: bob@example.org" \
  "Subject: After the first backup" "Message-ID: <after-first-backup@example.org>" \
  "Date: Mon, 5 Jan 2026 09:00:00 +0000" "" "Written after the first backup." "" >>"$MAIL/Folder00.mbox"

desktop_start "$WORK/desktop" || exit 1

VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows without asking for the agreement" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "no agreement window was shown" sh -c "! \"$CLIENT\" \"$SOCKET\" shown | grep -qF 'License Agreement'"
check "the main window answers" desktop_wait 60 read_main_title

check "the profile's backup item shows" desktop_wait 30 item_shown "$MAIN" "1 Active Backup Profile"
check "the backup is started from its item" control_ok item "1 Active Backup Profile"
# The failed write is reported by the backup store's periodic flush, which warns on every fifth of
# its half-minute ticks: up to two and a half minutes after the run.
check "the run without its backup folder ends with the profile's error item" \
  desktop_wait 200 item_shown "$MAIN" "Errors in profile: $NAME"
check "the error item's action runs" control_ok item "Errors in profile: $NAME"
check "the profile log opens" desktop_wait 30 answer_has "qrc:/LogView.qml	LogViewModel" stack "$MAIN"
check "it is titled by its profile" answer_has "$LOGWIN" read "$MAIN\tdecoratedWorkflow\ttitle"
check "the list is the log file, line for line" desktop_wait 10 rows_are_log

# A second backup, its folder back in place, appends to the log while the window is open.
rm -f "$BACKUP"
mv "$BACKUP.away" "$BACKUP"
LINES_BEFORE=$(grep -c '' "$PROFILE_LOG")
RUN_BEFORE=$(profile_column "$NAME" 4)
check "the second backup is started" control_ok item "1 Active Backup Profile"
grew() { [ "$(grep -c '' "$PROFILE_LOG")" -gt "$LINES_BEFORE" ]; }
check "the second backup appends to the log" desktop_wait 60 grew
check "the list follows the appended lines" desktop_wait 30 rows_are_log
# The run may still be writing: compare again once the program says it has ended.
check "the second backup ends" desktop_wait 120 run_ended "$NAME" "$RUN_BEFORE"
check "the list equals the log once the run ended" desktop_wait 10 rows_are_log

check "Clear Log is pressed" control_ok click "$MAIN\tClear Log"
check "clearing empties the list" desktop_wait 10 rows_count_is 0
check "the cleared log file is empty" desktop_wait 10 sh -c "[ ! -s '$PROFILE_LOG' ]"
# Pictured once cleared: the lines themselves (time stamps, the temporary folder's name, the order
# in which the failing run's messages land) differ from run to run, and the rows are compared above.
check "the profile log looks as reviewed" grab_looks_like "$MAIN" "$OUT/profile-log.png" "$HERE/profile-log.png" 3000

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; cat "$WORK/program.log"
  echo "--- log"; cat "$LOG" 2>/dev/null
  echo "--- profile log"; cat "$PROFILE_LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
