#!/usr/bin/env bash
# "Add Backup" of a mail server account on the real program: the loopback Dovecot account, its
# Inbox, "Projects" and a tree below it (Alpha, Beta, Beta/Notes) filled with Python's imaplib
# APPEND, the harness's certificate authority trusted by the test build. "Email Server" → "IMAP
# Server", address, password, host and port typed, "Login", the folder chooser, the settings; on the
# first walk's folder page the boxes of the account's root and of Projects show ticked, then partly
# chosen while Notes is unticked with a click, then ticked again; that walk backs out of the settings
# and leaves no profile, no data folder and no key-chain entry. A second walk answers "Since
# Beginning": after the first backup the view cache's Message-IDs are those imaplib reads from every
# mailbox, the key
# chain keeps the password under Base64("orvane.velmoor.imaplogin|<user>") and no copy of it in
# clear is in the data folder, the logs or the process list. A third walk, "From Now Onwards" on the
# same account: its first backup copies nothing, and a message put there afterwards is copied by the
# next backup, and only that one.
# Usage: add-backup-imap-test.sh <velmoor program> <dovecot account program> <key-chain reader> <output folder>
set -u
PROGRAM=$1
ACCOUNT=$2
KEYCHAIN=$3
OUT=$4
HERE=$(cd "$(dirname "$0")" && pwd)
CHECK="$HERE/add_backup_check.py"
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
for tool in compare sqlite3 xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x /usr/sbin/dovecot ] || { echo "SKIP: dovecot is not installed"; exit 77; }

desktop_test_home "$OUT"
export HOME="$WORK/home"
mkdir -p "$HOME"
ADDRESS="alice@example.test"
PASSWORD="add-Pa55-w0rd-k7"
APP=
SERVER=

answer_is() { [ "$(control "${@:2}" 2>/dev/null)" = "$1" ]; }
stack_has() { control stack "$MAIN" 2>/dev/null | grep -qF "$1"; }
type_into() {  # type_into <item> <text>: keyboard focus to the item, its text selected and replaced
  control_ok focus "$MAIN\t$1" || return 1
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 15 --clearmodifiers -- "$2"
}
item_says() {  # item_says <title> <text>: a row of the dashboard's lists
  local list
  for list in notifications tasks activities; do
    control rows "$MAIN\t$list/rows" 2>/dev/null | grep -F "	title=$1	" | grep -qF -- "$2" && return 0
  done
  return 1
}
caches() { find "$DATA" -name orvane.previewcache -type f 2>/dev/null | sort; }
count_in() { sqlite3 -readonly "$1" "SELECT COUNT(*) FROM MessageDetailsV1" 2>/dev/null || echo 0; }
# Rows of the profile manager's own table, in whichever database of the data folder holds it.
profile_rows() {
  local file total=0 n
  while IFS= read -r file; do
    n=$(sqlite3 -readonly "$file" "SELECT COUNT(*) FROM 'VMRTeamProfileManager.ProfileInfoV1'" 2>/dev/null) || continue
    total=$((total + ${n:-0}))
  done < <(find "$DATA" -maxdepth 2 -type f -size +0 2>/dev/null)
  echo "$total"
}
# The data folder's folders and those of its agents, where each profile has its own.
data_folders() { find "$DATA" -mindepth 1 -maxdepth 2 -type d | sort; }
keychain_says() { KEYCHAIN_EXPECTED="$PASSWORD" "$KEYCHAIN" "$DATA" orvane.velmoor.imaplogin "$ADDRESS"; }
imap() { IMAP_PASSWORD="$PASSWORD" python3 "$CHECK" "$@"; }
# The password in the command line of any process (read from /proc; never on our own).
password_in_ps() {
  SECRET="$PASSWORD" python3 -c '
import glob, os, sys
secret = os.environ["SECRET"].encode()
for path in glob.glob("/proc/[0-9]*/cmdline"):
    try:
        if secret in open(path, "rb").read():
            sys.exit(0)
    except OSError:
        pass
sys.exit(1)'
}
password_not_in_ps() { ! password_in_ps; }
# The password in any file given, searched for from a private file rather than a command line.
password_in_files() { grep -rqaF -f "$WORK/secret" -- "$@"; }
password_not_in_files() { ! password_in_files "$@"; }
keychain_same() { [ "$(keychain_says)" = "ENTRY same" ]; }
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  [ -n "$SERVER" ] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

