#!/usr/bin/env bash
# Host binary size with and without the embedded page build. "Without" is the same program less the
# generated table's object (its Brotli streams and keys), which is what the embedded build adds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VL_BUILD_DIR:-build}
program="$build/host/velmora-desktop"
table=$(find "$build/host/embedded" -name 'embedded_page_table.cpp.o' | head -n 1)
[ -x "$program" ] && [ -n "$table" ] || { echo "host_size: build the host first (make build)"; exit 1; }

with=$(stat -c %s "$program")
# Allocated sections of the table object: what it contributes to the linked program.
table_bytes=$(size -A "$table" | awk '$1 ~ /^\.(rodata|data|text)/ { s += $2 } END { print s + 0 }')
without=$((with - table_bytes))
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$program"
stripped_with=$(stat -c %s "$stripped")
awk -v w="$with" -v wo="$without" -v t="$table_bytes" -v sw="$stripped_with" 'BEGIN {
  printf "host binary: %d bytes with the embedded page build, %d without (table %d bytes); ratio with/without = %.3f\n",
    w, wo, t, w / wo
  printf "stripped host binary: %d bytes with, %d without; ratio with/without = %.3f\n", sw, sw - t, sw / (sw - t)
}'
