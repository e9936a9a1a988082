# Shared by the PST benchmark scripts (sourced): the median of numbers on standard input, and
# runs of a command measured for wall time and peak memory. WORK must name a scratch folder; the
# word OUT in a command stands for a fresh output folder of each run.

# pst_bench_build TARGET...: the Release build of the PST tools the benchmark runs (BUILD names its
# folder), and a check that readpst and pffexport are there to compare with.
pst_bench_build() {
  source scripts/build-env.sh
  BUILD="${VELMOOR_PST_BENCH_BUILD:-build/pstbench}"
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=ON >/dev/null
  cmake --build "$BUILD" -j "${VELMOOR_BENCH_JOBS:-2}" --target "$@" >/dev/null
  for tool in readpst pffexport; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
  done
}

median() {
  sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

# Wall time in milliseconds and peak resident memory in KiB of one run.
measure() {
  local out="$WORK/out"
  rm -rf "$out" "$out.export"
  mkdir -p "$out"
  local cmd=("$@")
  cmd=("${cmd[@]//OUT/$out}")
  /usr/bin/time -f '%e %M' -o "$WORK/time" "${cmd[@]}" >/dev/null 2>&1 || true
  awk '{ printf "%d %d\n", $1 * 1000, $2 }' "$WORK/time"
}

# run NAME COMMAND...: RUNS runs; prints the name, the median wall time and the largest peak, and
# leaves the median in LAST_MS.
LAST_MS=0
run() {
  local name="$1"
  shift
  local times=() peak=0
  for _ in $(seq "$RUNS"); do
    read -r ms kb < <(measure "$@")
    times+=("$ms")
    [ "$kb" -gt "$peak" ] && peak="$kb"
  done
  LAST_MS="$(printf '%s\n' "${times[@]}" | median)"
  printf "%-${NAME_WIDTH:-22}s %10s %12s\n" "$name" "$LAST_MS" "$peak"
}
