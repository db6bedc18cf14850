#!/usr/bin/env bash
# Removes the current user's installation of Velmora Desktop: the installation root
# (~/.local/opt/velmora-desktop) and exactly what install.sh listed in its install-record: the menu
# entry, the icons, the AppStream metadata, the folders it created, and the velmoradesktop: association
# in mimeapps.list. The user's data (the web engine's storage and cache) stays.
set -euo pipefail

die() {
  echo "uninstall: $*" >&2
  exit 1
}

case "${HOME:-}" in
  /*) ;;
  *) die "HOME is not an absolute path" ;;
esac
root=$HOME/.local/opt/velmora-desktop
record=$root/install-record
entry_name=com.velmora.desktop.desktop
scheme=velmoradesktop
[ -f "$record" ] || die "Velmora Desktop is not installed in $root"

files=()
dirs=()
mimeapps=
mimeapps_created=0
while IFS=$'\t' read -r kind path; do
  case "$kind" in
    file) files+=("$path") ;;
    dir) dirs+=("$path") ;;
    mimeapps) mimeapps=$path ;;
    mimeapps-created)
      mimeapps=$path
      mimeapps_created=1
      ;;
  esac
done < "$record"

mimeinfo_ours=0
for path in "${files[@]}"; do
  [[ $path == */applications/mimeinfo.cache ]] && mimeinfo_ours=1
  if [ -f "$path" ] || [ -L "$path" ]; then
    rm -f -- "$path"
  fi
done

# A desktop database the user had before is rebuilt without our entry; one we made is gone with the files.
for path in "${files[@]}"; do
  if [[ $path == */$entry_name ]] && ((!mimeinfo_ours)); then
    applications=$(dirname "$path")
    if [ -f "$applications/mimeinfo.cache" ] && command -v update-desktop-database > /dev/null; then
      update-desktop-database -q "$applications" || true
    fi
  fi
done

# Only our association leaves mimeapps.list; a file that held nothing else is removed if we made it.
if [ -n "$mimeapps" ] && [ -f "$mimeapps" ]; then
  sed -e "/^x-scheme-handler\\/$scheme=/{s/\\(=\\|;\\)${entry_name//./\\.};\\{0,1\\}/\\1/;/=;*\$/d}" \
    "$mimeapps" > "$mimeapps.tmp-$$"
  if ((mimeapps_created)) && ! grep -qv '^\(\[.*\]\)\?[[:space:]]*$' "$mimeapps.tmp-$$"; then
    rm -f -- "$mimeapps.tmp-$$" "$mimeapps"
  else
    mv -f "$mimeapps.tmp-$$" "$mimeapps"
  fi
fi

rm -rf -- "$root"

# Folders the installer created go too, deepest first, unless something else has been put in them since.
if ((${#dirs[@]})); then
  while IFS= read -r dir; do
    if [ -d "$dir" ]; then
      rmdir -- "$dir" 2> /dev/null || true
    fi
  done < <(printf '%s\n' "${dirs[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
fi

echo "uninstall: Velmora Desktop removed from $root"
