#!/usr/bin/env bash
# The save dialog of the real program as a user meets it, through a found message's "Save As" in
# the finder's preview (every save dialog of the program is the same component):
#  - its filter says what it saves, "E-mail (*.eml)";
#  - a double-click on a file that is there asks before replacing it: "Cancel" keeps the file and
#    goes back to the dialog with the name; "Replace" writes the message over it;
#  - the proposed name stays in "File name", with "Save" enabled, while the user moves into a
#    folder with a double-click and to another with Ctrl+L and its path, and the file is saved
#    there; a name typed instead stays as well;
#  - an absolute path typed as the name is the file written, not a path under the folder shown.
# Usage: save-dialog-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS="$HERE/../../../bench/corpus/make_corpus.py"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v sqlite3 >/dev/null 2>&1 || { echo "SKIP: sqlite3 is not installed"; exit 77; }

desktop_test_home "$OUT"
# A shown message's preview starts the web engine, whose own allocations the sanitizer would
# report at the quit, ending the program before it lets go of its socket.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
value_is() { [ "$(control read "$1" 2>/dev/null | tail -n +2)" = "$2" ]; }

python3 "$CORPUS" --out "$WORK/mbox" --messages 12 --folders 1 --seed 7 --forms mbox >/dev/null
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox "Mail Archive" "$WORK/mbox/mbox" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
# The user's folders, few enough that every row of the dialog's list is in sight.
PLACES="$WORK/places"
SAVED="$PLACES/saved mail"
INNER="$SAVED/Older mail"
OTHER="$PLACES/other place"
TYPED="$PLACES/typed #2"
mkdir -p "$INNER" "$OTHER" "$TYPED"
KEPT="$SAVED/kept.eml"
printf 'the user'"'"'s own 28 bytes.\n' >"$KEPT"
cp "$KEPT" "$WORK/kept-before.eml"
# The dialogs left in a folder of the user's, as the program remembers one.
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY));
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.ui.global.filedialog.dir', 'file://$SAVED');"

desktop_start "$WORK/desktop" || exit 1
desktop_program_start
check "My Backup Profiles is chosen in the sidebar" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
check "the card shows" desktop_wait 20 answer_has "Mail Archive" rows "$MAIN\tcardList"
check "the card's View Data is clicked" control_ok click "$MAIN\tviewDataButton"
check "the finder shows" desktop_wait 20 answer_has "qrc:/DatabaseFinderView.qml" read "$MAIN\tsidebar\tcontentView"
check "its folder pane shows the backup's folder" desktop_wait 30 answer_has "StoreFolderInfo" read "$MAIN\tfolder:Folder00\tentry"
check "the folder is chosen" control_ok invoke "$MAIN\tfolder:Folder00\tselect"
check "its messages are listed" desktop_wait 30 answer_has "12" read "$MAIN\tassetList\tcount"
check "the first message is chosen" control_ok invoke "$MAIN\tassetList\tincrementCurrentIndex"
check "the message shows" desktop_wait 20 sh -c "\"$CLIENT\" \"$SOCKET\" read '$MAIN\tsubject\ttext' | tail -n +2 | grep -q ."
SUBJECT=$(control read "$MAIN\tsubject\ttext" 2>/dev/null | tail -n +2)
FILE="$SUBJECT.eml"
python3 - "$WORK/mbox/mbox/Folder00.mbox" "$SUBJECT" "$WORK/expected.eml" <<'PY'
import mailbox, sys
box = mailbox.mbox(sys.argv[1])
for key, message in box.items():
    if message["Subject"] == sys.argv[2]:
        open(sys.argv[3], "wb").write(box.get_bytes(key))
        break
PY
check "the corpus holds the message \"$SUBJECT\"" test -s "$WORK/expected.eml"

