#!/usr/bin/env bash
# clang-tidy with the checked-in .clang-tidy over the project's own C++ (the sources of host/ and
# devsuite/ with their headers; generated files, outside headers and the gtest files under tests/ not),
# against the compile database of the build folder (VL_BUILD_DIR, build/ by default). Runs the files in
# parallel (VL_TIDY_JOBS, the number of cores by default) and prints how long it took. Any finding fails
# the run.
#
# The gtest files are left out for time: each costs as much as a source file to check, there are half as
# many again, and the gate runs in `make test` on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VL_BUILD_DIR:-build}
jobs=${VL_TIDY_JOBS:-$(nproc)}
root=$(pwd)
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "clang-tidy: $build_dir/compile_commands.json is missing (make build first)"
  exit 1
fi

own="^$root/(host|devsuite)/"
sources="^$root/(host|devsuite)/(?!(.*/)?tests/)"
started=$(date +%s)
status=0
run-clang-tidy -p "$build_dir" -j "$jobs" -quiet -header-filter "$own" "$sources" > "$build_dir/clang-tidy.log" 2>&1 ||
  status=$?
# The findings with their context, without colours; the log keeps everything.
sed -e 's/\x1b\[[0-9;]*m//g' "$build_dir/clang-tidy.log" | grep -E -A3 '(warning|error):' | grep -v 'warnings generated' || true
files=$(grep -oE "\"file\": \"$root/(host|devsuite)/[^\"]*" "$build_dir/compile_commands.json" | grep -vc '/tests/' || true)
verdict=$([ "$status" -eq 0 ] && echo "no findings" || echo "FAILED")
echo "clang-tidy: $verdict in $files source files of host/ and devsuite/, $(($(date +%s) - started)) s with -j $jobs"
exit $status
