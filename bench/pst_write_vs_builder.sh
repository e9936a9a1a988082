#!/usr/bin/env bash
# Writing PST messages through the messaging writers side by side with the test builder writing
# the same content in bulk: N messages over 10 folders, each with two recipients and one 20 KB
# attachment. The writers commit whenever 10,000 blocks wait; the builder holds its whole file in
# memory, so it is run on BUILDER_N messages (default the smaller of N and 20,000) and compared by
# rate and by bytes per message. readpst -q -j 1 -r reads both files as the reference reader, and
# pstcat check checks the writers' whole file (about 2 GB for the default N: the large-file run).
# Goal: the writers' rate at least 0.33 x the builder's (time at most 3 x), their file at most
# 1.3 x the builder's bytes per message, and their peak memory the same for a tenth of N as for N
# (independent of the message count).
#   bench/pst_write_vs_builder.sh [N] [BUILDER_N]
set -euo pipefail
cd "$(dirname "$0")/.."
N="${1:-100000}"
BUILDER_N="${2:-$(( N < 20000 ? N : 20000 ))}"
RUNS=1
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
source bench/pst_bench_common.sh
pst_bench_build pstwritebench pstcat
NAME_WIDTH=34

rate() {
  awk -v n="$1" -v ms="$2" 'BEGIN { if (ms > 0) printf "%.0f", n * 1000 / ms; else print "n/a" }'
}

printf '%-34s %10s %12s %12s\n' writer "wall (ms)" "peak (KiB)" "messages/s"
run_rate() {
  local name="$1" count="$2"
  shift 2
  rm -f "$WORK/w.pst"
  read -r ms kb < <(measure "$@")
  printf '%-34s %10s %12s %12s\n' "$name" "$ms" "$kb" "$(rate "$count" "$ms")"
  LAST_MS="$ms"
  LAST_KB="$kb"
}
run_rate "writers, $((N / 10)) messages" "$((N / 10))" "$BUILD/tests/pstwritebench" writers "$WORK/w.pst" "$((N / 10))"
small_kb="$LAST_KB"
run_rate "writers, $N messages" "$N" "$BUILD/tests/pstwritebench" writers "$WORK/w.pst" "$N"
writers_rate="$(rate "$N" "$LAST_MS")"
echo "writers' file: $(stat -c %s "$WORK/w.pst") bytes; peak memory N / (N/10): $(awk -v a="$LAST_KB" -v b="$small_kb" 'BEGIN { printf "%.2f", a / b }') (goal about 1)"
writers_size="$(stat -c %s "$WORK/w.pst")"
run "readpst -j 1 -r (writers' file)" readpst -q -j 1 -r -o OUT "$WORK/w.pst"
check_start="$(date +%s%N)"
check_result=passed
"$BUILD/tests/pstcat" check "$WORK/w.pst" >"$WORK/check.txt" 2>&1 || check_result=FAILED
echo "pstcat check of the writers' $writers_size-byte file: $check_result in $(( ($(date +%s%N) - check_start) / 1000000 )) ms"
run_rate "builder, $BUILDER_N messages" "$BUILDER_N" "$BUILD/tests/pstwritebench" builder "$WORK/b.pst" "$BUILDER_N"
builder_rate="$(rate "$BUILDER_N" "$LAST_MS")"
builder_size="$(stat -c %s "$WORK/b.pst")"
run "readpst -j 1 -r (builder's file)" readpst -q -j 1 -r -o OUT "$WORK/b.pst"
echo "bytes per message: writers $((writers_size / N)), builder $((builder_size / BUILDER_N)); ratio $(awk -v a="$writers_size" -v n="$N" -v b="$builder_size" -v m="$BUILDER_N" 'BEGIN { printf "%.2f", (a / n) / (b / m) }') (goal <= 1.3)"
echo "writers / builder rate: $(awk -v a="$writers_rate" -v b="$builder_rate" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }') (goal >= 0.33, i.e. time per message <= 3 x)"
