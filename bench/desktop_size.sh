#!/usr/bin/env bash
# The page build's main script and style sheet, raw and Brotli-compressed, against their budgets
# (the budget is the baseline; a ratio above 1 fails).
set -euo pipefail
cd "$(dirname "$0")/.."
dist=page/dist/app
script=$(ls "$dist"/index-*.js 2>/dev/null | head -n 1)
sheet=$(ls "$dist"/index-*.css 2>/dev/null | head -n 1)
[ -n "$script" ] && [ -n "$sheet" ] || { echo "desktop_size: build the page first (make build)"; exit 1; }
status=0
check() {
  local label=$1 file=$2 raw_budget=$3 br_budget=$4
  local raw br
  raw=$(stat -c %s "$file")
  br=$(brotli -c -q 11 "$file" | wc -c)
  awk -v l="$label" -v r="$raw" -v rb="$raw_budget" -v b="$br" -v bb="$br_budget" 'BEGIN {
    printf "%s: %d bytes raw (budget %d, ratio %.3f), %d bytes Brotli (budget %d, ratio %.3f)\n", l, r, rb, r / rb, b, bb, b / bb
  }'
  [ "$raw" -le "$raw_budget" ] && [ "$br" -le "$br_budget" ] || status=1
}
check "main script" "$script" 52923 17498
check "style sheet" "$sheet" 17959 4596
exit $status
