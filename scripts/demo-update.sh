#!/usr/bin/env bash
# `make demo-update`: builds the host again with a higher version and publishes it, signed with the dev
# key from scripts/setup.sh, to the update folder of the devsuite that `make run` uses. The next window
# that `make run` opens offers it; "Install and restart" installs it into build/run-install and the
# window comes back as the new version.
#   VL_DEMO_VERSION   the version to publish (default: the build's version with the patch number + 1)
#   VL_DEMO_NOTES     the release notes shown in the offer
set -euo pipefail
cd "$(dirname "$0")/.."

current=$(cat build/packaging/version)
if [[ $current =~ ^([0-9]+)\.([0-9]+)\.([0-9]+) ]]; then
  next=${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.$((BASH_REMATCH[3] + 1))
else
  echo "demo-update: the build's version '$current' is not a semantic version" >&2
  exit 1
fi
version=${VL_DEMO_VERSION:-$next}

# The demo build is the same source with the new version compiled in, so that after the restart the
# window runs (and reports) the version it was offered.
echo "demo-update: building Velmora Desktop $version in build/demo"
cmake -S . -B build/demo -DVL_PROFILE=dev -DVL_HOST_VERSION="$version" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  > build/demo-configure.log 2>&1 || { cat build/demo-configure.log; exit 1; }
cmake --build build/demo -j "$(nproc)" --target velmora-desktop velmora-update-helper vl_packaging

mkdir -p build/run-data/updates
VL_RELEASE_BUILD_DIR=build/demo VL_RELEASE_VERSION="$version" VL_RELEASE_OUT=build/run-data/updates \
  VL_RELEASE_NOTES="${VL_DEMO_NOTES:-A demo release built from this checkout by make demo-update.}" \
  scripts/release.sh

echo "demo-update: $version is published. Open the window with make run (close it first if it is open)"
echo "demo-update: and choose \"Install and restart\" in the offer."
