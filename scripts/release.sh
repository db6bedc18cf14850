#!/usr/bin/env bash
# Publishes a release of the desktop host for the self-updater: packages the built program and its web
# extension folder as a gzip-compressed tar archive, signs it with minisign, and writes the update
# manifest beside it. Copy the three files to the update server's /desktop/updates/ folder.
#
# Settings (environment):
#   VL_RELEASE_KEY        minisign secret key file (default keys/velmora-release.key; never committed)
#   VL_RELEASE_BUILD_DIR  the build folder holding host/velmora-desktop (default build)
#   VL_RELEASE_OUT        where the archive, its signature and latest.json go (default <build>/release)
#   VL_RELEASE_BASE_URL   the address the archive is served under (default: the folder of the profile's
#                         VL_UPDATE_ENDPOINT)
#   VL_RELEASE_NOTES      release notes shown in the update dialog (default none)
#   VL_RELEASE_VERSION    the version to publish (default: the project version of CMakeLists.txt)
#   VL_RELEASE_PUBKEY     base64 of the public key file the signature must verify with (default: the
#                         profile's VL_UPDATE_PUBKEY, i.e. the key compiled into the host)
#   PROFILE               the build profile whose settings apply (default dev)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

die() {
  echo "release: $*" >&2
  exit 1
}

profile_value() {
  sed -n "s/^$1=//p" "config/${PROFILE:-dev}.env" | tail -n 1
}

key=${VL_RELEASE_KEY:-keys/velmora-release.key}
build=${VL_RELEASE_BUILD_DIR:-build}
out=${VL_RELEASE_OUT:-$build/release}
version=${VL_RELEASE_VERSION:-$(sed -n 's/^project(velmora_desktop VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)}
endpoint=$(profile_value VL_UPDATE_ENDPOINT)
base_url=${VL_RELEASE_BASE_URL:-${endpoint%/*}}
pubkey=${VL_RELEASE_PUBKEY:-$(profile_value VL_UPDATE_PUBKEY)}
notes=${VL_RELEASE_NOTES:-}

[[ $version =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$ ]] ||
  die "the version '$version' is not a semantic version"
[ -f "$key" ] || die "no signing key at $key (make one with: minisign -G -p keys/velmora-release.pub -s $key)"
[ -x "$build/host/velmora-desktop" ] || die "no built program at $build/host/velmora-desktop (run make build)"
[ -n "$base_url" ] || die "no address to publish under (set VL_RELEASE_BASE_URL)"
command -v minisign > /dev/null || die "minisign is not installed (scripts/setup.sh installs it)"

# The archive holds the folder's contents at its root: the program and the web extension beside it.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
chmod 0755 "$stage"
install -m 0755 "$build/host/velmora-desktop" "$stage/velmora-desktop"
if [ -d "$build/host/web-extension" ]; then
  cp -R "$build/host/web-extension" "$stage/web-extension"
fi

name="velmora-desktop-$version-linux-x86_64.tar.gz"
mkdir -p "$out"
archive="$out/$name"
# Sorted names, fixed owners and times: the same build gives the same archive.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-0}" \
  -C "$stage" -cf - . | gzip -n -9 > "$archive"

minisign -S -s "$key" -m "$archive" -x "$archive.minisig" -t "velmora-desktop $version linux-x86_64" > /dev/null

# A signature the installed hosts cannot verify would publish a release nobody can install.
key_line=$(printf '%s' "$pubkey" | base64 -d 2> /dev/null | sed -n 2p || true)
[ -n "$key_line" ] || die "the public key to check against is not base64 of a minisign public key file"
if ! minisign -V -q -P "$key_line" -m "$archive" -x "$archive.minisig"; then
  rm -f "$archive" "$archive.minisig"
  die "the signature does not verify with the host's update key: is $key the key of VL_UPDATE_PUBKEY?"
fi

signature=$(base64 -w 0 < "$archive.minisig")
pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
VL_VERSION=$version VL_NOTES=$notes VL_PUB_DATE=$pub_date VL_URL="$base_url/$name" VL_SIGNATURE=$signature \
  node -e '
    const e = process.env;
    const manifest = { version: e.VL_VERSION, pub_date: e.VL_PUB_DATE };
    if (e.VL_NOTES) manifest.notes = e.VL_NOTES;
    manifest.platforms = { "linux-x86_64": { url: e.VL_URL, signature: e.VL_SIGNATURE } };
    process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
  ' > "$out/latest.json.tmp"
mv "$out/latest.json.tmp" "$out/latest.json"

echo "release: $version published to $out:"
echo "  $name ($(stat -c %s "$archive") bytes), $name.minisig, latest.json"
