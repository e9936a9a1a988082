#!/usr/bin/env bash
# The password sign-in window on the real program: a data folder seeded with one IMAP backup
# profile of a loopback Dovecot account, backed up once; the account's password then changes, so
# the stored one is wrong. The backup started from the dashboard asks in the window
# "IMAP authentication: <user>"; the new password typed there completes the run, and a second
# run needs no prompt (the key chain now holds it). Neither password shows in clear in the
# process list, the program's logs or its databases. A third run, the password wrong again, is
# ended by the tray's Quit while the window is open: the program exits with 0 and closed the
# prompt before its tasks. The window with a typed (masked) password is compared loosely with a
# reviewed picture.
# Usage: sign-in-test.sh <velmoor program> <seeding program> <dovecot account program> <output folder>
set -u
PROGRAM=$1
SEED=$2
ACCOUNT=$3
OUT=$4
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v compare >/dev/null 2>&1 || { echo "SKIP: compare (imagemagick) is not installed"; exit 77; }
[ -x /usr/sbin/dovecot ] || { echo "SKIP: dovecot is not installed"; exit 77; }

desktop_test_home "$OUT"
NAME="Work mail"
USER_NAME="alice"
# Each run's own passwords (of one length, as the reviewed picture was taken with): the check that
# a password is in no process's arguments reads the whole machine's process list, where another
# run of this test may be typing the same words.
RUN_KEY=$(tr -dc 'a-z0-9' </dev/urandom | head -c 7)
OLD_PASSWORD="old-Pa55-${RUN_KEY}"
NEW_PASSWORD="new-Pa55-${RUN_KEY}"
THIRD_PASSWORD="thd-Pa55-${RUN_KEY}"
MESSAGES=7
PROMPT="IMAP authentication: $USER_NAME"
APP=
SERVER=

no_window() { ! has_window "$1"; }
item_shown() {  # item_shown <main window> <title>
  local list
  for list in notifications tasks activities; do
    control rows "$1\t$list/rows" 2>/dev/null | grep -qF "	title=$2	" && return 0
  done
  return 1
}
in_order() {  # in_order <file> <line...>: each line appears, after the one before it
  local file=$1 at=0 found; shift
  for text in "$@"; do
    found=$(tail -n +$((at + 1)) "$file" | grep -n -F -m1 "$text" | cut -d: -f1)
    [ -n "$found" ] || { echo "  missing in order: $text"; return 1; }
    at=$((at + found))
  done
}
# Dovecot reads the passwd file again only when its time or size changed: a rewrite in the same
# second as the last one, with a password of the same length, would go unseen. Its time is moved
# on past every time the file had.
set_password() {
  local last now
  last=$(stat -c %Y "$PASSWD")
  sed -i "s/^$USER_NAME:{PLAIN}[^:]*:/$USER_NAME:{PLAIN}$1:/" "$PASSWD"
  now=$(date +%s)
  touch -d "@$(( (last > now ? last : now) + 2 ))" "$PASSWD"
}
# The account's messages, as an IMAP client counts them.
account_count() {
  python3 - "$PORT" "$USER_NAME" "$1" <<'EOF'
import imaplib, re, sys
imap = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
imap.login(sys.argv[2], sys.argv[3])
total = 0
for line in imap.list()[1]:
    name = re.match(r'\((.*?)\) (?:"[^"]*"|NIL) (.*)$', line.decode()).group(2)
    status, data = imap.select(name, readonly=True)
    if status == "OK":
        total += int(data[0])
imap.logout()
print(total)
EOF
}
profile_log_lines() { grep -c '' "$PROFILE_LOG" 2>/dev/null || echo 0; }
log_grew_since() { [ "$(profile_log_lines)" -gt "$1" ]; }
finished_since() {  # the profile log has a run's last line after line <n>
  tail -n +$(($1 + 1)) "$PROFILE_LOG" 2>/dev/null | grep -q "$2"
}
secret_nowhere() {  # secret_nowhere <secret>: not in the process list, the logs or the data folder
  if ps -eo args | grep -v grep | grep -qF -- "$1"; then echo "  in the process list"; return 1; fi
  if grep -rqaF -- "$1" "$DATA" "$WORK/program.log" "$WORK/program2.log" 2>/dev/null; then
    echo "  in: $(grep -rlaF -- "$1" "$DATA" "$WORK/program.log" "$WORK/program2.log" 2>/dev/null | tr '\n' ' ')"
    return 1
  fi
}
cleanup() {
  [ -n "$APP" ] && kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
  [ -n "$SERVER" ] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  desktop_stop
}
trap cleanup EXIT

