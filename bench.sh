#!/usr/bin/env bash
# Builds the optimised configuration with the benchmarks and runs every one of them.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
source scripts/build-env.sh
velmoor_build build/bench -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=OFF -DVELMOOR_BENCH=ON
for bench in $(cat build/bench/bench/benchmarks.txt 2>/dev/null); do
  echo "== $bench"
  "build/bench/bench/$bench" "$@"
done
