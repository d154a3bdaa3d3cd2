#!/usr/bin/env bash
# Builds and runs every test: the release build, the AddressSanitizer/UndefinedBehaviorSanitizer
# build, the ThreadSanitizer build of the engine side, and the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
status=0

# The real-device test plays into a private PulseAudio server with a null sink. The test starts it
# through the same script when needed; it is started here up front and stopped when the run ends.
pulse_pid_file="${VX_PULSE_DIR:-/tmp/vx-pulse-$(id -u)}/runtime/pulse/pid"
stop_pulse() { if [ -f "$pulse_pid_file" ]; then kill "$(cat "$pulse_pid_file")" 2>/dev/null || true; fi; }
trap stop_pulse EXIT
scripts/pulse-null-sink.sh >/dev/null || echo "warning: PulseAudio did not start; the real-device test will fail"

run_suite() {  # preset, extra ctest arguments
  local preset=$1; shift
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: tests"
  ctest --test-dir "build/$preset" --output-on-failure --timeout 600 -j "$jobs" "$@" || status=1
}

run_suite release
run_suite asan
TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp${TSAN_OPTIONS:+ $TSAN_OPTIONS}" run_suite tsan

if [ -x scripts/fuzz.sh ]; then
  echo "=== fuzz"
  scripts/fuzz.sh || status=1
fi

exit $status
