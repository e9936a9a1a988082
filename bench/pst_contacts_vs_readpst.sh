#!/usr/bin/env bash
# PST contacts to vCard side by side, on the same builder file (Unicode, one folder of COUNT
# contacts, 10,000 unless given): "pstmime vcf" (every contact through the backup's converter,
# one contacts.vcf) against "readpst -q -j 1 -cv" writing the same cards. Then the same runs at a
# tenth of the contacts, to show whether peak memory grows with the count. Prints the median wall
# time of RUNS runs and the peak memory of each. Goal: pstmime no slower than readpst -j 1, memory
# independent of the contact count. "engine read" (every property of every contact read through
# the engine, nothing written) is the floor under the converter, shown beside for comparison.
#   bench/pst_contacts_vs_readpst.sh [RUNS] [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-5}"
COUNT="${2:-10000}"
source bench/pst_bench_common.sh
pst_bench_build pstmime pstbuild pstmigrate

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
for count in "$COUNT" "$((COUNT / 10))"; do
  FILE="$WORK/contacts-$count.pst"
  "$BUILD/tests/pstbuild" "$FILE" contacts "$count"
  printf '\n%s contacts, file: %s bytes\n' "$count" "$(stat -c %s "$FILE")"
  printf '%-22s %10s %12s\n' converter "wall (ms)" "peak (KiB)"
  run "pstmime vcf" "$BUILD/tests/pstmime" vcf "$FILE" OUT
  run "readpst -j 1 -cv" readpst -q -j 1 -cv -o OUT "$FILE"
  run "engine read" "$BUILD/tests/pstmigrate" read "$FILE"
done
