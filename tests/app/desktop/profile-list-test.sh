#!/usr/bin/env bash
# "My Backup Profiles" on the real program: a data folder seeded with an MBOX and an EML backup
# profile, an archived MBOX one, an MBOX one whose encrypted backup store's key is not held and an
# IMAP one whose server is down; the page chosen in the sidebar lists one card per profile in the
# list's order with its status; the locked card offers "Unlock"; the page is compared loosely with a
# reviewed picture; a backup started from the dashboard's item runs and, once ended, the MBOX card
# shows its new last-backup text.
# Usage: profile-list-test.sh <velmoor program> <seeding program> <output folder>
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
BULK_MESSAGES=${BULK_MESSAGES:-3000}

answer_has() { local text=$1; shift; control "$@" 2>/dev/null | tail -n +2 | grep -qF -- "$text"; }
item_shown() {  # item_shown <main window> <title>
  local list
  for list in notifications tasks activities; do
    control rows "$1\t$list/rows" 2>/dev/null | grep -qF "	title=$2	" && return 0
  done
  return 1
}
# One line per card: its name and the given property, in list order.
cards() {  # cards <property>
  control rows "$MAIN\tcardList" 2>/dev/null | tail -n +2 | python3 -c '
import sys
want = sys.argv[1]
for line in sys.stdin:
    fields = dict(f.split("=", 1) for f in line.rstrip("\n").split("\t") if "=" in f)
    print(fields.get("profileName", "?") + ": " + fields.get(want, "?"))
' "$1"
}
cards_are() {  # cards_are <property> <expected lines>
  [ "$(cards "$1")" = "$2" ]
}

# The profiles, each backed up once on an earlier day; the IMAP one's server was down then, and is
# still: its port is closed.
python3 "$CORPUS" --out "$WORK/mbox" --messages 8 --folders 2 --forms mbox >/dev/null
python3 "$CORPUS" --out "$WORK/eml" --messages 8 --folders 2 --forms files >/dev/null
python3 "$CORPUS" --out "$WORK/old" --messages 4 --folders 1 --forms mbox >/dev/null
DOWN_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$SEED" "$DATA" "$WORK/stores" \
  mbox-archived "Alpha Mail" "$WORK/old/mbox" mbox "Mail Archive" "$WORK/mbox/mbox" \
  eml "Saved Letters" "$WORK/eml/files" mbox-locked "Encrypted Mail" "$WORK/old/mbox" \
  imap-down "Company Account" "$DOWN_PORT:office:secret:/dev/null" >"$WORK/seed.txt" 2>&1
check "the data folder is seeded" grep -qx "SEED 0" "$WORK/seed.txt"
# A message the first backup has not seen, so that the next run has something to write.
printf '%s\n' "From ann@example.org Mon Jan  5 09:00:00 2026" "From: ann@example.org" "To: bob@example.org" \
  "Subject: After the first backup" "Message-ID: <after-first-backup@example.org>" \
  "Date: Mon, 5 Jan 2026 09:00:00 +0000" "" "Written after the first backup." "" >>"$WORK/mbox/mbox/Folder00.mbox"
# And many more in another folder, so that the run lasts long enough to be watched.
python3 - "$WORK/mbox/mbox/Folder01.mbox" "$BULK_MESSAGES" <<'EOF'
import sys
with open(sys.argv[1], "a") as out:
    for n in range(int(sys.argv[2])):
        out.write("From ann@example.org Tue Jan  6 09:00:00 2026\nFrom: ann@example.org\nTo: bob@example.org\n"
                  f"Subject: Bulk {n}\nMessage-ID: <bulk-{n}@example.org>\nDate: Tue, 6 Jan 2026 09:00:00 +0000\n\n"
                  + f"Line {n} of the bulk.\n" * 20 + "\n")
EOF

desktop_start "$WORK/desktop" || exit 1

desktop_program_start

check "My Backup Profiles is chosen in the sidebar" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
check "its page shows" desktop_wait 20 answer_has "qrc:/LocalProfilesView.qml" read "$MAIN\tsidebar\tcontentView"
ALL_READY=$(printf '%s\n' 'Company Account: Ready' 'Encrypted Mail: Ready' 'Mail Archive: Ready' \
  'Saved Letters: Ready' 'Alpha Mail: Ready')
check "one card per profile, in the list's order (the archived one last), each ready" desktop_wait 20 \
  cards_are profileStatus "$ALL_READY"
cards backupStatusDesc >"$OUT/status-texts.txt"
check "the IMAP card says its last run could not reach the server" \
  grep -qxF "Company Account: Backup operation interrupted. It will resume automatically." "$OUT/status-texts.txt"
card_uid() { cards profileUid | grep "^$1: " | cut -d' ' -f3; }
LOCKED=$(card_uid "Encrypted Mail")
check "the encrypted card offers Unlock" answer_has "true" read "$MAIN\tprofileCard:$LOCKED/unlockButton\tvisible"
check "... instead of its data" answer_has "false" read "$MAIN\tprofileCard:$LOCKED/viewDataButton\tvisible"
check "an open card offers no Unlock" answer_has "false" \
  read "$MAIN\tprofileCard:$(card_uid "Mail Archive")/unlockButton\tvisible"
check "the archived card says so" cards_are backupStatusDesc \
  "$(cards backupStatusDesc | sed '$d'; echo 'Alpha Mail: This profile is archived.')"
check "the cards describe their sources" desktop_wait 5 sh -c "\"$CLIENT\" \"$SOCKET\" rows '$MAIN\tcardList' | grep -q 'MBOX Files located at following path:'"
check "the Activities box is hidden while the page has no rows of its own" \
  answer_has "false" read "$MAIN\tactivities\tvisible"
