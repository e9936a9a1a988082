#!/usr/bin/env bash
# Renders every view offscreen and compares each picture with its reviewed reference: loosely
# (a colour fuzz, and a share of differing pixels), so font hinting does not fail the run.
#   render-compare.sh RENDER_PROGRAM [--update]
# --update writes the new pictures over the references, for review in the commit.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
references="$here/references"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

QT_QPA_PLATFORM="offscreen:configfile=$here/offscreen-screen.json" "$program" "$out"

if [[ "${2:-}" == "--update" ]]; then
  mkdir -p "$references"
  cp "$out"/*.png "$references"/
  echo "references updated"
  exit 0
fi

failed=0
for picture in "$out"/*.png; do
  name="$(basename "$picture")"
  reference="$references/$name"
  if [[ ! -f "$reference" ]]; then
    echo "no reference for $name"
    failed=1
    continue
  fi
  # compare exits 1 when the pictures differ and 2 on errors; the count is on standard error.
  differing="$(compare -metric AE -fuzz 15% "$picture" "$reference" null: 2>&1 || true)"
  differing="${differing%% *}"
  total=$(( $(identify -format '%w*%h' "$reference") ))
  if ! [[ "$differing" =~ ^[0-9]+$ ]] || (( differing * 100 > total * 2 )); then
    echo "$name differs from its reference: $differing of $total pixels"
    failed=1
  fi
done
exit $failed
