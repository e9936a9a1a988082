#!/usr/bin/env bash
# Saves the screen Velmoor runs on and says which display that was: the given display, else the
# private display of the latest ./run.sh still running (each run records its own), else $DISPLAY.
# Usage: scripts/screenshot.sh [file.png] [display]   (default file: velmoor-screen.png)
set -euo pipefail
FILE=${1:-velmoor-screen.png}
CHOSEN=${2:-}
RECORDS="${XDG_RUNTIME_DIR:-/tmp}"
# The records of runs still going, newest first; a run that was killed leaves a stale one.
declare -a LIVE=()
while IFS= read -r record; do
  pid=${record##*.}
  if kill -0 "$pid" 2>/dev/null; then LIVE+=("$(head -1 "$record")"); else rm -f "$record"; fi
done < <(ls -t "$RECORDS"/velmoor-run-display.* 2>/dev/null)
if [ -z "$CHOSEN" ] && [ ${#LIVE[@]} -gt 0 ]; then CHOSEN=${LIVE[0]}; fi
CHOSEN=${CHOSEN:-${DISPLAY:-}}
if [ -z "$CHOSEN" ]; then echo "No display to capture."; exit 1; fi
DISPLAY=$CHOSEN import -window root "$FILE"
echo "Saved $FILE from display $CHOSEN"
for other in "${LIVE[@]}"; do
  [ "$other" = "$CHOSEN" ] || echo "Another ./run.sh runs on display $other: scripts/screenshot.sh FILE $other"
done
