#!/usr/bin/env bash
# `make install`: stages the build as a release folder (what a release archive holds) and runs that
# folder's install.sh, so that installing from the source tree and from a download are one procedure.
set -euo pipefail
cd "$(dirname "$0")/.."
release=$(mktemp -d)
trap 'rm -rf "$release"' EXIT
packaging/stage.sh "${VL_BUILD_DIR:-build}" "$release/velmora-desktop"
"$release/velmora-desktop/install.sh"
