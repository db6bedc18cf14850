#!/usr/bin/env bash
# Start-up benchmark of the host beside WebKitGTK's MiniBrowser: cold start to DOMContentLoaded and
# resident memory on the painted sign-in page, a second after its email field is clicked, plus the
# stripped size of the host binary. It runs devsuite
# on the dev profile's port, so it runs in a network namespace of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
exec unshare -n bash -c 'ip link set lo up && node bench/host_startup.mjs'
