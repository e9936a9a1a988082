#!/usr/bin/env bash
# The test build links the libraries as shared objects, where a function defined in two of them
# links without complaint (the first one loaded wins); the product links them statically, where
# the same two definitions fail the link. This lists every strong symbol that more than one of the
# system's own shared libraries defines. Usage: check-one-definition.sh <build dir>
set -euo pipefail
mapfile -t libs < <(find "$1" -name 'libvelmoor_*.so' -type f | sort)
[ "${#libs[@]}" -gt 0 ] || { echo "no shared libraries under $1"; exit 1; }
for lib in "${libs[@]}"; do
  # Strong text, data and read-only symbols; weak and unique ones (templates, inline) may repeat.
  # The linker's own section bounds: a library is made to export them when a library it links
  # defines them too (libGLX, which Qt's GUI target links, does); the product's one link has them once.
  nm -D --defined-only "$lib" | awk -v lib="$(basename "$lib")" \
    '$2 ~ /^[TDBR]$/ && $3 !~ /^(__bss_start|_edata|_end)$/ {print $3 "\t" lib}'
done | sort | awk -F'\t' '
  $1 == prev { if (!shown) print prevline; print; shown = 1; next }
  { prev = $1; prevline = $0; shown = 0 }' >"${TMPDIR:-/tmp}/one-definition.$$"
if [ -s "${TMPDIR:-/tmp}/one-definition.$$" ]; then
  echo "defined in more than one library:"
  c++filt <"${TMPDIR:-/tmp}/one-definition.$$"
  rm -f "${TMPDIR:-/tmp}/one-definition.$$"
  exit 1
fi
rm -f "${TMPDIR:-/tmp}/one-definition.$$"
echo "every strong symbol is defined by one library (${#libs[@]} libraries)"
