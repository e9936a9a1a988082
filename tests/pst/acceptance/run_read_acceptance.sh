#!/usr/bin/env bash
# Read acceptance of the PST engine on builder corpora, against readpst, pffexport and pypff
# (compare_readers.py says what is compared). Too large for the test run; run it by hand:
#   tests/pst/acceptance/run_read_acceptance.sh [--small | --large-only]
# The corpora: Unicode, about 33 MB with 8,000 messages; Unicode, about 1 GB with 100,000
# messages and attachments of up to 2 MB (left out with --small); ANSI; OST 2013 with compressed
# blocks (readpst only: pff-tools find no items in OST 2013 files). Exit status 1 on any
# difference. The 1 GB corpus needs about 3 GB free in the temporary folder (the file and one
# reader's export at a time).
set -euo pipefail
cd "$(dirname "$0")/../../.."
MODE="${1:-}"
source scripts/build-env.sh
BUILD="${VELMOOR_PST_BENCH_BUILD:-build/pstbench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "${VELMOOR_BENCH_JOBS:-2}" --target pstcat pstbuild >/dev/null
for tool in readpst pffexport; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pypff' || { echo "python3-pypff is not installed" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
COMPARE=tests/pst/acceptance/compare_readers.py
status=0
check() {
  local name="$1" flags="$2"
  shift 2
  local file="$WORK/$name"
  "$BUILD/tests/pstbuild" "$file" "$@"
  echo "== $name: $(stat -c %s "$file") bytes"
  mkdir -p "$WORK/out-$name"
  # shellcheck disable=SC2086
  /usr/bin/python3 "$COMPARE" "$BUILD/tests/pstcat" "$file" "$WORK/out-$name" $flags || status=1
  rm -rf "$file" "$WORK/out-$name"
}
if [ "$MODE" != "--large-only" ]; then
  check unicode-33mb.pst "" unicode permute 20 400 200
  check ansi.pst "" ansi cyclic 20 200 25 50 300000
  check ost2013.ost "--no-pff" ost none 20 200 25 50 300000
fi
if [ "$MODE" != "--small" ]; then
  check unicode-1gb.pst "" unicode permute 50 2000 25 500 2097152
fi
exit $status
