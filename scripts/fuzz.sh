#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build folder of their own and runs each for a bounded
# time (VL_FUZZ_SECONDS, 30 by default) from its seed corpus. A crash or a broken invariant fails the
# run; the input that caused it is left in the work folder printed below.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VL_FUZZ_BUILD_DIR:-build/fuzz}
seconds=${VL_FUZZ_SECONDS:-30}
targets=(navigation_policy deep_link_payload)

mkdir -p "$(dirname "$build_dir")"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DVL_BUILD_PRODUCT=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  > "$build_dir.configure.log" 2>&1 || { cat "$build_dir.configure.log"; exit 1; }
cmake --build "$build_dir" -j 2 --target "${targets[@]/%/_fuzz}"

work=$(mktemp -d "${TMPDIR:-/tmp}/vl-fuzz-XXXXXX")
status=0
for target in "${targets[@]}"; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  cp host/fuzz/corpus/"$target"/* "$corpus"/
  echo "fuzz: $target for ${seconds}s"
  binary="$(cd "$build_dir" && pwd)/host/fuzz/${target}_fuzz"
  if ! (cd "$work" && "$binary" -max_total_time="$seconds" -max_len=4096 \
    -print_final_stats=1 "$corpus" > "$work/$target.log" 2>&1); then
    tail -40 "$work/$target.log"
    echo "fuzz: $target FAILED (inputs and log in $work)"
    status=1
    continue
  fi
  grep -E 'stat::number_of_executed_units' "$work/$target.log" || true
done
if ((status == 0)); then
  rm -rf "$work"
  echo "fuzz: ${#targets[@]} passed, 0 failed"
fi
exit $status
