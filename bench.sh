#!/usr/bin/env bash
# Builds the optimised configuration with the benchmarks, runs every one of them and ends with a
# table of their goals: each benchmark prints a line "(goal ...: met)" or "(goal ...: missed)" per
# goal. Exits non-zero when a goal is missed, a benchmark fails or one of its cases cannot measure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
source scripts/build-env.sh
velmoor_build build/bench -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=OFF -DVELMOOR_BENCH=ON
list=build/bench/bench/benchmarks.txt
if [ ! -s "$list" ]; then
  echo "No benchmark list in $list."
  exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
rows=()
started=$(date +%s)
while read -r bench; do
  [ -n "$bench" ] || continue
  echo "== $bench"
  begin=$(date +%s)
  # WholeJobBench needs its corpus and notmuch's times beside it: its script makes both and runs it.
  command=("build/bench/bench/$bench" "$@")
  [ "$bench" = WholeJobBench ] && command=(bench/whole_job.sh)
  set +e
  "${command[@]}" </dev/null 2>&1 | tee "$out/$bench.log"
  code=${PIPESTATUS[0]}
  set -e
  seconds=$(( $(date +%s) - begin ))
  met=$(grep -Eo 'goal[^()]*: met\)' "$out/$bench.log" | wc -l || true)
  missed=$(grep -Eo 'goal[^()]*: missed\)' "$out/$bench.log" | wc -l || true)
  # A case that could not measure says "ERROR OCCURRED" (Google Benchmark's SkipWithError).
  errors=$(grep -c 'ERROR OCCURRED' "$out/$bench.log" || true)
  if [ "$code" -ne 0 ]; then
    verdict="failed (exit $code)"
    status=1
  elif [ "$errors" -gt 0 ]; then
    verdict="$errors cases failed to measure"
    status=1
  elif [ "$missed" -gt 0 ]; then
    verdict="missed $missed of $((met + missed))"
    status=1
  elif [ "$met" -gt 0 ]; then
    verdict="met $met of $met"
  elif grep -q '(no goal: ' "$out/$bench.log"; then
    verdict="no goal (it only reports figures)"
  else
    verdict="no goal printed"
  fi
  rows+=("$(printf '%-32s %6s s  %s' "$bench" "$seconds" "$verdict")")
  # The goal lines themselves, for the table.
  while read -r line; do
    rows+=("$(printf '%-32s %8s  %s' "" "" "$line")")
  done < <(grep -E 'goal[^()]*: (met|missed)\)' "$out/$bench.log" || true)
done < "$list"
echo
printf '%-32s %8s  %s\n' "benchmark" "time" "goals"
printf '%s\n' "${rows[@]}"
echo "$(wc -l < "$list") benchmarks in $(( $(date +%s) - started )) s."
exit "$status"
