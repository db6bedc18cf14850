#!/usr/bin/env bash
# From pressing Sign in to "Desktop ready" with the seeded drive, in Chromium and in the real host,
# beside the network work that the sign-in needs at the least. devsuite takes the dev port, so this runs
# in a network namespace of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
exec unshare -n bash -c 'ip link set lo up && node bench/desktop_ready.mjs'
