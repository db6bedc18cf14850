#!/usr/bin/env bash
# clang-tidy over the project's own C++ against the compile database of the build folder (VL_BUILD_DIR,
# build/ by default): the sources of host/ and devsuite/ with their tests, and the common/ header they
# share; generated files and outside headers not. Every file is checked with the root .clang-tidy. Runs the
# files in parallel (VL_TIDY_JOBS, the number of cores by default) and prints how long it took. Any finding
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VL_BUILD_DIR:-build}
jobs=${VL_TIDY_JOBS:-$(nproc)}
root=$(pwd)
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "clang-tidy: $build_dir/compile_commands.json is missing (make build first)"
  exit 1
fi

own="^$root/(common|host|devsuite)/"
files="^$root/(host|devsuite)/"
started=$(date +%s)
status=0
run-clang-tidy -p "$build_dir" -j "$jobs" -quiet -header-filter "$own" "$files" > "$build_dir/clang-tidy.log" 2>&1 ||
  status=$?
# The findings with their context, without colours; the log keeps everything.
sed -e 's/\x1b\[[0-9;]*m//g' "$build_dir/clang-tidy.log" | grep -E -A3 '(warning|error):' | grep -v 'warnings generated' || true
count=$(grep -cE "\"file\": \"$root/(host|devsuite)/" "$build_dir/compile_commands.json" || true)
verdict=$([ "$status" -eq 0 ] && echo "no findings" || echo "FAILED")
echo "clang-tidy: $verdict in $count files of host/ and devsuite/ (tests included), $(($(date +%s) - started)) s with -j $jobs"
exit $status
