#!/usr/bin/env bash
# scripts/screenshot.sh captures the private display of the ./run.sh still running, says which
# display it captured, forgets the record of a run that has gone, and takes a display it is given.
# Usage: screenshot-test.sh <source root>
set -u
ROOT=$1
source "$ROOT/tests/support/desktop-session.sh"
desktop_require || exit 77

WORK=$(mktemp -d)
desktop_start "$WORK/desktop" || exit 1
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
PRIVATE=$DISPLAY
# A run that is still going (this sleep stands for its shell) and one that was killed long ago.
sleep 300 &
LIVE=$!
echo "$PRIVATE" >"$XDG_RUNTIME_DIR/velmoor-run-display.$LIVE"
sleep 0.1 &
GONE=$!
wait "$GONE"
echo ":4242" >"$XDG_RUNTIME_DIR/velmoor-run-display.$GONE"
touch -d '+1 min' "$XDG_RUNTIME_DIR/velmoor-run-display.$GONE"  # the newest record, but stale

OUTPUT=$(cd "$WORK" && env -u DISPLAY "$ROOT/scripts/screenshot.sh" shot.png 2>&1)
echo "$OUTPUT"
check "the live run's display is captured" test -s "$WORK/shot.png"
check "the output names the display" grep -qx "Saved shot.png from display $PRIVATE" <<<"$OUTPUT"
check "the stale record is gone" test ! -e "$XDG_RUNTIME_DIR/velmoor-run-display.$GONE"
check "the live record stays" test -e "$XDG_RUNTIME_DIR/velmoor-run-display.$LIVE"

OUTPUT=$(cd "$WORK" && "$ROOT/scripts/screenshot.sh" given.png "$PRIVATE" 2>&1)
check "a given display is captured and named" grep -qx "Saved given.png from display $PRIVATE" <<<"$OUTPUT"
check "its picture is there" test -s "$WORK/given.png"

kill "$LIVE" 2>/dev/null
wait "$LIVE" 2>/dev/null
desktop_stop
rm -rf "$WORK"
exit $((FAILURES > 0))