# The account, and the data folder seeded over it with the old password.
mkfifo "$WORK/server.out"
DOVECOT_PASSWORD="$OLD_PASSWORD" "$ACCOUNT" "$USER_NAME" "$MESSAGES" >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER=$!
read -r _ PORT CA PASSWD <"$WORK/server.out"
check "the Dovecot account is served" test -n "${PASSWD:-}"
[ -n "${PASSWD:-}" ] || { cat "$WORK/server.err"; exit 1; }
EXPECTED=$(account_count "$OLD_PASSWORD")
check "the account holds the messages" test "$EXPECTED" = "$MESSAGES"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" imap "$NAME" \
  "$PORT:$USER_NAME:$OLD_PASSWORD:$CA" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
PROFILE_LOG="$(sed -n "s/^PROFILE $NAME	//p" "$WORK/seed.txt")/orvane.profile.log"
set_password "$NEW_PASSWORD"
# New mail after the first backup, so that the prompted run has something to store.
append_mail() {
  python3 - "$PORT" "$USER_NAME" "$NEW_PASSWORD" <<'EOF'
import imaplib, sys
imap = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
imap.login(sys.argv[2], sys.argv[3])
for index in range(3):
    body = ("From: Bob <bob@example.org>\r\nTo: Alice <alice@example.org>\r\nSubject: after %d\r\n"
            "Date: Wed, 02 Dec 2026 10:00:00 +0000\r\nMessage-ID: <after-%d@example.org>\r\n\r\nLater mail %d.\r\n"
            % (index, index, index))
    imap.append("INBOX", None, None, body.encode())
imap.logout()
EOF
}
# Dovecot takes the rewritten passwd file on its next look.
check "new mail arrives in the account" desktop_wait 15 append_mail
EXPECTED=$(account_count "$NEW_PASSWORD")
check "the account holds the new mail too" test "$EXPECTED" = $((MESSAGES + 3))
check "the stored password no longer logs in" sh -c "! python3 -c \"import imaplib; imaplib.IMAP4('127.0.0.1', $PORT).login('$USER_NAME', '$OLD_PASSWORD')\" 2>/dev/null"

desktop_start "$WORK/desktop" || exit 1
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" VELMOOR_TEST_CA_FILE="$CA" "$PROGRAM" >"$WORK/program.log" 2>&1 &
APP=$!
check "the main window shows" desktop_wait 60 has_main
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the main window answers" desktop_wait 60 read_main_title
check "the profile's backup item shows" desktop_wait 30 item_shown "$MAIN" "1 Active Backup Profile"

# The run asks for the password.
BEFORE=$(profile_log_lines)
check "the backup is started from its item" control_ok item "1 Active Backup Profile"
check "the sign-in window opens" desktop_wait 60 has_window "$PROMPT"
check "it shows the account, read-only" sh -c "\"$CLIENT\" \"$SOCKET\" read \"$PROMPT\tuserField\ttext\" | grep -qx '$USER_NAME'"
check "the account cannot be edited" sh -c "\"$CLIENT\" \"$SOCKET\" read \"$PROMPT\tuserField\treadOnly\" | grep -qx true"
check "the password field takes the focus" control_ok focus "$PROMPT\tpasswordField"
xdotool type --delay 20 "$NEW_PASSWORD"
check "the window looks as reviewed" grab_looks_like "$PROMPT" "$OUT/sign-in.png" "$HERE/sign-in.png" 3000
xdotool key Return
check "the window closes" desktop_wait 30 no_window "$PROMPT"
check "the run completes" desktop_wait 120 finished_since "$BEFORE" "successfully completed"
archived() { [ "$(sqlite3 "$WORK/stores/0/cache" 'SELECT COUNT(*) FROM MessageDetailsV1;' 2>/dev/null)" = "$EXPECTED" ]; }
check "the archive holds every message of the account" desktop_wait 30 archived

# The key chain holds the new password: a second run signs in without a window.
BEFORE=$(profile_log_lines)
check "a second backup is started" control_ok item "1 Active Backup Profile"
check "the second run completes" desktop_wait 120 finished_since "$BEFORE" "successfully completed"
check "it asked for nothing" no_window "$PROMPT"
check "the new password is nowhere in clear" secret_nowhere "$NEW_PASSWORD"
check "the old password is nowhere in clear" secret_nowhere "$OLD_PASSWORD"

# The password changes again; Quit while the window asks for it. A click while a run is still
# ending joins that run, so the third waits for the program to say it has ended.
set_password "$THIRD_PASSWORD"
check "the second backup has ended" desktop_wait 60 run_ended "$NAME"
ask_again() { control_ok item "1 Active Backup Profile" && desktop_wait 15 has_window "$PROMPT"; }
check "a third backup asks for the password again" desktop_wait 60 ask_again
control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
wait "$APP" 2>/dev/null
CODE=$?
check "the program exits with 0" test "$CODE" = 0
check "the prompt closed before the tasks did" in_order "$LOG" "orvane.velmoor.imaplogin sign-in prompt closed" \
  "app tasks closed"
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -80 "$LOG" 2>/dev/null
  echo "--- profile log"; tail -40 "$PROFILE_LOG" 2>/dev/null
fi
trap - EXIT
cleanup
[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $WORK" || rm -rf "$WORK"
exit $((FAILURES > 0))
