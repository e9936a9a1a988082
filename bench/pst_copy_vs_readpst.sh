#!/usr/bin/env bash
# Copying every message of a builder file (Unicode, 20 folders of 400 messages, a long body every
# 200th) into a new PST through the store's folders ("pstcat copy SRC DST": CreateAssetFolder,
# UpdateAsset, the deep message copy with named properties translated, commits at 10,000 waiting
# blocks and after each folder), side by side with "readpst -q -j 1 -r" reading the source as the
# reference rate. Prints wall time, peak memory and messages/s of each, and the size of the copy
# against the source.
# Goal: the copy at least 0.25 x readpst's messages/s; the copy at most 1.3 x the source's size.
# The floor beside it: the message writers alone making as many messages (pstwritebench writers:
# two recipients and a 20 KB attachment each, no reading, no named-property translation).
#   bench/pst_copy_vs_readpst.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-3}"
source bench/pst_bench_common.sh
pst_bench_build pstcat pstbuild pstwritebench

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
SOURCE="$WORK/source.pst"
"$BUILD/tests/pstbuild" "$SOURCE" unicode permute 20 400 200 >/dev/null
MESSAGES=8000
NAME_WIDTH=28

rate() {
  awk -v n="$1" -v ms="$2" 'BEGIN { if (ms > 0) printf "%.0f", n * 1000 / ms; else print "n/a" }'
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}

printf '%-28s %10s %12s %12s\n' "" "wall (ms)" "peak (KiB)" "messages/s"
copy_times=() copy_peak=0
for _ in $(seq "$RUNS"); do
  rm -f "$WORK/copy.pst"
  read -r ms kb < <(measure "$BUILD/tests/pstcat" copy "$SOURCE" "$WORK/copy.pst")
  copy_times+=("$ms")
  [ "$kb" -gt "$copy_peak" ] && copy_peak="$kb"
done
copy_ms="$(printf '%s\n' "${copy_times[@]}" | median)"
printf '%-28s %10s %12s %12s\n' "pstcat copy" "$copy_ms" "$copy_peak" "$(rate "$MESSAGES" "$copy_ms")"
rm -f "$WORK/w.pst"
read -r ms kb < <(measure "$BUILD/tests/pstwritebench" writers "$WORK/w.pst" "$MESSAGES")
printf '%-28s %10s %12s %12s\n' "writers alone (floor)" "$ms" "$kb" "$(rate "$MESSAGES" "$ms")"
run "readpst -j 1 -r (source)" readpst -q -j 1 -r -o OUT "$SOURCE"
printf '%-28s %10s %12s %12s\n' "" "" "" "$(rate "$MESSAGES" "$LAST_MS")"
echo "copy / readpst rate: $(ratio "$LAST_MS" "$copy_ms") (goal >= 0.25)"
echo "sizes: source $(stat -c %s "$SOURCE") bytes, copy $(stat -c %s "$WORK/copy.pst") bytes," \
  "ratio $(ratio "$(stat -c %s "$WORK/copy.pst")" "$(stat -c %s "$SOURCE")") (goal <= 1.3)"