finish() {  # quits the program, reports and ends the test
  [ "$FAILURES" -eq 0 ] || for list in notifications tasks activities; do control rows "$MAIN\t$list/rows" 2>/dev/null; done
  control_ok tray Quit
  check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
  check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"
  check "the password is in no file after quitting" password_not_in_files "$DATA" "$WORK/program.log"
  if [ "$FAILURES" -ne 0 ]; then
    echo "--- chooser rows"; cat "$OUT"/chooser-*.txt 2>/dev/null
    echo "--- program output"; tail -40 "$WORK/program.log"
    echo "--- log"; tail -60 "$LOG" 2>/dev/null
  fi
  trap - EXIT
  cleanup
  [ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
  exit $((FAILURES > 0))
}
# The chooser's folder rows under the account's root.
chooser_tree() { control rows "$MAIN\tstoreList/folders:$ADDRESS" 2>/dev/null | tail -n +2; }
# Runs one step of a walk; says which one stopped it.
step() { "$@" && return 0; echo "  the step stopped: $*" | tr '\t' ' '; control stack "$MAIN" 2>/dev/null | sed 's/^/    /'; control grab "$MAIN\t$OUT/stopped-$WALKS.png" >/dev/null; return 1; }
# From the activity item through the server step to the folder page; the chooser's rows are kept
# in $OUT/chooser-<n>.txt.
WALKS=0
to_chooser() {
  WALKS=$((WALKS + 1))
  step control_ok item "Setup a new backup now" || return 1
  step desktop_wait 10 stack_has "qrc:/IconSelectionView.qml" || return 1
  step control_ok invoke "$MAIN\ticonSelection\thandleItemSelection\tserver" || return 1
  # The provider tiles of the server step, picked from the keyboard as a user may.
  step desktop_wait 10 control_ok focus "$MAIN\tentry_server.imap.others" || return 1
  xdotool key --clearmodifiers Return
  step desktop_wait 10 stack_has "qrc:/MailServerSettingsView.qml" || return 1
  step type_into emailField "$ADDRESS" || return 1
  step type_into passwordField "$PASSWORD" || return 1
  step control_ok click "$MAIN\tmanualButton" || return 1
  step desktop_wait 10 answer_is "$(printf 'OK\n993')" read "$MAIN\tportField\ttext" || return 1
  step type_into hostField "127.0.0.1" || return 1
  step type_into portField "$PORT" || return 1
  step desktop_wait 10 answer_is "$(printf 'OK\n%s' "$PORT")" read "$MAIN\tportField\ttext" || return 1
  step control_ok click "$MAIN\tloginButton" || return 1
  step desktop_wait 60 stack_has "qrc:/StoreContentView.qml" || return 1
  chooser_has_projects() { chooser_tree | grep -q "name=Projects"; }
  step desktop_wait 30 chooser_has_projects || return 1
  chooser_tree >"$OUT/chooser-$WALKS.txt"
}
# From the folder page on to the new profile's settings.
from_chooser() {
  step desktop_wait 10 answer_is "$(printf 'OK\nContinue')" read "$MAIN\tstoreContentView/actionButton\ttext" || return 1
  step control_ok click "$MAIN\tstoreContentView/actionButton" || return 1
  step desktop_wait 20 stack_has "qrc:/ProfileSettingsView.qml" || return 1
}
to_settings() { to_chooser && from_chooser; }
# "Choose a Space" on the local disk, the folder dialog answered with <folder>.
choose_folder() {
  local row
  mkdir -p "$1"
  row=$(control rows "$MAIN\tstorageMenu" 2>/dev/null | tail -n +2 | grep -n "On My Computer" | head -1 | cut -d: -f1)
  control_ok click "$MAIN\taddStorage" || return 1
  control_ok invoke "$MAIN\tprofileSettingsView\thandleSpaceAddition\t$(( ${row:-1} - 1 ))" || return 1
  desktop_wait 20 control_ok file "$MAIN\t$1" || return 1
  desktop_wait 30 sh -c "[ \$(\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tstorageGroups' 2>/dev/null | tail -n +2 | grep -c .) -eq 1 ]"
}
workflow_gone() { ! control stack "$MAIN" 2>/dev/null | grep -qE "IconSelectionView|MailServerSettingsView|StoreContentView|ProfileSettingsView"; }
# Saves the settings and answers the question of the backup's start with <button>.
save_with() {
  step control_ok click "$MAIN\tsaveButton" || return 1
  step desktop_wait 10 answer_is "$(printf 'OK\n%s' "$2")" read "$MAIN\tpopupLoader/$1\ttext" || return 1
  step control_ok click "$MAIN\tpopupLoader/$1" || return 1
  step desktop_wait 60 workflow_gone
}

(umask 077; printf '%s\n' "$PASSWORD" >"$WORK/secret")
mkfifo "$WORK/server.out"
DOVECOT_IMAPS=1 DOVECOT_PASSWORD="$PASSWORD" "$ACCOUNT" "$ADDRESS" 0 >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER=$!
read -r _ PORT CA _ <"$WORK/server.out"
check "the Dovecot account is served" test -n "${CA:-}"
[ -n "${CA:-}" ] || { cat "$WORK/server.err"; exit 1; }
check "the Inbox is filled with imaplib" imap append "$PORT" "$CA" "$ADDRESS" INBOX inbox-1 inbox-2 inbox-3 inbox-4
check "Projects is filled with imaplib" imap append "$PORT" "$CA" "$ADDRESS" Projects projects-1 projects-2
# A tree below Projects, each folder with a message of its own ("." is Dovecot's separator here).
TREE="Projects.Alpha Projects.Beta Projects.Beta.Notes"
for folder in $TREE; do
  check "$folder is filled with imaplib" imap append "$PORT" "$CA" "$ADDRESS" "$folder" "$(echo "${folder##*.}" | tr A-Z a-z)-1"
done

mkdir -p "$DATA"
sqlite3 "$DATA/.preferences" "CREATE TABLE IF NOT EXISTS AppPreferences (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, KEY TEXT, VALUE BLOB, UNIQUE(KEY));
INSERT OR REPLACE INTO AppPreferences (KEY, VALUE) VALUES ('com.orvane.licenseagreed', 'true');"

desktop_start "$WORK/desktop" || exit 1
# desktop_start sets its own EXIT trap: ours, which stops the Dovecot account too, comes back.
trap cleanup EXIT
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$CA" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title

# 1. Backing out of the settings page.
FOLDERS_BEFORE=$(data_folders)
check "the first walk reaches the folder page" to_chooser
check "the chooser lists Inbox and Projects ticked" \
  sh -c "grep -qiE 'name=Inbox.*selected=true' '$OUT/chooser-1.txt' && grep -q 'name=Projects.*selected=true' '$OUT/chooser-1.txt'"
# Each line's box shows its branch (2 ticked, 1 partly chosen, 0 unticked): every folder ticked,
# the account's root and Projects show ticked; a child unticked with a click on its line leaves
# every line above it partly chosen, and its sibling branch ticked; ticked again, all are ticked.
marks() {
  local line mark
  for line in "$ADDRESS" Projects Alpha Beta Notes; do
    mark=$(control read "$MAIN\tfolder:$line\tcheckMark" 2>/dev/null | tail -n +2)
    printf '%s=%s ' "$line" "${mark:-?}"
  done
}
marks_are() { [ "$(marks)" = "$1" ]; }
tree_shown() { control read "$MAIN\tfolder:Notes\tcheckMark" 2>/dev/null | tail -n +2 | grep -q .; }
check "the tree below Projects is shown" desktop_wait 30 tree_shown
echo "  marks: $(marks)"
ALL_TICKED="$ADDRESS=2 Projects=2 Alpha=2 Beta=2 Notes=2 "
check "with every folder ticked the root and Projects show ticked" desktop_wait 10 marks_are "$ALL_TICKED"
check "Notes is unticked with a click on its line" desktop_wait 10 click_item "$MAIN" "folder:Notes/folderLine"
check "its parents show partly chosen" desktop_wait 10 marks_are "$ADDRESS=1 Projects=1 Alpha=2 Beta=1 Notes=0 "
echo "  marks: $(marks)"
check "the partly chosen tree looks as reviewed" \
  grab_looks_like "$MAIN" "$OUT/imap-tree-partly.png" "$HERE/imap-tree-partly.png" 4000
check "Notes is ticked again with a click" click_item "$MAIN" "folder:Notes/folderLine"
check "every line shows ticked again" desktop_wait 10 marks_are "$ALL_TICKED"
check "the first walk reaches the settings" from_chooser
check "the settings name the account" \
  desktop_wait 10 answer_is "$(printf 'OK\nE-Mail Account: %s Backup' "$ADDRESS")" read "$MAIN\tnameField\ttext"
check "the key chain holds the signed-in account meanwhile" keychain_same
# One Back a page: the next is pressed once the stack has changed, however long that takes.
stack_changed() { [ "$(control stack "$MAIN" 2>/dev/null)" != "$1" ]; }
for _ in 1 2 3 4 5 6 7 8; do
  workflow_gone && break
  pages=$(control stack "$MAIN" 2>/dev/null)
  control_ok click "$MAIN\tdecoratedWorkflow/backButton"
  desktop_wait 20 stack_changed "$pages"
done
check "backing out ends the workflow" desktop_wait 10 workflow_gone
check "no profile is left" test "$(profile_rows)" -eq 0
check "no data folder is left" test "$(data_folders)" = "$FOLDERS_BEFORE"
check "no key-chain entry is left" test "$(keychain_says)" = "ENTRY none"
[ "$FAILURES" -eq 0 ] || finish

# 2. "Since Beginning".
check "the second walk reaches the settings" to_settings
check "a storage folder is chosen" choose_folder "$WORK/archives-1"
check "Save answers Since Beginning" save_with actionButton "Since Beginning"
NAME1="E-Mail Account: $ADDRESS Backup"
check "the first backup ends" desktop_wait 120 item_says "$NAME1" "successfully completed"
check "the profile manager's database lists the profile" test "$(profile_rows)" -eq 1
CACHE1=$(caches | head -n 1)
check "the profile has its view cache" test -n "$CACHE1"
[ "$FAILURES" -eq 0 ] || finish
check "its Message-IDs are those of every mailbox" imap imap "$CACHE1" "$PORT" "$CA" "$ADDRESS" INBOX Projects $TREE
check "the archives are in the chosen folder" sh -c "[ -n \"\$(find '$WORK/archives-1' -type f -size +0 | head -1)\" ]"
check "the key chain keeps the password under the account's key" keychain_same
check "the password is in no file of the data folder nor the logs" password_not_in_files "$DATA" "$WORK/program.log"
check "the password is in no process's command line" password_not_in_ps

# 3. "From Now Onwards" on a second profile of the same account.
check "the third walk reaches the settings" to_settings
NAME2=$(control read "$MAIN\tnameField\ttext" 2>/dev/null | tail -n +2)
echo "  second profile: $NAME2"
check "it gets a name of its own" sh -c "[ -n '$NAME2' ] && [ '$NAME2' != '$NAME1' ]"
check "a storage folder is chosen" choose_folder "$WORK/archives-2"
check "Save answers From Now Onwards" save_with auxButton "From Now Onwards"
[ "$FAILURES" -eq 0 ] || finish
check "its first backup ends" desktop_wait 120 item_says "$NAME2" "successfully completed"
check "the profile manager's database lists both profiles" test "$(profile_rows)" -eq 2
CACHE2=$(caches | grep -vxF "$CACHE1" | head -n 1)
echo "  view caches: $(caches | tr '\n' ' ')"
check "its first backup copied nothing" test "$(count_in "${CACHE2:-/nonexistent}")" -eq 0
# The first run's record, read before the message is there: no run of the profile is due until
# then. The record keeps its run's end to the second ("SSTTTTTTTT", the time in hexadecimal), so
# the message is put there once that second has passed: the run that copies it then writes a
# record of its own.
FIRST_RUN=$(profile_column "$NAME2" 4)
past_first_run() { [ -n "$FIRST_RUN" ] && [ "$(date +%s)" -gt "$((16#${FIRST_RUN:2}))" ]; }
check "the first run's second has passed" desktop_wait 5 past_first_run
check "a message arrives afterwards" imap append "$PORT" "$CA" "$ADDRESS" INBOX after-now
check "the next backups start from their item" control_ok item "2 Active Backup Profiles"
arrived() { [ -n "$CACHE2" ] && [ "$(count_in "$CACHE2")" -ge 1 ]; }
check "the next backup copies it" desktop_wait 120 arrived
# The server's IDLE starts a backup as soon as the message is there, and the item's press another:
# a record read after the message was put there may already be the first of those runs', and the
# press's run may end within that same second, leaving the record as read. Whichever run copied
# the message, its end has replaced the first run's record and made the profile Ready again.
check "the next backup ends" desktop_wait 120 run_ended "$NAME2" "$FIRST_RUN"
check "and only it" test "$(python3 "$CHECK" ids "$CACHE2" | tr '\n' ' ')" = "after-now@example.org "
check "the first profile has it too" desktop_wait 60 sh -c "[ \$(sqlite3 -readonly '$CACHE1' 'SELECT COUNT(*) FROM MessageDetailsV1') -eq 10 ]"

finish
