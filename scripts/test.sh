#!/usr/bin/env bash
# Builds and runs every test: the release build, the AddressSanitizer/UndefinedBehaviorSanitizer
# build, the ThreadSanitizer build of the engine side, and the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
status=0

run_suite() {  # preset, extra ctest arguments
  local preset=$1; shift
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --test-dir "build/$preset" --output-on-failure -j "$jobs" "$@" || status=1
}

run_suite release
run_suite asan
run_suite tsan

if [ -x scripts/fuzz.sh ]; then
  echo "=== fuzz"
  scripts/fuzz.sh || status=1
fi

exit $status
