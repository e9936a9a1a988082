#!/usr/bin/env bash
# The PST store side by side with the independent readers on the same builder file (about 1 GB,
# Unicode, 100,000 messages, attachments of up to 2 MB):
#   1. opening the store and its whole folder tree with counts ("storecat 10 FILE") against
#      "lspst FILE". Goal: at most 0.5 x lspst's time; the store reads no message until asked.
#   2. reading every message through the engine ("pstcat dump FILE") against "readpst -q -j 1 -r"
#      and "pffexport -q". Goal: no slower than readpst -j 1, and a peak memory that does not
#      grow with the file (pstcat dump is also run on a 33 MB file for comparison).
# Prints the median wall time of RUNS runs and the peak resident memory of each.
#   bench/pst_store_vs_lspst.sh [RUNS] [--small-only]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-5}"
SMALL_ONLY="${2:-}"
source scripts/build-env.sh
BUILD="${VELMOOR_PST_BENCH_BUILD:-build/pstbench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "${VELMOOR_BENCH_JOBS:-2}" --target pstcat pstbuild storecat >/dev/null
for tool in lspst readpst pffexport; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
SMALL="$WORK/small.pst"
"$BUILD/tests/pstbuild" "$SMALL" unicode permute 20 400 200
LARGE="$SMALL"
if [ "$SMALL_ONLY" != "--small-only" ]; then
  LARGE="$WORK/large.pst"
  "$BUILD/tests/pstbuild" "$LARGE" unicode permute 50 2000 25 500 2097152
fi

NAME_WIDTH=28
source bench/pst_bench_common.sh

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}

printf 'small file: %s bytes, large file: %s bytes\n' "$(stat -c %s "$SMALL")" "$(stat -c %s "$LARGE")"
printf '%-28s %10s %12s\n' reader "wall (ms)" "peak (KiB)"
echo "-- open and folder tree (large file)"
run "storecat 10 (open + tree)" "$BUILD/tests/storecat" 10 "$LARGE"
tree_ms="$LAST_MS"
run "lspst" lspst "$LARGE"
echo "store / lspst: $(ratio "$tree_ms" "$LAST_MS") (goal <= 0.50)"
echo "-- every message"
run "pstcat dump (small file)" "$BUILD/tests/pstcat" dump "$SMALL"
run "pstcat dump (large file)" "$BUILD/tests/pstcat" dump "$LARGE"
dump_ms="$LAST_MS"
run "readpst -j 1 -r" readpst -q -j 1 -r -o OUT "$LARGE"
echo "pstcat / readpst: $(ratio "$dump_ms" "$LAST_MS") (goal <= 1.00)"
run "pffexport" pffexport -q -t OUT/x "$LARGE"
