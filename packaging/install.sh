#!/usr/bin/env bash
# Installs this release of Velmora Desktop for the current user, from an unpacked release folder
# (./install.sh) or through `make install`:
#
#   ~/.local/opt/velmora-desktop/          the installation root
#     current -> versions/<version>        the version that starts
#     versions/<version>/                  this folder's contents
#   $XDG_DATA_HOME/applications/com.velmora.desktop.desktop       menu entry and velmoradesktop: handler
#   $XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps/com.velmora.desktop.png
#   $XDG_DATA_HOME/metainfo/com.velmora.desktop.metainfo.xml
#
# Installing over an installation keeps its versions and switches "current" by renaming a new link over
# it, as an update does, so "current" always names a complete version. Everything created outside the
# root is listed in <root>/install-record, which uninstall.sh reads to remove exactly that.
set -euo pipefail
umask 022
src=$(cd "$(dirname "$0")" && pwd -P)

die() {
  echo "install: $*" >&2
  exit 1
}

case "${HOME:-}" in
  /*) ;;
  *) die "HOME is not an absolute path" ;;
esac
# The freedesktop base directory rules: a relative value is invalid and the default applies.
xdg_dir() {
  case "${1:-}" in
    /*) printf '%s' "$1" ;;
    *) printf '%s' "$2" ;;
  esac
}
data_home=$(xdg_dir "${XDG_DATA_HOME:-}" "$HOME/.local/share")
config_home=$(xdg_dir "${XDG_CONFIG_HOME:-}" "$HOME/.config")
root=$HOME/.local/opt/velmora-desktop
app_id=com.velmora.desktop
entry_name=$app_id.desktop
scheme=velmoradesktop
launcher=velmora-desktop-launcher

# The record holds one path a line, so a path must not break lines.
for path in "$root" "$data_home" "$config_home"; do
  case "$path" in
    *$'\n'* | *$'\t'*) die "cannot install under a path holding a line break or tab: $path" ;;
  esac
done

version=$(cat "$src/version" 2> /dev/null || true)
[[ $version =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$ ]] ||
  die "$src is not a release folder (no version file with a semantic version)"
[ -x "$src/velmora-desktop" ] || die "$src holds no program velmora-desktop"
[ -x "$src/$launcher" ] || die "$src holds no $launcher"
[ -f "$src/share/$entry_name.in" ] || die "$src holds no desktop entry template"

record=$root/install-record
record_lines=()
if [ -f "$record" ]; then
  mapfile -t record_lines < "$record"
fi
note() {
  record_lines+=("$1"$'\t'"$2")
}

# Creates a folder and its missing parents, noting each one created.
make_dirs() {
  local dir=$1
  local missing=()
  while [ ! -d "$dir" ]; do
    missing=("$dir" "${missing[@]}")
    dir=$(dirname "$dir")
  done
  for dir in "${missing[@]}"; do
    mkdir "$dir"
    note dir "$dir"
  done
}

# Puts a file in place by renaming, so that a reader never sees half of it.
put_file() {
  local from=$1 to=$2
  make_dirs "$(dirname "$to")"
  cp "$from" "$to.tmp-$$"
  chmod 0644 "$to.tmp-$$"
  mv -f "$to.tmp-$$" "$to"
  note file "$to"
}

suffix=$$-$RANDOM
leftovers=()
cleanup() {
  if ((${#leftovers[@]})); then
    rm -rf -- "${leftovers[@]}"
  fi
}
trap cleanup EXIT

# Points "current" at versions/<name> by renaming a new link over it.
switch_current() {
  ln -s "versions/$1" "$root/.current-$suffix"
  mv -T "$root/.current-$suffix" "$root/current"
}

# --- the version folder and "current"
make_dirs "$root/versions"
target=$root/versions/$version
previous=$(readlink "$root/current" 2> /dev/null || true)
if [ -d "$target" ] && [ "$(cd "$target" && pwd -P)" = "$src" ]; then
  # This folder is the installed version itself: it only becomes current again.
  switch_current "$version"
else
  staging=$root/versions/.staging-$suffix
  leftovers+=("$staging")
  mkdir "$staging"
  cp -R --preserve=mode "$src/." "$staging/"
  if [ -e "$target" ]; then
    # The same version again (a rebuild): while its folder is exchanged, "current" names a hard-linked
    # copy of the new one, so that it never names a missing or half-replaced folder.
    if [ "$previous" = "versions/$version" ]; then
      bridge=.bridge-$suffix
      leftovers+=("$root/versions/$bridge")
      cp -al "$staging" "$root/versions/$bridge"
      switch_current "$bridge"
    fi
    aside=$root/versions/.aside-$suffix
    leftovers+=("$aside")
    mv -T "$target" "$aside"
  fi
  mv -T "$staging" "$target"
  switch_current "$version"
fi

# A version that replaces another starts on probation: the launcher puts the previous one back if the
# new one fails to start twice in a row. Notes of an earlier probation or rollback no longer apply.
rm -f "$root/probation" "$root/rollback-notice" "$root/rolled-back"
if [ -n "$previous" ] && [ "$previous" != "versions/$version" ] && [ -x "$root/$previous/velmora-desktop" ]; then
  printf 'version=%s\nprevious=%s\nfailures=0\n' "$version" "${previous#versions/}" > "$root/probation.tmp-$$"
  mv -f "$root/probation.tmp-$$" "$root/probation"
fi

# --- the desktop's files
# A desktop entry's Exec key quotes an argument with double quotes and escapes ", `, $ and \ inside
# them; % is doubled wherever it appears.
quote_exec() {
  local text=${1//\\/\\\\}
  text=${text//\"/\\\"}
  text=${text//\`/\\\`}
  text=${text//\$/\\\$}
  text=${text//%/%%}
  printf '"%s"' "$text"
}
# A plain string value only escapes the backslash.
escape_value() {
  printf '%s' "${1//\\/\\\\}"
}
sed_escape() { printf '%s' "$1" | sed -e 's/[\\&|]/\\&/g'; }

start_path=$root/current/$launcher
entry_file=$(mktemp)
leftovers+=("$entry_file")
sed -e "s|@EXEC@|$(sed_escape "$(quote_exec "$start_path")")|" \
  -e "s|@TRYEXEC@|$(sed_escape "$(escape_value "$start_path")")|" \
  "$src/share/$entry_name.in" > "$entry_file"
applications=$data_home/applications
mimeinfo_existed=0
[ -e "$applications/mimeinfo.cache" ] && mimeinfo_existed=1
put_file "$entry_file" "$applications/$entry_name"

for icon in "$src"/share/icons/hicolor/*/apps/"$app_id".png; do
  [ -f "$icon" ] || continue
  size_dir=$(basename "$(dirname "$(dirname "$icon")")")
  put_file "$icon" "$data_home/icons/hicolor/$size_dir/apps/$app_id.png"
