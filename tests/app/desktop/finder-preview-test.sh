#!/usr/bin/env bash
# The finder's mail preview on the real program: a seeded profile of a mail with an inline cid
# picture, a remote picture at a loopback counting server and an attachment. Selecting the mail
# shows its picture and the remote-content bar while the server has seen no request; "enable"
# loads the remote picture once; "Open" on the attachment hands the desktop's handler (a recording
# stub) a read-only file; a clicked file: link reaches neither the handler nor the network, a web
# link reaches the handler. The pictures before and after "enable" match their reviewed references.
# Usage: finder-preview-test.sh <velmoor program> <seeding program> <output folder>
set -u
PROGRAM=$1
SEED=$2
OUT=$3
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
command -v compare >/dev/null 2>&1 || { echo "SKIP: compare (imagemagick) is not installed"; exit 77; }

desktop_test_home "$OUT"
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0
# The web engine refuses its sandbox to root (the containers the tests run in).

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
requests() { grep -c . "$WORK/requests.txt"; }

# The counting server and the mails that point at it.
: >"$WORK/requests.txt"
python3 "$HERE/counting_http_server.py" "$WORK/requests.txt" "$WORK/port.txt" &
SERVER=$!
check "the counting server listens" desktop_wait 10 test -s "$WORK/port.txt"
python3 "$HERE/make_preview_mails.py" "$WORK/mbox" "$(cat "$WORK/port.txt")"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox "Mail Archive" "$WORK/mbox" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"

# The desktop's handler is a stub that records what it is given and the file's mode.
mkdir -p "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s %s\n' "\$(stat -c %a "\$1")" "\$1" >> "$WORK/opened.txt"
STUB
chmod 700 "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

desktop_start "$WORK/desktop" || exit 1
VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" >>"$WORK/program.log" 2>&1 &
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
check "the search ends" desktop_wait 30 answer_has "false" read "$MAIN\tfinderView\tsearching"
check "both mails are listed" desktop_wait 10 answer_has "2" read "$MAIN\tassetList\tcount"

# The newest mail, the one with pictures, is selected.
check "the mail is selected" control_ok invoke "$MAIN\tassetList\tincrementCurrentIndex"
check "its view shows" desktop_wait 20 answer_has "Plan with picture" read "$MAIN\tsubject\ttext"
check "the remote-content bar shows" desktop_wait 20 answer_has "true" read "$MAIN\tremoteBar\tvisible"
sleep 2
check "the counting server has seen no request" test "$(requests)" -eq 0
check "the blocked mail looks as reviewed" grab_looks_like "$MAIN" "$OUT/finder-preview-blocked.png" "$HERE/finder-preview-blocked.png" 15000

check "enable is clicked" control_ok click "$MAIN\tenableRemoteButton"
check "the remote picture is loaded" desktop_wait 20 sh -c "[ \$(grep -c . '$WORK/requests.txt') -ge 1 ]"
check "the bar is gone" desktop_wait 10 answer_has "false" read "$MAIN\tremoteBar\tvisible"
sleep 2
check "exactly once" test "$(requests)" -eq 1
check "the enabled mail looks as reviewed" grab_looks_like "$MAIN" "$OUT/finder-preview-enabled.png" "$HERE/finder-preview-enabled.png" 15000

# Links in the body, clicked where the reviewed picture shows them: the file: link reaches
# neither the desktop's handler nor the network; the web link reaches the handler.
click_at() {  # click_at <x> <y> in the main window
  local win
  win=$(xdotool search --onlyvisible --pid "$APP" 2>/dev/null | while read -r w; do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$MAIN" ] && echo "$w"; done | head -1)
  [ -n "$win" ] && xdotool mousemove --window "$win" "$1" "$2" click 1
}
check "the file: link is clicked" click_at 853 364
sleep 3
check "the desktop's handler got nothing" test ! -s "$WORK/opened.txt"
check "the network saw nothing more" test "$(requests)" -eq 1
check "the web link is clicked" click_at 779 364
check "the web link reached the desktop's handler" desktop_wait 20 grep -qF "https://example.org/" "$WORK/opened.txt"
check "the mail is still shown" answer_has "Plan with picture" read "$MAIN\tsubject\ttext"

# Open: the attachment's file, read-only, goes to the desktop's handler.
check "the attachments are expanded" control_ok click "$MAIN\texpandAttachments"
check "Open is clicked" control_ok click "$MAIN\topenAttachment"
check "the handler got the attachment" desktop_wait 20 grep -q "notes.txt" "$WORK/opened.txt"
check "the file is read-only for its owner alone" grep -qE "^400 .*/notes\.txt$" "$WORK/opened.txt"
check "it holds the attachment" sh -c "[ \"\$(cat \"\$(grep 'notes.txt\$' '$WORK/opened.txt' | head -1 | cut -d' ' -f2-)\")\" = 'The notes.' ]"

# The viewer shows in place of "My Backup Profiles", whose entry stays selected: a click on the
# entry brings the profile list back.
check "My Backup Profiles is still the selected entry" answer_has "true" read "$MAIN\tsidebarItem_My Backup Profiles\tisSelected"
check "the entry is clicked" click_item "$MAIN" "sidebarItem_My Backup Profiles/row"
check "the profile list shows again" desktop_wait 20 answer_has "qrc:/LocalProfilesView.qml" read "$MAIN\tsidebar\tcontentView"
check "its card shows" desktop_wait 20 answer_has "Mail Archive" rows "$MAIN\tcardList"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
kill "$SERVER" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- seeding"; tail -20 "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
