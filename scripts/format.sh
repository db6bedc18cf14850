#!/usr/bin/env bash
# Formats the files git tracks: the C++ sources with clang-format (.clang-format), the page, its tests
# and benchmarks and the root's scripts with Prettier (.prettierrc.json). With --check it changes
# nothing and fails when a file is not formatted as it would leave it; `make test` runs that.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
[[ ${1:-} == --check ]] && check=1

mapfile -t cxx < <(git ls-files '*.cpp' '*.h')
mapfile -t web < <(git ls-files -- 'page/*' 'tests/*' 'bench/*' '*.js' '*.mjs' |
  grep -E '\.(js|mjs|cjs|css|html|json)$' | sort -u)

if ((!check)); then
  clang-format -i "${cxx[@]}"
  npx prettier --write --log-level warn "${web[@]}"
  exit 0
fi

status=0
clang-format --dry-run --Werror "${cxx[@]}" || status=1
npx prettier --check --log-level warn "${web[@]}" || status=1
((status == 0)) || echo "unformatted files: 'make format' formats them" >&2
exit "$status"
