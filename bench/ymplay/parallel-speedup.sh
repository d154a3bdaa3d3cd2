#!/usr/bin/env bash
# Wall-clock speed-up of converting a folder of songs to FLAC with two workers over one.
# Usage: bench/ymplay/parallel-speedup.sh [YMPLAY] [FOLDER] [RUNS]
# Each setting is timed RUNS times (default 3) in alternation; the best time of each is compared,
# as the best run is the one least disturbed by whatever else the machine does.
# Then each song is converted alone, and the speed-up that the songs' own lengths allow two
# workers is printed beside the measured one: the total over the busier worker's share, both
# for the best order (longest first) and for ymplay's order (largest file first).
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

# Each song alone (the best of RUNS), as "nanoseconds bytes path"; files that ymplay refuses are
# left out, as the folder's conversion leaves them out.
: >"$out/solo"
while IFS= read -r -d '' song; do
  best=""
  for ((run = 1; run <= runs; run++)); do
    rm -f "$out/one.flac"
    start=$(now)
    "$ymplay" --quiet --format flac -o "$out/one.flac" "$song" 2>/dev/null || continue 2
    took=$(( $(now) - start ))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best $(stat -c %s "$song") $song" >>"$out/solo"
done < <(find "$folder" -type f -print0 | sort -z)
[ "$(wc -l <"$out/solo")" = "$songs" ] || echo "note: $(wc -l <"$out/solo") songs converted alone, $songs in the folder's conversion" >&2

# Two workers, each next song to the worker free first.
bound() { awk '{ t = $1; if (w1 <= w2) w1 += t; else w2 += t; total += t }
               END { printf "%.2fx (the busier worker %.3f s of %.3f s)", total / (w1 > w2 ? w1 : w2), (w1 > w2 ? w1 : w2) / 1e9, total / 1e9 }'; }
longest=$(sort -nr "$out/solo" | head -1)
awk -v l="$longest" 'BEGIN { split(l, f, " "); } { total += $1 }
  END { printf "songs alone: %.3f s in all; the longest takes %.3f s (%.0f%% of all)\n", total / 1e9, f[1] / 1e9, 100 * f[1] / total }' "$out/solo"
echo "speed-up the songs allow two workers, longest first:     $(sort -nr "$out/solo" | bound)"
echo "speed-up the songs allow two workers, largest file first: $(sort -s -k2,2nr "$out/solo" | bound)"
