#!/usr/bin/env bash
# Installs what is missing, builds the optimised configuration and starts Velmoor.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
source scripts/build-env.sh
velmoor_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOOR_TESTS=OFF
if [ -x build/release/app/velmoor ]; then
  exec build/release/app/velmoor "$@"
fi
echo "Built the libraries; the application itself is not part of this build yet."
