#!/usr/bin/env bash
# Embedded page build: decoding every embedded file in the host's lookup, beside `brotli -d` of the very
# same streams (one process per file, as a publisher's tooling would run it), in the same run; and the
# compressed total beside the uncompressed build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VL_BUILD_DIR:-build}
tool="$build/host/embedded/vl_embedded_bench"
[ -x "$tool" ] || { echo "embedded_decode: $tool is missing (run make build)"; exit 1; }
command -v brotli > /dev/null || { echo "embedded_decode: brotli is not installed"; exit 1; }

streams=$(mktemp -d)
trap 'rm -rf "$streams"' EXIT
"$tool" dump "$streams"
rounds=${ROUNDS:-20}

now() { date +%s%N; }

# Warm both up once so that neither pays for a cold page cache.
"$tool" decode 1 > /dev/null
decode_with_cli() { for f in "$streams"/*.br; do brotli -d -c "$f"; done > /dev/null; }
decode_with_cli

host_ns=$(( $("$tool" decode "$rounds") ))
start=$(now)
for ((i = 0; i < rounds; i++)); do decode_with_cli; done
cli_ns=$(( ($(now) - start) / rounds ))

read -r files compressed decoded < <("$tool" sizes)
awk -v h="$host_ns" -v c="$cli_ns" -v f="$files" -v z="$compressed" -v d="$decoded" 'BEGIN {
  printf "decode all %d embedded files: host lookup %.3f ms, brotli -d %.3f ms per round; ratio host/brotli = %.3f\n",
    f, h / 1e6, c / 1e6, h / c
  printf "embedded size: %d bytes compressed, %d bytes uncompressed; ratio compressed/uncompressed = %.3f\n",
    z, d, z / d
}'
