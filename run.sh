#!/usr/bin/env bash
# Installs what is missing, builds the optimised configuration and starts Velmoor. Without a
# display it starts a private desktop first (Xvfb, openbox, a trayer tray, dunst) and keeps it
# until the program ends; scripts/screenshot.sh saves that screen.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
source scripts/build-env.sh
# Optimised without debug information: the program a user runs is a small fraction of the size
# and builds faster; the test build (test.sh) keeps the debug information for the sanitizers'
# reports.
velmoor_build build/release -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=OFF
if [ ! -x build/release/app/velmoor ]; then
  echo "Built the libraries; the application itself is not part of this build yet."
  exit 1
fi
# The web engine's sandbox refuses to run as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [ -z "${DISPLAY:-}" ]; then
  source tests/support/desktop-session.sh
  desktop_require || exit 1
  DESKTOP_WORK=$(mktemp -d)
  desktop_start "$DESKTOP_WORK/desktop" || exit 1
  # scripts/screenshot.sh reads the display from here; each run keeps its own record, so a second
  # run (on a second private display) does not hide the first.
  RECORD="${XDG_RUNTIME_DIR:-/tmp}/velmoor-run-display.$$"
  echo "$DISPLAY" >"$RECORD"
  echo "Velmoor runs on the private display $DISPLAY (scripts/screenshot.sh saves the screen)."
  set +e
  build/release/app/velmoor "$@"
  status=$?
  rm -f "$RECORD"
  exit $status
fi
exec build/release/app/velmoor "$@"
