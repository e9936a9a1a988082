#!/usr/bin/env bash
# Opening a PST file side by side: "pstcat info" against "pffinfo", both of which open the file,
# check the header and read the roots, on the same builder files (about 33 MB and about 1 GB,
# Unicode). Goal: pstcat at most as slow as pffinfo, and a time that does not grow with the file
# (nothing is read ahead). Prints the median wall time of RUNS runs of each.
#   bench/pst_open_vs_pffinfo.sh [RUNS] [--small-only]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-21}"
SMALL_ONLY="${2:-}"
source scripts/build-env.sh
BUILD="${VELMOOR_PST_BENCH_BUILD:-build/pstbench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "${VELMOOR_BENCH_JOBS:-3}" --target pstcat pstbuild >/dev/null
command -v pffinfo >/dev/null || { echo "pffinfo (pff-tools) is not installed" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BUILD/tests/pstbuild" "$WORK/small.pst" unicode permute 20 400 25
FILES=("$WORK/small.pst")
if [ "$SMALL_ONLY" != "--small-only" ]; then
  "$BUILD/tests/pstbuild" "$WORK/large.pst" unicode permute 25 1000 2
  FILES+=("$WORK/large.pst")
fi

source bench/pst_bench_common.sh

time_runs() {
  for _ in $(seq "$RUNS"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
  done | median
}

printf '%-12s %12s %14s %14s %8s\n' file bytes "pstcat (us)" "pffinfo (us)" ratio
for f in "${FILES[@]}"; do
  ours=$(time_runs "$BUILD/tests/pstcat" info "$f")
  theirs=$(time_runs pffinfo "$f")
  printf '%-12s %12s %14s %14s %8s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$ours" "$theirs" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
done
