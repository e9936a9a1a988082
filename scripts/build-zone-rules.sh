#!/bin/bash
# Compiles the time-zone rules of a tzdata source tree into ICU's binary form (zoneinfo64.res),
# with ICU's own tz tools from the ICU source: zic built for ICU, and tz2icu. ICU's zic reads only
# the rearguard form of the data, which the tzdata's own ziguard.awk produces.
#   build-zone-rules.sh <ICU tools/tzcode folder> <tzdata source tree> <work folder> <output folder>
set -euo pipefail
tzcode=$1 tzdata=$2 work=$3 out=$4
rm -rf "$work"
mkdir -p "$work/res" "$out"
cd "$work"
# Build tools, not part of the program: no sanitizers, no warnings of ours.
cc -w -O1 -DICU -D_POSIX_C_SOURCE -DTZDIR='"zoneinfo"' -I"$tzcode" \
  "$tzcode/zic.c" "$tzcode/localtime.c" "$tzcode/asctime.c" "$tzcode/scheck.c" "$tzcode/ialloc.c" -o zic
c++ -w -O1 -I"$tzcode" "$tzcode/tz2icu.cpp" -o tz2icu
sources=(africa antarctica asia australasia europe northamerica southamerica etcetera factory backward)
for f in "${sources[@]}"; do
  awk -v DATAFORM=rearguard -f "$tzdata/ziguard.awk" "$tzdata/$f" > "$f"
done
cp "$tzdata/zone.tab" "$tzcode/icuregions" .
./zic -d zoneinfo -L /dev/null "${sources[@]}" "$tzcode/icuzones" 2>zic-warnings.txt
version=$(head -n 1 "$tzdata/version")
./tz2icu zoneinfo zone.tab "$version" >/dev/null
genrb -q -d "$work/res" zoneinfo64.txt
mv "$work/res/zoneinfo64.res" "$out/zoneinfo64.res"
