#!/usr/bin/env bash
# The PST source's items side by side with lspst on the same builder file (Unicode, 20 folders of
# 400 messages, as in bench/pst_store_vs_lspst.sh): "storecat -s 10 FILE" opens the store, walks
# the whole tree and builds every message as its asset with its summary, size and addresses (no
# content), against "lspst FILE". Goal: at most 1.0 x lspst's time, and a peak memory that does
# not grow with the file (the same run on a file of twice as many messages shows it). Each item is
# opened again for its meta information and for its asset, which is the walk's floor; both runs
# are printed so that floor is seen beside lspst.
# Prints the median wall time of RUNS runs and the peak resident memory of each.
#   bench/pst_items_vs_lspst.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-5}"
source scripts/build-env.sh
BUILD="${VELMOOR_PST_BENCH_BUILD:-build/pstbench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "${VELMOOR_BENCH_JOBS:-2}" --target pstbuild storecat >/dev/null
command -v lspst >/dev/null || { echo "lspst is not installed" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FILE="$WORK/items.pst"
"$BUILD/tests/pstbuild" "$FILE" unicode permute 20 400 200
DOUBLE="$WORK/double.pst"
"$BUILD/tests/pstbuild" "$DOUBLE" unicode permute 40 400 200

NAME_WIDTH=30
source bench/pst_bench_common.sh

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}

printf 'file: %s bytes, %s item lines\n' "$(stat -c %s "$FILE")" \
  "$("$BUILD/tests/storecat" -s 10 "$FILE" | grep -c '^item')"
printf '%-30s %10s %12s\n' reader "wall (ms)" "peak (KiB)"
run "storecat -s 10 (items)" "$BUILD/tests/storecat" -s 10 "$FILE"
items_ms="$LAST_MS"
run "storecat 10 (items, content)" "$BUILD/tests/storecat" 10 "$FILE"
run "lspst" lspst "$FILE"
echo "items / lspst: $(ratio "$items_ms" "$LAST_MS") (goal <= 1.00)"
echo "-- twice the messages (peak memory should stay)"
run "storecat -s 10 (double file)" "$BUILD/tests/storecat" -s 10 "$DOUBLE"
run "lspst (double file)" lspst "$DOUBLE"