save_as() {
  control_ok click "$MAIN\tmailMenuButton" || return 1
  desktop_wait 10 click_item "$MAIN" "text=Save As"
}
dialog_shown() { value_is "$MAIN\tfileNameTextField\tvisible" true; }
dialog_gone() { ! dialog_shown; }
name_is() { value_is "$MAIN\tfileNameTextField\ttext" "$1"; }
# A path as the dialog's file URLs write it: "%" and "#" encoded, the rest as it stands.
url_of() { local path=${1//%/%25}; echo "file://${path//#/%23}"; }
folder_is() { value_is "$MAIN\tsaveDialog\tshownFolder" "$(url_of "$1")"; }
save_enabled() { value_is "$MAIN\tfileDialogAcceptButton\tenabled" true; }
open_dialog() {
  check "Save As opens the save dialog ($1)" save_as
  check "the dialog asks for a name ($1)" desktop_wait 20 dialog_shown
}
# The row of the dialog's list that shows <path>, by the rows the dialog has made.
row_of() {
  local index file
  for index in $(seq 0 30); do
    file=$(control read "$MAIN\tfileDialogDelegate$index\tfile" 2>/dev/null | tail -n +2) || continue
    [ "$file" = "$(url_of "$1")" ] && { echo "fileDialogDelegate$index"; return 0; }
  done
  return 1
}
# A double-click on the dialog's row of <path>, as a user's comes.
double_click_row() {
  local row
  row=$(row_of "$1") || return 1
  click_item "$MAIN" "$row" 2
}
question_shown() { value_is "$MAIN\treplaceText\tvisible" true; }
question_gone() { ! question_shown; }
kept_untouched() { cmp -s "$KEPT" "$WORK/kept-before.eml"; }
type_name() {  # the field's text replaced by typing, as a user does
  control_ok focus "$MAIN\tfileNameTextField" || return 1
  xdotool key --delay 60 ctrl+a BackSpace
  xdotool type --delay 40 "$1"
  name_is "$1"
}

# 1. The filter, and a file that is there, chosen with a double-click.
open_dialog "a file that is there"
check "the filter says what is saved" desktop_wait 10 value_is "$MAIN\tnameFilterBox\tdisplayText" "E-mail (*.eml)"
check "the dialog shows the folder it was left in" desktop_wait 10 folder_is "$SAVED"
check "the file there is double-clicked" desktop_wait 20 double_click_row "$KEPT"
check "the program asks before replacing it" desktop_wait 20 question_shown
check "the question names the file" answer_has "A file named \"kept.eml\" already exists in \"$SAVED\"" read "$MAIN\treplaceText\ttext"
check "the file is untouched while it asks" kept_untouched
check "Cancel is clicked" control_ok click "$MAIN\tkeepFileButton"
check "the dialog comes back" desktop_wait 20 dialog_shown
check "the question is gone" desktop_wait 10 question_gone
check "it comes back with the file's name" desktop_wait 10 name_is "kept.eml"
check "it comes back in the same folder" folder_is "$SAVED"
check "Cancel kept the file" kept_untouched
check "the file is double-clicked again" desktop_wait 20 double_click_row "$KEPT"
check "the program asks again" desktop_wait 20 question_shown
check "Replace is clicked" control_ok click "$MAIN\treplaceFileButton"
check "the question and the dialog close" desktop_wait 20 sh -c "! \"$CLIENT\" \"$SOCKET\" read '$MAIN\treplaceText\tvisible' | grep -qx true && ! \"$CLIENT\" \"$SOCKET\" read '$MAIN\tfileNameTextField\tvisible' | grep -qx true"
check "Replace wrote the message over the file" desktop_wait 20 cmp -s "$KEPT" "$WORK/expected.eml"
check "no other file was written" test "$(ls -A "$SAVED" | wc -l)" = 2

# 2. The proposed name while the user moves between folders.
open_dialog "moving between folders"
check "the whole subject is proposed" desktop_wait 10 name_is "$FILE"
check "the folder is double-clicked" desktop_wait 20 double_click_row "$INNER"
check "the dialog shows the folder" desktop_wait 20 folder_is "$INNER"
check "the proposed name stays after the double-click" desktop_wait 10 name_is "$FILE"
check "Save stays enabled after the double-click" desktop_wait 10 save_enabled
check "the name field takes the focus" control_ok focus "$MAIN\tfileNameTextField"
xdotool key --delay 100 ctrl+l
check "Ctrl+L asks for a folder" desktop_wait 10 value_is "$MAIN\tfolderPathField\tactiveFocus" true
xdotool key --delay 60 ctrl+a BackSpace
xdotool type --delay 30 "$OTHER"
xdotool key Return
check "the dialog shows the folder typed after Ctrl+L" desktop_wait 20 folder_is "$OTHER"
check "the proposed name stays after Ctrl+L" desktop_wait 10 name_is "$FILE"
check "Save stays enabled after Ctrl+L" desktop_wait 10 save_enabled
check "Save is clicked" desktop_wait 10 click_item "$MAIN" "text=Save"
check "Save closes the dialog" desktop_wait 20 dialog_gone
check "the message is saved in the folder moved to" desktop_wait 20 cmp -s "$OTHER/$FILE" "$WORK/expected.eml"
check "nothing is saved in the folders passed" test ! -e "$INNER/$FILE" -a ! -e "$SAVED/$FILE"

# A typed name stays too, and the dialog opens where it was left.
open_dialog "a typed name"
check "the dialog opens in the folder last shown" desktop_wait 10 folder_is "$OTHER"
check "a name is typed" type_name "typed name.eml"
check "Save is enabled by the typing" desktop_wait 10 save_enabled
# Up into the folder above, then into one of its folders.
check "the dialog's up button is clicked" desktop_wait 10 click_item "$MAIN" "folderUpButton"
check "the dialog shows the folder above" desktop_wait 20 folder_is "$PLACES"
check "the typed name stays in the folder above" desktop_wait 10 name_is "typed name.eml"
check "the folder is double-clicked" desktop_wait 20 double_click_row "$TYPED"
check "the dialog shows that folder" desktop_wait 20 folder_is "$TYPED"
check "the typed name stays there" desktop_wait 10 name_is "typed name.eml"
check "Save stays enabled" desktop_wait 10 save_enabled
check "the name field takes the focus for Return" control_ok focus "$MAIN\tfileNameTextField"
xdotool key Return
check "Return closes the dialog" desktop_wait 20 dialog_gone
check "the message is saved under the typed name there" desktop_wait 20 cmp -s "$TYPED/typed name.eml" "$WORK/expected.eml"

# 3. An absolute path typed as the name.
ABSOLUTE="$INNER/absolute #3.eml"
open_dialog "an absolute path"
check "an absolute path is typed" type_name "$ABSOLUTE"
check "the name field takes the focus for Return" control_ok focus "$MAIN\tfileNameTextField"
xdotool key Return
check "Return closes the dialog" desktop_wait 20 dialog_gone
check "no error is shown" sh -c "! \"$CLIENT\" \"$SOCKET\" read '$MAIN\tsaveErrorText\tvisible' | grep -qx true"
control read "$MAIN\tsaveErrorText\ttext" 2>/dev/null | tail -n +2 | sed 's/^/  said: /'
check "the message is saved at the path typed" desktop_wait 20 cmp -s "$ABSOLUTE" "$WORK/expected.eml"
check "nothing is saved under the folder shown" test -z "$(find "$TYPED" -mindepth 1 ! -name 'typed name.eml' | head -1)"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"
desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- program output"; tail -40 "$WORK/program.log"
  echo "--- log"; tail -40 "$LOG" 2>/dev/null
fi
[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
exit $((FAILURES > 0))
