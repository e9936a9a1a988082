#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer, assertions on) and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
source scripts/build-env.sh
velmoor_build build/test -DCMAKE_BUILD_TYPE=Debug -DVELMOOR_SANITIZE=ON -DVELMOOR_TESTS=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
ctest --test-dir build/test --output-on-failure --timeout 180 -j "$(nproc)"
