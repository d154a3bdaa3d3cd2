#!/usr/bin/env bash
# Builds every libFuzzer harness in fuzz/ (folder fuzz/NAME, target fuzz_NAME) with the fuzz
# preset (clang, AddressSanitizer and UndefinedBehaviorSanitizer), replays each harness's seeds
# and kept regression inputs, then fuzzes it for a bounded time from them. Exits non-zero when
# any input crashes; the crashing input is left in the work folder, to be kept in
# fuzz/NAME/regressions/.
#
# VX_FUZZ_SECONDS: fuzzing time per harness (default 60). VX_FUZZ_BUILD_DIR: build folder
# (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${VX_FUZZ_SECONDS:-60}
build=${VX_FUZZ_BUILD_DIR:-build/fuzz}

harnesses=()
for dir in fuzz/*/; do
  [ -f "${dir}CMakeLists.txt" ] && harnesses+=("$(basename "$dir")")
done
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "fuzz: no harnesses"
  exit 0
fi

cmake --preset fuzz -B "$build" >/dev/null
targets=()
for name in "${harnesses[@]}"; do targets+=("fuzz_$name"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

status=0
for name in "${harnesses[@]}"; do
  exe="$build/fuzz/$name/fuzz_$name"
  work="$build/work/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  options=(-rss_limit_mb=2048 -timeout=20 "-artifact_prefix=$work/artifacts/")

  kept=()
  for sub in seeds regressions; do
    [ -d "fuzz/$name/$sub" ] && kept+=("fuzz/$name/$sub")
  done
  inputs=()
  if [ ${#kept[@]} -gt 0 ]; then
    while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "${kept[@]}" -type f -print0 | sort -z)
  fi

  echo "=== fuzz $name: replaying ${#inputs[@]} kept inputs"
  if [ ${#inputs[@]} -gt 0 ] && ! "$exe" "${options[@]}" "${inputs[@]}" >"$work/replay.log" 2>&1; then
    tail -40 "$work/replay.log"
    echo "fuzz $name: a kept input fails"
    status=1
    continue
  fi

  echo "=== fuzz $name: ${seconds}s"
  # New inputs go to the work corpus; the kept folders are only read.
  if "$exe" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "$work/corpus" "${kept[@]}" >"$work/fuzz.log" 2>&1; then
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$work/fuzz.log" || true
  else
    tail -60 "$work/fuzz.log"
    echo "fuzz $name: crash; input saved in $work/artifacts/ (keep it in fuzz/$name/regressions/)"
    status=1
  fi
done
exit $status
