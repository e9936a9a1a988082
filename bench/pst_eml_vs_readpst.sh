#!/usr/bin/env bash
# Every message of a builder file converted to RFC 822 by the PST-to-MIME converter, side by side
# in one run with readpst on the same file (Unicode, 20 folders of 400 messages, a long body every
# 200th: the file of bench/pst_store_vs_lspst.sh):
#   EML form  ("pstmime eml FILE OUT": one file per message) against "readpst -q -j 1 -e -8";
#   mbox form ("pstmime mbox FILE OUT": one mbox per folder) against "readpst -q -j 1 -r".
# Goal: no slower than readpst in each form. Reading the same messages through the messaging layer
# alone ("pstcat msgs") is measured too: when it is already slower than readpst, it is the floor,
# and the ratio to it is printed beside. The peak memory is also measured on a file of the same
# shape whose every 50th message carries an attachment of up to 2 MB: it should follow the largest
# message, not the file.
# Prints the median wall time of RUNS runs and the peak resident memory of each.
#   bench/pst_eml_vs_readpst.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-5}"
source bench/pst_bench_common.sh
pst_bench_build pstcat pstbuild pstmime

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FILE="$WORK/messages.pst"
BIG="$WORK/big-attachments.pst"
"$BUILD/tests/pstbuild" "$FILE" unicode permute 20 400 200
"$BUILD/tests/pstbuild" "$BIG" unicode permute 20 400 200 50 2097152

NAME_WIDTH=30

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}

printf 'file: %s bytes; with big attachments: %s bytes\n' "$(stat -c %s "$FILE")" "$(stat -c %s "$BIG")"
printf '%-30s %10s %12s\n' run "wall (ms)" "peak (KiB)"
run "pstcat msgs (read only)" "$BUILD/tests/pstcat" msgs "$FILE"
floor_ms="$LAST_MS"

echo "-- EML form"
run "pstmime eml" "$BUILD/tests/pstmime" eml "$FILE" OUT
eml_ms="$LAST_MS"
run "readpst -j 1 -e -8" readpst -q -j 1 -e -8 -o OUT "$FILE"
echo "pstmime eml / readpst: $(ratio "$eml_ms" "$LAST_MS") (goal <= 1.00); / pstcat msgs: $(ratio "$eml_ms" "$floor_ms")"

echo "-- mbox form"
run "pstmime mbox" "$BUILD/tests/pstmime" mbox "$FILE" OUT
mbox_ms="$LAST_MS"
run "readpst -j 1 -r" readpst -q -j 1 -r -o OUT "$FILE"
echo "pstmime mbox / readpst: $(ratio "$mbox_ms" "$LAST_MS") (goal <= 1.00); / pstcat msgs: $(ratio "$mbox_ms" "$floor_ms")"

echo "-- peak memory with attachments of up to 2 MB"
run "pstmime eml (big attachments)" "$BUILD/tests/pstmime" eml "$BIG" OUT
run "pstmime mbox (big attachments)" "$BUILD/tests/pstmime" mbox "$BIG" OUT
run "readpst -e -8 (big attachments)" readpst -q -j 1 -e -8 -o OUT "$BIG"
