#!/usr/bin/env bash
# Installs a desktop entry for the built host into the user's applications folder and makes it the
# default handler of the velmoradesktop: URL scheme, so that sign-in callbacks reach the host.
#   scripts/install-desktop-entry.sh [path to the host binary]   (default: build/host/velmora-desktop)
# Honours XDG_DATA_HOME and XDG_CONFIG_HOME.
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/host/velmora-desktop}
if [ ! -x "$binary" ]; then
  echo "install-desktop-entry: no host binary at $binary (run make build first)" >&2
  exit 1
fi
binary=$(realpath "$binary")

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
# The same value escaped for a desktop entry's string value (TryExec is not an Exec line).
escape_value() {
  local text=${1//\\/\\\\}
  printf '%s' "$text"
}

applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
entry=velmora-desktop.desktop
mkdir -p "$applications"
exec_value=$(quote_exec "$binary")
tryexec_value=$(escape_value "$binary")
# sed with a separator that cannot occur in the escaped values' delimiters: the replacement is escaped
# for sed's own "&" and "\" first.
sed_escape() { printf '%s' "$1" | sed -e 's/[\\&|]/\\&/g'; }
sed -e "s|@EXEC@|$(sed_escape "$exec_value")|" -e "s|@TRYEXEC@|$(sed_escape "$tryexec_value")|" \
  scripts/velmora-desktop.desktop.in > "$applications/$entry.tmp"
mv "$applications/$entry.tmp" "$applications/$entry"

if command -v update-desktop-database > /dev/null; then
  update-desktop-database -q "$applications" || true
fi
xdg-mime default "$entry" x-scheme-handler/velmoradesktop

echo "install-desktop-entry: $applications/$entry -> $binary"
echo "install-desktop-entry: default handler of velmoradesktop: links is now $(xdg-mime query default x-scheme-handler/velmoradesktop)"
