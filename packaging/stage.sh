#!/usr/bin/env bash
# Assembles a release folder from a build: the program, its update helper (which does the updater's HTTP
# requests and unpacking, so that the program does not load libcurl and libarchive), its web extension,
# the install scripts and what the desktop needs (icons, AppStream metadata, the desktop entry
# template). The release archive holds exactly this folder's contents, so a downloaded release installs
# itself with ./install.sh.
#   packaging/stage.sh <build folder> <release folder> [version]   (default: the build's version)
set -euo pipefail
packaging=$(cd "$(dirname "$0")" && pwd)

die() {
  echo "stage: $*" >&2
  exit 1
}

[ $# -ge 2 ] || die "usage: packaging/stage.sh <build folder> <release folder> [version]"
build=$1
out=$2
[ -x "$build/host/velmora-desktop" ] || die "no built program at $build/host/velmora-desktop (run make build)"
# A release without the helper would install, but could never update itself again.
[ -x "$build/host/velmora-update-helper" ] ||
  die "no built update helper at $build/host/velmora-update-helper (run make build)"
version=${3:-$(cat "$build/packaging/version" 2> /dev/null || true)}
[ -n "$version" ] || die "no version given and none in $build/packaging/version (run make build)"

mkdir -p "$out"
chmod 0755 "$out"
install -m 0755 "$build/host/velmora-desktop" "$build/host/velmora-update-helper" "$out/"
if [ -d "$build/host/web-extension" ]; then
  cp -R "$build/host/web-extension" "$out/web-extension"
fi
install -m 0755 "$packaging/install.sh" "$packaging/uninstall.sh" "$packaging/velmora-desktop-launcher" "$out/"
if [ -d "$build/packaging/share" ]; then
  cp -R "$build/packaging/share" "$out/share"
else
  # Only a hand-made build folder lacks them; its release installs through an update but not by hand.
  echo "stage: warning: $build/packaging/share is missing, so the release has no icons or desktop entry" >&2
fi
printf '%s\n' "$version" > "$out/version"
