#!/usr/bin/env bash
# Saves the screen Velmoor runs on: the display run.sh started, else $DISPLAY.
# Usage: scripts/screenshot.sh [file.png]   (default: velmoor-screen.png)
set -euo pipefail
FILE=${1:-velmoor-screen.png}
RECORDED="${XDG_RUNTIME_DIR:-/tmp}/velmoor-run-display"
if [ -s "$RECORDED" ]; then export DISPLAY=$(head -1 "$RECORDED"); fi
if [ -z "${DISPLAY:-}" ]; then echo "No display to capture."; exit 1; fi
import -window root "$FILE"
echo "Saved $FILE"