done
# A theme cache the user already has is refreshed; none is created.
if [ -f "$data_home/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache > /dev/null; then
  gtk-update-icon-cache -q -t "$data_home/icons/hicolor" || true
fi
put_file "$src/share/metainfo/$app_id.metainfo.xml" "$data_home/metainfo/$app_id.metainfo.xml"

if command -v update-desktop-database > /dev/null; then
  update-desktop-database -q "$applications" || true
  if ((!mimeinfo_existed)) && [ -e "$applications/mimeinfo.cache" ]; then
    note file "$applications/mimeinfo.cache"
  fi
fi

# The scheme's default handler lives in the user's mimeapps.list, a file shared with other programs:
# only our association is added (and later removed), and the file itself only if it is new.
mimeapps=$config_home/mimeapps.list
if [ -e "$mimeapps" ]; then
  note mimeapps "$mimeapps"
else
  make_dirs "$config_home"
  note mimeapps-created "$mimeapps"
fi
XDG_CONFIG_HOME=$config_home XDG_DATA_HOME=$data_home xdg-mime default "$entry_name" "x-scheme-handler/$scheme"

make_dirs "$root"
printf '%s\n' "${record_lines[@]}" | awk '!seen[$0]++' > "$record.tmp-$$"
mv -f "$record.tmp-$$" "$record"

echo "install: Velmora Desktop $version installed in $root"
echo "install: menu entry $applications/$entry_name, default handler of $scheme: links"
