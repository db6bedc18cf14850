#!/usr/bin/env bash
# Seeds and starts devsuite, prints the demo account and opens the host window on the start URL. Without
# a display it says so and leaves devsuite running for an ordinary browser.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck disable=SC1091
set -a; . config/dev.env; set +a

data=build/run-data
mkdir -p "$data"
port=$(sed -E 's#^https?://[^:/]+:([0-9]+).*#\1#' <<<"$VL_START_URL")
build/devsuite/devsuite --data-dir "$data" --port "$port" --seed &
devsuite=$!
trap 'kill "$devsuite" 2>/dev/null; wait "$devsuite" 2>/dev/null' EXIT
for _ in $(seq 100); do
  curl -fs -o /dev/null "$VL_START_URL" && break
  sleep 0.1
done

echo
echo "Demo account: $VL_DEMO_EMAIL / $VL_DEMO_PASSWORD"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found, so the host window cannot open. Open the page in a browser instead:"
  echo "  $VL_START_URL"
  echo "Press Ctrl-C to stop devsuite."
  wait "$devsuite"
else
  # The window runs from an installation layout of its own (build/run-install, as under
  # ~/.local/opt/velmora-desktop), so that it can install an update: see `make demo-update`.
  root=build/run-install
  version=$(cat build/packaging/version)
  rm -rf "$root"
  mkdir -p "$root/versions"
  packaging/stage.sh build "$root/versions/$version"
  ln -s "versions/$version" "$root/current"
  "$root/current/velmora-desktop-launcher"
fi
