#!/usr/bin/env bash
# Start of the installed host (through <root>/current, plain and on probation) against the build
# folder's program. It runs devsuite on the dev profile's port, so it runs in a network namespace of
# its own.
set -euo pipefail
cd "$(dirname "$0")/.."
exec unshare -n bash -c 'ip link set lo up && node bench/installed_start.mjs'
