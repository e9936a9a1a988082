#!/usr/bin/env bash
# The migration of PST messages into MAPI, beside reading the same messages through the PST
# messaging objects alone, on the builder file of 20 folders of 400 messages (8,000 messages with
# recipients, attachments and long bodies). The target is the in-memory MAPI of the tests, not
# Outlook: the difference is the migration's own cost (property packing, name lookups, stream
# copies), reported with no goal.
#   bench/pst_migration_to_mapi.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-3}"
source scripts/build-env.sh
BUILD="${VELMOOR_PST_BENCH_BUILD:-build/pstbench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "${VELMOOR_BENCH_JOBS:-2}" --target pstbuild pstmigrate >/dev/null

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FILE="$WORK/messages.pst"
"$BUILD/tests/pstbuild" "$FILE" unicode permute 20 400 200 >/dev/null
printf 'file: %s bytes\n' "$(stat -c %s "$FILE")"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for mode in read migrate; do
  times=()
  for _ in $(seq "$RUNS"); do
    line="$("$BUILD/tests/pstmigrate" "$mode" "$FILE")"
    times+=("$(awk -F'\t' '{ print $8 }' <<<"$line")")
    messages="$(awk -F'\t' '{ print $2 }' <<<"$line")"
    failed="$(awk -F'\t' '{ print $4 }' <<<"$line")"
  done
  t="$(printf '%s\n' "${times[@]}" | median)"
  printf '%-8s %s messages, %s failed, median %s s\n' "$mode" "$messages" "$failed" "$t"
  eval "time_$mode=$t"
  eval "count_$mode=$messages"
done
awk -v r="$time_read" -v m="$time_migrate" -v n="$count_migrate" \
  'BEGIN { printf "migration cost: %.3f s over reading (%.1f us a message), %.2f x the reading time\n", m - r, (m - r) * 1e6 / n, (r > 0 ? m / r : 0) }'
