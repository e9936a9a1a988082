#!/usr/bin/env bash
# Every message of a builder file read through the messaging objects ("pstcat msgs FILE": every
# property, multi-valued ones included, every recipient row, every attachment's bytes as a stream)
# side by side with "readpst -q -j 1 -r" and "pffexport -q" on the same file (Unicode, 20 folders
# of 400 messages, a long body every 200th), and on a second file ten times larger for the peak
# memory. Goal: no slower than readpst -j 1; a peak memory that does not grow with the file.
# Prints the median wall time of RUNS runs and the peak resident memory of each.
#   bench/pst_messages_vs_readpst.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-5}"
source bench/pst_bench_common.sh
pst_bench_build pstcat pstbuild

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
SMALL="$WORK/small.pst"
LARGE="$WORK/large.pst"
"$BUILD/tests/pstbuild" "$SMALL" unicode permute 20 400 200
"$BUILD/tests/pstbuild" "$LARGE" unicode permute 50 1600 200 500 2097152

NAME_WIDTH=28

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}

printf 'files: %s and %s bytes\n' "$(stat -c %s "$SMALL")" "$(stat -c %s "$LARGE")"
printf '%-28s %10s %12s\n' reader "wall (ms)" "peak (KiB)"
run "pstcat msgs" "$BUILD/tests/pstcat" msgs "$SMALL"
msgs_ms="$LAST_MS"
run "pstcat dump" "$BUILD/tests/pstcat" dump "$SMALL"
run "readpst -j 1 -r" readpst -q -j 1 -r -o OUT "$SMALL"
echo "pstcat msgs / readpst: $(ratio "$msgs_ms" "$LAST_MS") (goal <= 1.00)"
run "pffexport" pffexport -q -t OUT/x "$SMALL"
run "pstcat msgs (large file)" "$BUILD/tests/pstcat" msgs "$LARGE"
