#!/usr/bin/env bash
# Reading every message of a PST file side by side, on the same builder file (about 55 MB,
# Unicode, 20 folders of 400 messages): "pstcat dump" (every property, the bodies and the
# attachment bytes, read as streams) against "readpst -q -j 1 -r" and "pffexport -q". Prints the
# median wall time of RUNS runs and the peak memory of each. Goal: pstcat no slower than
# readpst -j 1.
#   bench/pst_dump_vs_readpst.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-5}"
source bench/pst_bench_common.sh
pst_bench_build pstcat pstbuild

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FILE="$WORK/store.pst"
"$BUILD/tests/pstbuild" "$FILE" unicode permute 20 400 25

printf 'file: %s bytes\n' "$(stat -c %s "$FILE")"
printf '%-22s %10s %12s\n' reader "wall (ms)" "peak (KiB)"
run "pstcat dump" "$BUILD/tests/pstcat" dump "$FILE"
run "readpst -j 1 -r" readpst -q -j 1 -r -o OUT "$FILE"
run "pffexport" pffexport -q -t OUT/x "$FILE"