check "the page looks as reviewed" grab_looks_like "$MAIN" "$OUT/profile-list.png" "$HERE/profile-list.png" 8000

# The colours the progress bars and count lines are drawn in, read while the page is shown:
# once the run has started there may be no time left to read them before it ends.
bar_colours() {
  local uid
  for uid in $(cards profileUid | awk '{ print $NF }'); do
    control read "$MAIN\tprofileCard:$uid/progressTrack\tcolor" | tail -n +2
    control read "$MAIN\tprofileCard:$uid/progressFill\tcolor" | tail -n +2
    control read "$MAIN\tprofileCard:$uid/progressText\tcolor" | tail -n +2
    control read "$MAIN\tprofileCard:$uid\tcolor" | tail -n +2
  done
}
COLOURS=$(bar_colours)
echo "  bar colours: $(echo $COLOURS)"
BEFORE=$(cards backupStatusDesc | grep '^Mail Archive: ')
check "the back button returns to the dashboard" control_ok click "$MAIN\tprofilesBackButton"
check "the dashboard is shown again" desktop_wait 10 answer_has "qrc:/DashView.qml" read "$MAIN\tsidebar\tcontentView"
# The dashboard's item that backs up the profiles.
backup_item() {
  local list
  for list in notifications tasks activities; do
    control rows "$MAIN\t$list/rows" 2>/dev/null | grep -o 'title=[0-9]* Active Backup Profiles' | head -1 | cut -d= -f2
  done | head -1
}
ITEM=$(for _ in $(seq 30); do t=$(backup_item); [ -n "$t" ] && { echo "$t"; break; }; sleep 1; done)
echo "  backup item: $ITEM"
check "the backup item shows" test -n "$ITEM"
# The last-backup text names the minute: the new run ends in a later one.
same_minute() { printf '%s' "$BEFORE" | grep -qF "$(date +'%I:%M %p')"; }
for _ in $(seq 70); do same_minute || break; sleep 1; done
check "the backup is started from its item" control_ok item "$ITEM"
check "My Backup Profiles is chosen again" \
  desktop_wait 20 control_ok invoke "$MAIN\tsidebar\thandleSelection\tMy Backup Profiles"
# While the run goes on, two grabs a second apart differ only in the progress bars of the running
# cards and in the counts below them: each differing pixel is, in both grabs, of a bar's colours
# (or a blend of them at the fill's edge), or of the count's text blended into the card.
only_bars_differ() {  # only_bars_differ <grab> <grab> <colours…>
  local first=$1 second=$2; shift 2
  convert "$first" "$second" -compose difference -composite -threshold 0 -separate -evaluate-sequence max "$OUT/bars-mask.png"
  python3 - "$first" "$second" "$OUT/bars-mask.png" "$@" <<'EOF'
import re, subprocess, sys
first, second, mask, colours = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
bars = []
for i in range(0, len(colours) - 1, 2):
    a, b = (tuple(int(c[k:k + 2], 16) for k in (1, 3, 5)) for c in colours[i:i + 2])
    bars.append((a, b))
def pixels(picture):
    text = subprocess.run(["convert", picture, mask, "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                           "sparse-color:-"], capture_output=True, text=True, check=True).stdout
    return {(int(m[1]), int(m[2])): tuple(int(float(v)) for v in m[3].split(",")[:3])
            for m in re.finditer(r"(\d+),(\d+),srgba?\(([^)]*)\)", text)}
def on_bar(colour):
    return any(all(min(a[k], b[k]) - 2 <= colour[k] <= max(a[k], b[k]) + 2 for k in range(3)) for a, b in bars)
before, after = pixels(first), pixels(second)
outside = [p for p in before if not (on_bar(before[p]) and on_bar(after.get(p, (-9, -9, -9))))]
print(f"  {len(before)} pixels differ between the grabs, {len(outside)} outside the progress bars"
      + (f" (first at {outside[0]})" if outside else ""))
sys.exit(0 if before and not outside else 1)
EOF
}
running() { cards profileStatus | grep -qxF "Mail Archive: Backup In Progress..."; }
check "the MBOX card runs" desktop_wait 30 running
grabs_show_progress() {
  control grab "$MAIN\t$OUT/running-1.png" >/dev/null && sleep 1 && control grab "$MAIN\t$OUT/running-2.png" >/dev/null &&
    running && only_bars_differ "$OUT/running-1.png" "$OUT/running-2.png" $COLOURS >"$OUT/bars.txt"
}
# Another card may start or end between the grabs, and on a busy machine one try (two grabs and
# their comparison) takes seconds: a few tries.
check "grabs a second apart differ only in the running cards' progress bars and counts" desktop_wait 60 grabs_show_progress
cat "$OUT/bars.txt" 2>/dev/null
changed() { local now; now=$(cards backupStatusDesc | grep '^Mail Archive: '); [ -n "$now" ] && [ "$now" != "$BEFORE" ]; }
check "once the run ended, the MBOX card shows its new last backup" desktop_wait 120 changed
check "the cards are ready again" desktop_wait 60 cards_are profileStatus "$ALL_READY"
{ cards profileStatus; cards backupStatusDesc; } >"$OUT/cards-at-end.txt"
check "the encrypted card's run failed, its key not held" \
  grep -q "^Encrypted Mail: Backup process failed on " "$OUT/cards-at-end.txt"
check "the encrypted card still offers Unlock" answer_has "true" read "$MAIN\tprofileCard:$LOCKED/unlockButton\tvisible"

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- cards at the end"; cat "$OUT/cards-at-end.txt"
  echo "--- seeding"; cat "$WORK/seed.txt"
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
fi
rm -rf "$WORK"
exit $((FAILURES > 0))
