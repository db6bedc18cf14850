#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need: Debian packages, then the npm
# packages pinned in package-lock.json. Idempotent: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev clang-tidy
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libarchive-dev libbrotli-dev brotli
  libgtest-dev libcpp-httplib-dev libsqlite3-dev
  chromium xvfb xauth x11-utils xdotool dbus-x11 at-spi2-core fonts-dejavu-core fonts-noto-color-emoji
  minisign webp curl ca-certificates iproute2 util-linux ffmpeg xdg-utils libglib2.0-bin
  appstream desktop-file-utils
)

missing=()
for pkg in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup: installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.vl-lock-sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > "$stamp"
fi

# The dev profile's update signing key, made once per checkout and never committed (keys/ is ignored by
# git): the dev build trusts it, and `make demo-update` signs with it.
if [ ! -f keys/velmora-dev.key ] || [ ! -f keys/velmora-dev.pub ]; then
  echo "setup: making the dev update signing key in keys/"
  mkdir -p keys
  chmod 0700 keys
  minisign -G -W -f -p keys/velmora-dev.pub -s keys/velmora-dev.key > /dev/null
fi
