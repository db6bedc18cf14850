#!/usr/bin/env bash
# Runs every suite, one after another (the browser and host suites share the dev profile's port), and
# fails when any suite failed.
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
failures=()
suite() {
  local name=$1
  shift
  echo
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

suite "formatting (clang-format, Prettier)" scripts/format.sh --check
suite "JavaScript lint (ESLint)" npx eslint .
suite "C++ lint (clang-tidy)" scripts/clang-tidy.sh
suite "C++ unit and devsuite tests (ctest)" ctest --test-dir build --output-on-failure -j 2 --timeout 300
suite "C++ unit tests under AddressSanitizer and UBSan" bash -c '
  scripts/build-variant.sh build/asan -DVL_SANITIZE=ON -DVL_BUILD_PRODUCT=OFF -DCMAKE_BUILD_TYPE=Debug &&
  ctest --test-dir build/asan --output-on-failure -j 2 -L unit --timeout 300'
[ -x scripts/fuzz.sh ] && suite "fuzz targets (bounded time)" scripts/fuzz.sh
suite "page unit tests (vitest)" npx vitest run --config page/vitest.config.js
suite "browser tests (Chromium)" npx vitest run --config tests/vitest.browser.config.js
suite "host window tests (WebKitGTK under Xvfb)" npx vitest run --config tests/vitest.host.config.js

echo
if ((failed)); then
  echo "failed suites: ${failures[*]}"
fi
echo "suites: $passed passed, $failed failed"
((failed == 0))
