#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer, assertions on) and runs every test through ctest, then tells how
# long each of the three took.
set -euo pipefail
cd "$(dirname "$0")"
started=$(date +%s)
./scripts/setup.sh
set_up=$(date +%s)
source scripts/build-env.sh
velmoor_build build/test -DCMAKE_BUILD_TYPE=Debug -DVELMOOR_SANITIZE=ON -DVELMOOR_TESTS=ON -DVELMOOR_WERROR=ON
built=$(date +%s)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# A backup refuses to run with less than 3 GiB free where it writes, as the product does, and the
# tests that back up then fail: say so before they start rather than leave it to their logs.
free_kib=$(df --output=avail -k "${TMPDIR:-/tmp}" | tail -1)
if [ "$free_kib" -lt $((3 * 1024 * 1024 + 512 * 1024)) ]; then
  echo "warning: only $((free_kib / 1024)) MiB free in ${TMPDIR:-/tmp}; the tests that back up need 3 GiB free there"
fi
# One test that computes per core, and beside them a few desktop tests, which mostly wait for the
# program they drive (tests/CMakeLists.txt): a desktop test holds two of ctest's slots.
cores=$(nproc)
desktops=$(( cores / 4 > 2 ? cores / 4 : 2 ))
resources=$(mktemp --suffix=.json)
trap 'rm -f "$log" "$resources"' EXIT
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "0", "slots": %d}], "desktops": [{"id": "0", "slots": %d}]}]}\n' \
  "$cores" "$desktops" > "$resources"
set +e
ctest --test-dir build/test --output-on-failure --timeout 180 -j "$(( cores + 2 * desktops ))" \
  --resource-spec-file "$resources" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
tested=$(date +%s)
echo
echo "Time: set-up $((set_up - started)) s, build $((built - set_up)) s, tests $((tested - built)) s; $((tested - started)) s in all."
echo "Disk: $(( $(df --output=avail -k "${TMPDIR:-/tmp}" | tail -1) / 1024 )) MiB free in ${TMPDIR:-/tmp} after the tests; the build tree takes $(du -sm build/test | cut -f1) MiB."
# ctest's own summary closes the output, where CI reads it.
sed -n '/^[0-9]*% tests passed/,$p' "$log"
exit "$status"
