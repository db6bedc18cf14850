#!/usr/bin/env bash
# Publishes a release of the desktop host for the self-updater: packages the release folder of the
# build (packaging/stage.sh) as a gzip-compressed tar archive, signs it with minisign, and writes the update
# manifest beside it. Copy the three files to the update server's /desktop/updates/ folder.
#
# Settings (environment):
#   VL_RELEASE_KEY        minisign secret key file (default keys/velmora-release.key, or in the dev
#                         profile keys/velmora-dev.key made by scripts/setup.sh; never committed)
#   VL_RELEASE_BUILD_DIR  the build folder holding host/velmora-desktop (default build)
#   VL_RELEASE_OUT        where the archive, its signature and latest.json go (default <build>/release)
#   VL_RELEASE_BASE_URL   the address the archive is served under (default: the folder of the profile's
#                         VL_UPDATE_ENDPOINT)
#   VL_RELEASE_NOTES      release notes shown in the update dialog (default none)
#   VL_RELEASE_VERSION    the version to publish (default: the project version of CMakeLists.txt)
#   VL_RELEASE_PUBKEY     base64 of the public key file the signature must verify with (default: the
#                         key compiled into the host: the profile's VL_UPDATE_PUBKEY, or in the dev
#                         profile keys/velmora-dev.pub)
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

# The dev profile's build trusts the key scripts/setup.sh made in keys/ (see CMakeLists.txt), so its
# releases are signed with that key by default.
if [ "${PROFILE:-dev}" = dev ] && [ -f keys/velmora-dev.pub ]; then
  default_key=keys/velmora-dev.key
  default_pubkey=$(base64 -w 0 keys/velmora-dev.pub)
else
  default_key=keys/velmora-release.key
  default_pubkey=$(profile_value VL_UPDATE_PUBKEY)
fi
key=${VL_RELEASE_KEY:-$default_key}
build=${VL_RELEASE_BUILD_DIR:-build}
out=${VL_RELEASE_OUT:-$build/release}
version=${VL_RELEASE_VERSION:-$(sed -n 's/^project(velmora_desktop VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)}
endpoint=$(profile_value VL_UPDATE_ENDPOINT)
base_url=${VL_RELEASE_BASE_URL:-${endpoint%/*}}
pubkey=${VL_RELEASE_PUBKEY:-$default_pubkey}
notes=${VL_RELEASE_NOTES:-}

[[ $version =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$ ]] ||
  die "the version '$version' is not a semantic version"
[ -f "$key" ] || die "no signing key at $key (make one with: minisign -G -p keys/velmora-release.pub -s $key)"
[ -x "$build/host/velmora-desktop" ] || die "no built program at $build/host/velmora-desktop (run make build)"
[ -n "$base_url" ] || die "no address to publish under (set VL_RELEASE_BASE_URL)"
command -v minisign > /dev/null || die "minisign is not installed (scripts/setup.sh installs it)"

# The archive holds the release folder's contents at its root: the program, its update helper, the web
# extension, the launcher, install.sh and uninstall.sh, and the desktop's files (packaging/stage.sh).
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
packaging/stage.sh "$build" "$stage" "$version"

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
