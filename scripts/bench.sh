#!/usr/bin/env bash
# Runs every benchmark under bench/: executable *.sh files and *.bench.js node scripts. Each prints its
# measurement beside a baseline measured in the same run, as a ratio.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for b in bench/*.sh bench/*.bench.js; do
  [ -e "$b" ] || continue
  echo "=== $b"
  case "$b" in
    *.sh) "$b" || status=1 ;;
    *.js) node "$b" || status=1 ;;
  esac
done
exit $status
