#!/usr/bin/env bash
# Wall-clock speed-up of converting a folder of songs to FLAC with two workers over one.
# Usage: bench/ymplay/parallel-speedup.sh [YMPLAY] [FOLDER] [RUNS]
# Each setting is timed RUNS times (default 3) in alternation; the best time of each is compared,
# as the best run is the one least disturbed by whatever else the machine does.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
ymplay=${1:-$here/build/release/ymplay/ymplay}
folder=${2:-$here/../shared/corpus}
runs=${3:-3}
[ -x "$ymplay" ] || { echo "no ymplay at $ymplay (build it, or name it)" >&2; exit 2; }
[ -d "$folder" ] || { echo "no folder of songs at $folder (name one)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now() { date +%s%N; }
best1=""
best2=""
for ((run = 1; run <= runs; run++)); do
  for jobs in 1 2; do
    rm -rf "$out/flac"
    start=$(now)
    "$ymplay" --quiet -j "$jobs" --format flac -o "$out/flac" "$folder"
    took=$(( $(now) - start ))
    if [ "$jobs" = 1 ]; then
      if [ -z "$best1" ] || [ "$took" -lt "$best1" ]; then best1=$took; fi
    else
      if [ -z "$best2" ] || [ "$took" -lt "$best2" ]; then best2=$took; fi
    fi
    awk -v r="$run" -v j="$jobs" -v t="$took" 'BEGIN { printf "run %d  -j %d  %6.3f s\n", r, j, t / 1e9 }'
  done
done
songs=$(find "$out/flac" -name '*.flac' | wc -l)
awk -v n="$songs" -v c="$(nproc)" -v a="$best1" -v b="$best2" \
  'BEGIN { printf "%d songs, %d cores: best -j 1 %.3f s, best -j 2 %.3f s, speed-up %.2fx\n", n, c, a / 1e9, b / 1e9, a / b }'
